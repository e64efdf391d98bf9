// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/expression.h"

#include <QHash>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <charconv>
#include <cmath>

namespace dolab::program {

/// The compiled form of a token list, valid for one key set of each map: the messages the
/// conversion reports, then the postfix program whose operands are constants or positions in
/// the maps (values are read at every evaluation).
struct CompiledExpression {
    // constant, sensor and variable are operands; plus through modulo take two values and abs
    // takes one. open reaches the postfix only from a "(" left unclosed.
    enum class Kind : quint8 {
        constant,
        sensor,
        variable,
        plus,
        minus,
        times,
        divide,
        modulo,
        abs,
        open
    };
    struct Item {
        Kind kind;
        double value = 0.0;   // constant
        qsizetype index = 0;  // sensor, variable
    };
    // Item indexes are positions in the maps, valid only while their key sets are unchanged.
    // evalExpression recompiles when either version differs from the map's current one.
    quint64 sensorVersion = 0;
    quint64 variableVersion = 0;
    // Replayed through the log on every evaluation, so an invalid token is reported each time the
    // expression runs.
    QStringList messages;
    std::vector<Item> postfix;
};

namespace {

using Kind = CompiledExpression::Kind;
using Item = CompiledExpression::Item;

QString text(const char* s) { return QString::fromUtf8(s); }

// Maps each accented lowercase Vietnamese letter to its plain base letter. Built once on first
// use; normalize applies it after lowering the case.
const QHash<char16_t, char16_t>& foldTable() {
    static const QHash<char16_t, char16_t> table = [] {
        QHash<char16_t, char16_t> t;
        const std::pair<const char*, char16_t> groups[] = {{"àáạảãâầấậẩẫăằắặẳẵ", u'a'},
                                                           {"èéẹẻẽêềếệểễ", u'e'},
                                                           {"ìíịỉĩ", u'i'},
                                                           {"òóọỏõôồốộổỗơờớợởỡ", u'o'},
                                                           {"ùúụủũưừứựửữ", u'u'},
                                                           {"ỳýỵỷỹ", u'y'},
                                                           {"đ", u'd'}};
        for (const auto& [letters, plain] : groups) {
            for (const QChar c : QString::fromUtf8(letters)) t.insert(c.unicode(), plain);
        }
        return t;
    }();
    return table;
}

struct Ref {
    Kind kind;  // sensor or variable
    qsizetype index;
};

// Exact names are tried first, sensors before variables, so a sensor hides a variable of the same
// name. The normalized form is tried only after that. A name that normalizes to empty, such as one
// made only of spaces, never resolves.
std::optional<Ref> resolve(const QString& name, const ValueMap& sensors, const ValueMap& vars) {
    if (const qsizetype i = sensors.indexOf(name); i >= 0) return Ref{Kind::sensor, i};
    if (const qsizetype i = vars.indexOf(name); i >= 0) return Ref{Kind::variable, i};
    const QString n = normalize(name);
    if (n.isEmpty()) return std::nullopt;
    if (const qsizetype i = sensors.indexOfNormalized(n); i >= 0) return Ref{Kind::sensor, i};
    if (const qsizetype i = vars.indexOfNormalized(n); i >= 0) return Ref{Kind::variable, i};
    return std::nullopt;
}

// A number piece: digits with at most one decimal point ("2.5", "5.", ".5"), or the words NaN
// and Infinity, as a floating-point parser of the program's original form accepts them, at any
// length. Never the process locale.
std::optional<double> parseNumber(const QString& piece) {
    // These words are checked before the character filter, whose digit-and-point test would reject
    // them.
    if (piece == QLatin1String("NaN")) return std::nan("");
    if (piece == QLatin1String("Infinity")) return HUGE_VAL;
    if (piece.isEmpty()) return std::nullopt;
    std::string s;
    s.reserve(size_t(piece.size()));
    for (const QChar c : piece) {
        // Only ASCII digits and "." pass. A sign is never part of a number, because the splitter
        // makes "-" a separate operator piece.
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.')) return std::nullopt;
        s.push_back(char(c.unicode()));
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Text left unparsed, as in "1.2.3" which stops at its second point, rejects the whole piece.
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Beyond the doubles: an overflow has a non-zero digit before any decimal point and
        // reads as Infinity; an underflow (0.000…01) reads as 0.
        const std::string_view whole = std::string_view(s).substr(0, s.find('.'));
        // Example: "1" followed by 400 zeros has a non-zero whole part and gives HUGE_VAL.
        // "0.000…01" has the whole part "0" and gives 0.0.
        return whole.find_first_not_of('0') != std::string_view::npos ? HUGE_VAL : 0.0;
    }
    if (ec != std::errc()) return std::nullopt;
    return v;
}

// abs and "(" rank 0, so the two-operand popping loop in compile always stops at them.
int precedence(Kind k) {
    switch (k) {
        case Kind::plus:
        case Kind::minus:
            return 1;
        case Kind::times:
        case Kind::divide:
        case Kind::modulo:
            return 2;
        default:
            return 0;  // not in the table
    }
}

std::optional<Kind> binaryOperator(const QString& piece) {
    if (piece.size() != 1) return std::nullopt;
    switch (piece.at(0).unicode()) {
        case u'+':
            return Kind::plus;
        case u'-':
            return Kind::minus;
        case u'*':
            return Kind::times;
        case u'/':
            return Kind::divide;
        case u'%':
            return Kind::modulo;
        default:
            return std::nullopt;
    }
}

// The operator's text, used only in "missing operand" messages.
QString operatorText(Kind k) {
    switch (k) {
        case Kind::plus:
            return QStringLiteral("+");
        case Kind::minus:
            return QStringLiteral("-");
        case Kind::times:
            return QStringLiteral("*");
        case Kind::divide:
            return QStringLiteral("/");
        case Kind::modulo:
            return QStringLiteral("%");
        case Kind::abs:
            return QStringLiteral("abs");
        case Kind::open:
            return QStringLiteral("(");
        default:
            return QString();
    }
}

std::shared_ptr<const CompiledExpression> compile(const QStringList& tokens,
                                                  const ValueMap& sensors, const ValueMap& vars) {
    // Pieces are number runs, letter runs (ASCII, underscore, and U+00C0 to U+1EF9, which covers
    // Vietnamese letters) and single operator or parenthesis characters. Spaces and other
    // characters fall between matches and are dropped.
    static const QRegularExpression splitter(
        QStringLiteral("([0-9.]+|[a-zA-Z\\x{00C0}-\\x{1EF9}_]+|[+\\-*/%()])"));

    auto out = std::make_shared<CompiledExpression>();
    out->sensorVersion = sensors.keySetVersion();
    out->variableVersion = vars.keySetVersion();

    // Split: a known name stays whole (names may hold spaces or digits); anything else becomes
    // the pieces the splitter finds, or stays whole when it finds none.
    struct Piece {
        QString text;
        std::optional<Ref> ref;
    };
    std::vector<Piece> pieces;
    for (const QString& token : tokens) {
        // A whole token that names a value is kept intact even if it holds spaces or digits.
        // Otherwise "a+2" splits into "a", "+" and "2", each resolved on its own.
        if (auto ref = resolve(token, sensors, vars)) {
            pieces.push_back({token, ref});
            continue;
        }
        auto it = splitter.globalMatch(token);
        // A token with no match at all, such as "#", stays whole. It is reported below unless it
        // is blank.
        if (!it.hasNext()) {
            pieces.push_back({token, std::nullopt});
            continue;
        }
        while (it.hasNext()) {
            const QString piece = it.next().captured(0);
            pieces.push_back({piece, resolve(piece, sensors, vars)});
        }
    }

    // Postfix by the operator-stack method. "abs" is pushed and never popped by a two-operand
    // operator, so it binds more loosely than any of them.
    std::vector<Kind> ops;
    // Operands go straight to the output, operators wait on ops. Popping at equal precedence makes
    // operators left-associative: "8 - 3 - 2" becomes 8 3 - 2 - and gives 3.
    for (const Piece& p : pieces) {
        if (p.ref) {
            out->postfix.push_back({p.ref->kind, 0.0, p.ref->index});
        } else if (const std::optional<double> number = parseNumber(p.text)) {
            out->postfix.push_back({Kind::constant, *number, 0});
        } else if (p.text == QLatin1String("(")) {
            ops.push_back(Kind::open);
        } else if (p.text == QLatin1String(")")) {
            while (!ops.empty() && ops.back() != Kind::open) {
                out->postfix.push_back({ops.back()});
                ops.pop_back();
            }
            if (!ops.empty()) ops.pop_back();  // a surplus ")" is ignored
        } else if (const std::optional<Kind> op = binaryOperator(p.text)) {
            // The precedence above 0 test keeps "(" and abs on the stack until a ")" or the end of
            // the tokens.
            while (!ops.empty() && precedence(ops.back()) >= precedence(*op) &&
                   precedence(ops.back()) > 0) {
                out->postfix.push_back({ops.back()});
                ops.pop_back();
            }
            ops.push_back(*op);
        } else if (p.text == QLatin1String("abs")) {
            // Example: "abs 3 - 5" becomes 3 5 - abs, which gives 2, because abs waits under the
            // "-". A variable or sensor named "abs" resolves earlier as an operand instead.
            ops.push_back(Kind::abs);
        } else if (!p.text.trimmed().isEmpty()) {
            // An unknown name lands here as a message rather than reading as 0.
            out->messages.append(text("Token không hợp lệ: ") + p.text);
        }
    }
    // Leftovers, including an unclosed "(", are flushed to the output, where evalExpression
    // handles them.
    while (!ops.empty()) {
        out->postfix.push_back({ops.back()});
        ops.pop_back();
    }
    return out;
}

// The floored remainder a − |b|·floor(a / |b|): -7 % 3 = 2, 7 % -3 = 1, 1 % 0.1 = 0, and NaN
// for an infinite a or b. Computed in doubles, as a program author works it out, not as the
// exact remainder of the binary values (which makes 1 % 0.1 almost 0.1). Only a result that
// rounding puts outside [0, |b|) is brought back into it.
double flooredRemainder(double a, double b) {
    const double m = std::fabs(b);
    const double r = a - m * std::floor(a / m);
    // Rounding can land r exactly on m. Example: a = -1e-20, b = 3 gives floor(a / 3) = -1 and r
    // rounds to 3, which is set to 0.
    return r < 0 || r >= m ? 0.0 : r;
}

}  // namespace

// Lowercases the name, drops U+0020 spaces and folds accents, so "Nhiệt Độ" becomes "nhietdo".
// Other whitespace is kept.
QString normalize(const QString& name) {
    const QString lower = name.toLower();
    const auto& table = foldTable();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        if (c == QLatin1Char(' ')) continue;
        const auto it = table.constFind(c.unicode());
        out.append(it == table.constEnd() ? c : QChar(*it));
    }
    return out;
}

