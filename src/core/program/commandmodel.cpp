// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/commandmodel.h"

#include <QUuid>
#include <limits>

#include "util/numberformat.h"

namespace dolab::program {
namespace {

QString text(const char* s) { return QString::fromUtf8(s); }
QString fromStd(const std::string& s) { return QString::fromStdString(s); }

Json tokensJson(const TokenList& tokens) {
    Json out = Json::array();
    for (const QString& t : tokens.tokens()) out.push_back(t.toStdString());
    return out;
}

Json stringsJson(const QStringList& list) {
    Json out = Json::array();
    for (const QString& t : list) out.push_back(t.toStdString());
    return out;
}

// Each command serialises itself, so nested lists recurse through `toJson`.
Json commandsJson(const CommandList& list) {
    Json out = Json::array();
    for (const CommandPtr& c : list) out.push_back(c->toJson());
    return out;
}

// A member that is absent or null reads as missing.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

QString quoted(const char* key) { return QLatin1Char('"') + text(key) + QLatin1Char('"'); }

// Absent or null keeps `fallback`. A present value must be an array of strings, and the first
// element of another type aborts the whole read with `ProgramError`.
QStringList readStrings(const Json& object, const char* key, QStringList fallback) {
    const Json* m = member(object, key);
    if (!m) return fallback;
    if (!m->is_array()) throw ProgramError(quoted(key) + text(" phải là một mảng"));
    QStringList out;
    out.reserve(qsizetype(m->size()));
    for (const Json& e : *m) {
        if (!e.is_string()) throw ProgramError(quoted(key) + text(" chỉ được chứa chuỗi"));
        out.append(fromStd(e.get_ref<const std::string&>()));
    }
    return out;
}

// Expression tokens as stored. A number written with a decimal comma ("20,5", as the number
// dialog once let through) is read with its decimal point, as the dialog now turns it.
QStringList readTokens(const Json& object, const char* key, QStringList fallback) {
    // A token for which `withDecimalPoint` gives no result is kept as written; the fallback tokens
    // pass through the same step.
    QStringList tokens = readStrings(object, key, std::move(fallback));
    for (QString& t : tokens)
        if (std::optional<QString> read = withDecimalPoint(t)) t = std::move(*read);
    return tokens;
}

// Absent or null gives `fallback`. A number or other non-string throws, so a wrong type is never
// quietly replaced by the default.
QString readString(const Json& object, const char* key, const QString& fallback) {
    const Json* m = member(object, key);
    if (!m) return fallback;
    if (!m->is_string()) throw ProgramError(quoted(key) + text(" phải là chuỗi"));
    return fromStd(m->get_ref<const std::string&>());
}

// Unlike `readString` there is no fallback: absent, null and non-string all throw and name the
// command. For SET the message reads lệnh SET thiếu "target" kiểu chuỗi.
QString requiredString(const Json& object, const char* key, const char* command) {
    const Json* m = member(object, key);
    if (!m || !m->is_string())
        throw ProgramError(text("lệnh ") + text(command) + text(" thiếu ") + quoted(key) +
                           text(" kiểu chuỗi"));
    return fromStd(m->get_ref<const std::string&>());
}

// A null result means absent or null, which callers read as an empty list; any other non-array
// throws.
const Json* readArray(const Json& object, const char* key) {
    const Json* m = member(object, key);
    if (m && !m->is_array()) throw ProgramError(quoted(key) + text(" phải là một mảng"));
    return m;
}

void requireObject(const Json& element, const char* key) {
    if (!element.is_object())
        throw ProgramError(text("phần tử của ") + quoted(key) + text(" phải là một đối tượng"));
}

// `level` is already the nesting level of the listed commands, so `CommandModel::fromJson` applies
// the depth limit to each element.
CommandList readCommands(const Json& object, const char* key, int level) {
    CommandList out;
    if (const Json* list = readArray(object, key)) {
        out.reserve(list->size());
        for (const Json& e : *list) {
            requireObject(e, key);
            out.push_back(CommandModel::fromJson(e, level));
        }
    }
    return out;
}

// Conditions carry no nested commands, so no level is passed; each condition gets its own shared
// pointer.
std::vector<ConditionPtr> readConditions(const Json& object) {
    std::vector<ConditionPtr> out;
    if (const Json* list = readArray(object, "conditions")) {
        for (const Json& e : *list) {
            requireObject(e, "conditions");
            out.push_back(std::make_shared<Condition>(Condition::fromJson(e)));
        }
    }
    return out;
}

// A whole number as the file stores it: written without a decimal point or exponent.
qint64 readInteger(const Json& object, const char* key, qint64 fallback) {
    const Json* m = member(object, key);
    if (!m) return fallback;
    // Unsigned numbers also count as integers, so an unsigned value is accepted only up to
    // qint64's maximum. 9223372036854775808 throws, and so does a value written as 1000.0.
    const bool fits = m->is_number_integer() &&
                      (!m->is_number_unsigned() ||
                       m->get<quint64>() <= quint64(std::numeric_limits<qint64>::max()));
    if (!fits) throw ProgramError(quoted(key) + text(" phải là số nguyên"));
    return m->get<qint64>();
}

CommandType readType(const Json& object) {
    const Json* m = member(object, "type");
    if (!m) throw ProgramError(text("lệnh thiếu \"type\""));
    if (!m->is_number_integer()) throw ProgramError(text("\"type\" phải là số nguyên"));
    // A negative value is stored signed and an unsigned one cannot be negative, so each is
    // range-checked in its own representation before the cast. Both -1 and 7 throw, and the
    // message shows the value as the file wrote it, through `dump()`.
    const bool inRange = m->is_number_unsigned()
                             ? m->get<quint64>() < kCommandTypeCount
                             : (m->get<qint64>() >= 0 && m->get<qint64>() < kCommandTypeCount);
    if (!inRange)
        throw ProgramError(text("\"type\" phải từ 0 đến 6, không phải ") + fromStd(m->dump()));
    return CommandType(m->get<int>());
}

}  // namespace

// The switch names every kind, so the final return is reached only by a value cast from outside
// the seven kinds.
QString commandTypeText(CommandType type) {
    switch (type) {
        case CommandType::ifCmd:
            return QStringLiteral("CommandType.ifCmd");
        case CommandType::setCmd:
            return QStringLiteral("CommandType.setCmd");
        case CommandType::delayCmd:
            return QStringLiteral("CommandType.delayCmd");
        case CommandType::setServoCmd:
            return QStringLiteral("CommandType.setServoCmd");
        case CommandType::whileCmd:
            return QStringLiteral("CommandType.whileCmd");
        case CommandType::forCmd:
            return QStringLiteral("CommandType.forCmd");
        case CommandType::breakCmd:
            return QStringLiteral("CommandType.breakCmd");
    }
    return QStringLiteral("CommandType.unknown");
}

// Empty sides leave their spaces in place: a default condition gives " > ".
QString Condition::summary() const {
    return leftTokens.joined() + QLatin1Char(' ') + comparator + QLatin1Char(' ') +
           rightTokens.joined();
}

Json Condition::toJson() const {
    Json out = Json::object();
    out["leftTokens"] = tokensJson(leftTokens);
    out["comparator"] = comparator.toStdString();
    out["rightTokens"] = tokensJson(rightTokens);
    return out;
}

// Missing sides read as empty and a missing comparator as ">". The comparator is taken as any
// string and is not checked against a set.
Condition Condition::fromJson(const Json& json) {
    Condition c;
    c.leftTokens = readTokens(json, "leftTokens", {});
    c.comparator = readString(json, "comparator", QStringLiteral(">"));
    c.rightTokens = readTokens(json, "rightTokens", {});
    return c;
}

// Every call allocates a new condition, so defaults given to several commands are never shared,
// and editing one leaves the others unchanged.
ConditionPtr makeCondition(TokenList left, QString comparator, TokenList right) {
    auto c = std::make_shared<Condition>();
    c->leftTokens = std::move(left);
    c->comparator = std::move(comparator);
    c->rightTokens = std::move(right);
    return c;
}

// A new UUID is made on each construction, so commands read back from a file get new ids every
// time.
CommandModel::CommandModel() : id(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

CommandPtr CommandModel::set(QString target, TokenList expressionTokens) {
    auto c = std::make_shared<CommandModel>();
    c->type = CommandType::setCmd;
    c->target = std::move(target);
    c->expressionTokens = std::move(expressionTokens);
    return c;
}

CommandPtr CommandModel::setServo(QString target, TokenList servoTokens) {
    auto c = std::make_shared<CommandModel>();
    c->type = CommandType::setServoCmd;
    c->target = std::move(target);
    c->servoTokens = std::move(servoTokens);
    return c;
}

CommandPtr CommandModel::delay(qint64 delayMs) {
    auto c = std::make_shared<CommandModel>();
    c->type = CommandType::delayCmd;
    c->delayMs = delayMs;
    return c;
}

// A vector passed in is used as it is, even an empty one; only `std::nullopt` produces the single
// default condition. `fromJson` always passes a vector, so an IF read without "conditions" has no
// conditions.
CommandPtr CommandModel::ifCmd(std::optional<std::vector<ConditionPtr>> conditions,
                               QStringList betweenOps, CommandList thenActions,
                               CommandList elseActions) {
    auto c = std::make_shared<CommandModel>();
    c->type = CommandType::ifCmd;
    c->conditions = conditions ? std::move(*conditions) : std::vector{makeCondition()};
    c->betweenOps = std::move(betweenOps);
    c->thenActions = std::move(thenActions);
    c->elseActions = std::move(elseActions);
    return c;
}

CommandPtr CommandModel::whileCmd(std::optional<std::vector<ConditionPtr>> conditions,
                                  QStringList betweenOps, CommandList doActions) {
    auto c = std::make_shared<CommandModel>();
    c->type = CommandType::whileCmd;
    c->conditions = conditions ? std::move(*conditions) : std::vector{makeCondition()};
    c->betweenOps = std::move(betweenOps);
    // The WHILE body is kept in `thenActions`, the field the FOR body also uses.
    c->thenActions = std::move(doActions);
    return c;
}

CommandPtr CommandModel::forCmd(QString loopVar, TokenList initTokens,
                                std::optional<TokenList> condLeftTokens, QString condComparator,
                                TokenList condRightTokens, TokenList stepTokens, CommandList body) {
    auto c = std::make_shared<CommandModel>();
    c->type = CommandType::forCmd;
    // The default left side is built from `loopVar` before `loopVar` is moved into the command; in
    // the other order it would read a moved-from string.
    c->condLeftTokens = condLeftTokens ? std::move(*condLeftTokens) : TokenList{loopVar};
    c->loopVar = std::move(loopVar);
    c->initTokens = std::move(initTokens);
    c->condComparator = std::move(condComparator);
    c->condRightTokens = std::move(condRightTokens);
    c->stepTokens = std::move(stepTokens);
    c->thenActions = std::move(body);
    return c;
}

CommandPtr CommandModel::breakCmd() {
    auto c = std::make_shared<CommandModel>();
    c->type = CommandType::breakCmd;
    return c;
}

// The id is not written, so it is made anew on reading. Unused members go out with their empty or
// default values: a DELAY still writes "condComparator": "<".
Json CommandModel::toJson() const {
    Json out = Json::object();
    out["type"] = int(type);
    out["target"] = target.toStdString();
    out["expressionTokens"] = tokensJson(expressionTokens);
    out["servoTokens"] = tokensJson(servoTokens);
    out["delayMs"] = delayMs;
    Json conds = Json::array();
    for (const ConditionPtr& c : conditions) conds.push_back(c->toJson());
    out["conditions"] = std::move(conds);
    out["betweenOps"] = stringsJson(betweenOps);
    out["thenActions"] = commandsJson(thenActions);
    out["elseActions"] = commandsJson(elseActions);
    out["loopVar"] = loopVar.toStdString();
    out["initTokens"] = tokensJson(initTokens);
    out["condLeftTokens"] = tokensJson(condLeftTokens);
    out["condComparator"] = condComparator.toStdString();
    out["condRightTokens"] = tokensJson(condRightTokens);
    out["stepTokens"] = tokensJson(stepTokens);
    return out;
}

// The depth check comes first, so a command at level 65 is refused before its type is read.
// Top-level commands start at 1, and each nested list is read at `level + 1`.
CommandPtr CommandModel::fromJson(const Json& json, int level) {
    if (level > kMaxNesting)
        throw ProgramError(text("chương trình lồng nhau quá %1 tầng").arg(kMaxNesting));
    if (!json.is_object()) throw ProgramError(text("lệnh phải là một đối tượng"));
    const int inner = level + 1;
    switch (readType(json)) {
        case CommandType::ifCmd:
            // C++ leaves the order in which these arguments are evaluated unspecified, so when
            // several members are wrong, which one the error names is not fixed.
            return ifCmd(readConditions(json), readStrings(json, "betweenOps", {}),
                         readCommands(json, "thenActions", inner),
                         readCommands(json, "elseActions", inner));
        case CommandType::setCmd:
            return set(requiredString(json, "target", "SET"),
                       readTokens(json, "expressionTokens", {}));
        case CommandType::delayCmd:
            // A missing or null delay reads as 1000 ms; a negative value passes unchanged.
            return delay(readInteger(json, "delayMs", 1000));
        case CommandType::setServoCmd:
            return setServo(requiredString(json, "target", "SET SERVO"),
                            readTokens(json, "servoTokens", {}));
        case CommandType::whileCmd:
            return whileCmd(readConditions(json), readStrings(json, "betweenOps", {}),
                            readCommands(json, "thenActions", inner));
        case CommandType::forCmd:
            // Every member has a default here, so a FOR read from a file gets "i" as its left side
            // even when "loopVar" names another variable. `forCmd`'s own default from the loop
            // variable applies only to callers that pass `std::nullopt`.
            return forCmd(readString(json, "loopVar", QStringLiteral("i")),
                          readTokens(json, "initTokens", {QStringLiteral("0")}),
                          readTokens(json, "condLeftTokens", {QStringLiteral("i")}),
                          readString(json, "condComparator", QStringLiteral("<")),
                          readTokens(json, "condRightTokens", {QStringLiteral("10")}),
                          readTokens(json, "stepTokens", {QStringLiteral("1")}),
                          readCommands(json, "thenActions", inner));
        case CommandType::breakCmd:
            return breakCmd();
    }
    return breakCmd();  // not reached: readType accepts the seven kinds only
}

// Counts each command as one level plus the deeper of its two branches. For example, [IF {then:
// [SET]}] gives 1 + max(1, 0) = 2, which is the level at which `fromJson` read the SET.
int nestingDepth(const CommandList& commands) {
    int depth = 0;
    for (const CommandPtr& c : commands) {
        depth = std::max(depth,
                         1 + std::max(nestingDepth(c->thenActions), nestingDepth(c->elseActions)));
    }
    return depth;
}

}  // namespace dolab::program