// Resolves the name with the same rules as expressions: exact names first, sensors before
// variables.
std::optional<double> findValue(const QString& name, const ValueMap& sensorValues,
                                const ValueMap& variables) {
    const std::optional<Ref> ref = resolve(name, sensorValues, variables);
    if (!ref) return std::nullopt;
    return ref->kind == Kind::sensor ? sensorValues.valueAt(ref->index)
                                     : variables.valueAt(ref->index);
}

// The compiled form is cached on the TokenList and reused while both maps keep their key sets.
// Values are read at each evaluation, so a cached program still sees current readings. Empty
// tokens give 0.
double evalExpression(const TokenList& tokens, const ValueMap& sensorValues,
                      const ValueMap& variables, const LogFn& log) {
    if (tokens.isEmpty()) return 0.0;
    std::shared_ptr<const CompiledExpression> program = tokens.compiled();
    if (!program || program->sensorVersion != sensorValues.keySetVersion() ||
        program->variableVersion != variables.keySetVersion()) {
        program = compile(tokens.tokens(), sensorValues, variables);
        tokens.setCompiled(program);
    }
    for (const QString& m : program->messages) log(m);

    QVarLengthArray<double, 32> stack;
    for (const Item& item : program->postfix) {
        switch (item.kind) {
            case Kind::constant:
                stack.append(item.value);
                continue;
            case Kind::sensor:
                stack.append(sensorValues.valueAt(item.index));
                continue;
            case Kind::variable:
                stack.append(variables.valueAt(item.index));
                continue;
            // abs with nothing to act on, as in the lone token "abs", logs and makes the whole
            // expression 0.
            case Kind::abs:
                if (stack.isEmpty()) {
                    log(text("Thiếu toán hạng cho abs"));
                    return 0.0;
                }
                stack.last() = std::fabs(stack.last());
                continue;
            default:
                break;
        }
        // Too few values makes the whole expression 0. Example: "-5" compiles to 5 -, which has
        // one value for "-" and is logged. A leftover "(" gives 0 without a message.
        if (stack.size() < 2) {
            if (item.kind != Kind::open)
                log(text("Thiếu toán hạng cho toán tử ") + operatorText(item.kind));
            return 0.0;
        }
        const double b = stack.last();
        stack.removeLast();
        const double a = stack.last();
        stack.removeLast();
        switch (item.kind) {
            case Kind::plus:
                stack.append(a + b);
                break;
            case Kind::minus:
                stack.append(a - b);
                break;
            case Kind::times:
                stack.append(a * b);
                break;
            case Kind::divide:
                if (b == 0.0) {
                    log(text("Lỗi: chia cho 0"));
                    return 0.0;
                }
                stack.append(a / b);
                break;
            case Kind::modulo:
                if (b == 0.0) {
                    log(text("Lỗi: chia lấy dư với 0"));
                    return 0.0;
                }
                stack.append(flooredRemainder(a, b));
                break;
            default:
                break;  // "(" left over by an unbalanced expression: both values go
        }
    }
    // With surplus values, such as "2 3", the top one is the result: 3.
    return stack.isEmpty() ? 0.0 : stack.last();
}

// Compiles afresh without touching the cache and returns the sensor positions in postfix order. A
// sensor read twice appears twice.
std::vector<qsizetype> sensorsRead(const TokenList& tokens, const ValueMap& sensorValues,
                                   const ValueMap& variables) {
    std::vector<qsizetype> out;
    if (tokens.isEmpty()) return out;
    const std::shared_ptr<const CompiledExpression> program =
        compile(tokens.tokens(), sensorValues, variables);
    for (const Item& item : program->postfix)
        if (item.kind == Kind::sensor) out.push_back(item.index);
    return out;
}

// With a NaN operand every comparison is false except "!=".
std::optional<bool> compareValues(double a, const QString& comparator, double b) {
    if (comparator == QLatin1String(">")) return a > b;
    if (comparator == QLatin1String("<")) return a < b;
    if (comparator == QLatin1String("==")) return a == b;
    if (comparator == QLatin1String("!=")) return a != b;
    if (comparator == QLatin1String(">=")) return a >= b;
    if (comparator == QLatin1String("<=")) return a <= b;
    return std::nullopt;
}

bool evalSingleCondition(const Condition& condition, const ValueMap& sensorValues,
                         const ValueMap& variables, const LogFn& log) {
    const double a = evalExpression(condition.leftTokens, sensorValues, variables, log);
    const double b = evalExpression(condition.rightTokens, sensorValues, variables, log);
    if (const std::optional<bool> r = compareValues(a, condition.comparator, b)) return *r;
    log(text("Toán tử so sánh không hợp lệ: ") + condition.comparator);
    return false;
}

// Combines conditions strictly left to right with no AND-over-OR precedence: A OR B AND C is (A OR
// B) AND C. Every condition is evaluated, with no short-circuit, so each logs its own messages. An
// empty list is false.
bool evalConditions(const std::vector<ConditionPtr>& conditions, const QStringList& betweenOps,
                    const ValueMap& sensorValues, const ValueMap& variables, const LogFn& log) {
    if (conditions.empty()) return false;
    bool result = evalSingleCondition(*conditions[0], sensorValues, variables, log);
    for (size_t i = 1; i < conditions.size(); ++i) {
        const bool value = evalSingleCondition(*conditions[i], sensorValues, variables, log);
        const qsizetype gap = qsizetype(i) - 1;
        // A missing operator counts as AND, and any text other than "AND" counts as OR.
        const bool isAnd = gap >= betweenOps.size() || betweenOps[gap] == QLatin1String("AND");
        result = isAnd ? (result && value) : (result || value);
    }
    return result;
}

}  // namespace dolab::program
