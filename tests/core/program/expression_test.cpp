// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/expression.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dolab::program;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TokenList tokens(const char* spaced) {
    return TokenList(u(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

struct Fixture {
    ValueMap sensors;
    ValueMap variables;
    QStringList messages;
    LogFn log = [this](const QString& m) { messages << m; };

    Fixture() {
        for (const char* name : {"A1", "A2", "D3"}) sensors.set(name, 0.0);
        sensors.set("A1", -5.0);
        sensors.set(u("Nhiệt độ"), 25.0);
        sensors.set(u("Độ ẩm"), 60.0);
        variables.set("Var1", 2.0);
        variables.set("Neg", -7.0);
        variables.set("Tiny", -1e-17);
    }
    double eval(const TokenList& t) { return evalExpression(t, sensors, variables, log); }
};

struct Case {
    const char* tokens;  // separated by spaces
    double expected;
    QStringList messages;
};

}  // namespace

TEST(EvalExpression, TokenTable) {
    const Case cases[] = {
        {"", 0.0, {}},
        {"3 + 4 * 2", 11, {}},
        {"( 3 + 4 ) * 2", 14, {}},
        {"8 - 3 - 2", 3, {}},
        {"8 / 4 / 2", 1, {}},
        {"7 % 3", 1, {}},
        {"Neg % 3", 2, {}},
        {"7 % ( 0 - 3 )", 1, {}},
        {"2.5 * 2", 5, {}},
        {"5. + .5", 5.5, {}},
        {"5 / 0", 0, {u("Lỗi: chia cho 0")}},
        {"5 / ( 1 - 1 )", 0, {u("Lỗi: chia cho 0")}},
        {"1 + 5 % 0", 0, {u("Lỗi: chia lấy dư với 0")}},
        {"5 +", 0, {u("Thiếu toán hạng cho toán tử +")}},
        {"abs", 0, {u("Thiếu toán hạng cho abs")}},
        {"xyz + 1", 0, {u("Token không hợp lệ: xyz"), u("Thiếu toán hạng cho toán tử +")}},
        {"1.2.3 + 4", 0, {u("Token không hợp lệ: 1.2.3"), u("Thiếu toán hạng cho toán tử +")}},
        {"var1", 2, {}},
        {"VAR1 * 3", 6, {}},
        {"nhietdo", 25, {}},
        {"Nhiệt_Độ", 0, {u("Token không hợp lệ: Nhiệt_Độ")}},  // "_" is not folded away
        {"A1 * 2", -10, {}},
        {"abs ( A1 - 3 )", 8, {}},
        {"2 * abs ( A1 - 3 )", 16, {}},
        {"2 * abs A1 - 3", 16, {}},
        {"2 * abs ( A1 ) + 1", 8, {}},
        {"1 2", 2, {}},
        {"3 )", 3, {}},
        {"( 1 + 2", 0, {}},
        {"1 * ( 2 + 3", 0, {u("Thiếu toán hạng cho toán tử *")}},
        {"2*Neg", -14, {}},  // one token split into pieces
        {"Var1", 2, {}},
        {"Var1x",
         1,
         {u("Token không hợp lệ: Var"),
          u("Token không hợp lệ: x")}},                   // "Var", "1", "x": Var is unknown
        {"-5", 0, {u("Thiếu toán hạng cho toán tử -")}},  // no unary minus
        {"1,5", 5, {}},                                   // the comma is dropped: pieces 1 and 5
        {"1 != 0", 0, {u("Token không hợp lệ: !=")}},     // comparators are not operators
        // The remainder a − |b|·floor(a / |b|), worked out in doubles: not the exact remainder
        // of the binary values (which makes 1 % 0.1 almost 0.1); a result that rounding puts
        // at |b| is 0.
        {"1 % 0.1", 0, {}},
        {"7.5 % 2", 1.5, {}},
        {"Tiny % 1", 0, {}},
        {"2.5 % 0.5", 0, {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.eval(tokens(c.tokens)), c.expected) << c.tokens;
        EXPECT_EQ(f.messages, c.messages) << c.tokens;
    }
}

// Remainders that are not a number, and number pieces of any length: a piece that reads as a
// number is one, however long; beyond the doubles it is Infinity, or 0 when it is too small.
TEST(EvalExpression, RemaindersOfInfinitiesAndNumbersOfAnyLength) {
    Fixture f;
    EXPECT_TRUE(std::isnan(f.eval(tokens("5 % Infinity"))));
    EXPECT_TRUE(std::isnan(f.eval(tokens("Infinity % 3"))));
    EXPECT_EQ(f.eval(TokenList{QString(401, QLatin1Char('1'))}), HUGE_VAL);
    EXPECT_EQ(f.eval(TokenList{"1." + QString(450, QLatin1Char('0'))}), 1.0);
    EXPECT_EQ(f.eval(TokenList{"0." + QString(400, QLatin1Char('0')) + "1"}), 0.0);
    EXPECT_EQ(f.eval(TokenList{QString(300, QLatin1Char('0')) + "25", "*", "2"}), 50.0);
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join('|').toStdString();
}

TEST(EvalExpression, NamesKnownWholeAndSpecialValues) {
    Fixture f;
    // A name with spaces and marks is one operand when known exactly or after normalizing.
    EXPECT_EQ(f.eval(TokenList{u("Độ ẩm"), "-", u("nhiet do")}), 35);
    EXPECT_EQ(f.eval(TokenList{u("NhiệtĐộ")}), 25);
    f.sensors.set("A2", std::nan(""));
    EXPECT_TRUE(std::isnan(f.eval(tokens("abs A2"))));
    EXPECT_TRUE(std::isnan(f.eval(TokenList{"NaN"})));
    f.sensors.set("A2", -HUGE_VAL);
    EXPECT_EQ(f.eval(tokens("A2 * 2")), -HUGE_VAL);
    EXPECT_EQ(f.eval(tokens("abs A2")), HUGE_VAL);
    // "A1" unknown whole splits into "A" and "1".
    ValueMap onlyA;
    onlyA.set("A", 4.0);
    EXPECT_EQ(evalExpression(TokenList{"A1"}, onlyA, f.variables, f.log), 1);
    EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join('|').toStdString();
}

TEST(EvalExpression, CachedResolutionFollowsKeysValuesAndEdits) {
    Fixture f;
    TokenList t = tokens("Extra + A1");
    EXPECT_EQ(f.eval(t), 0);
    EXPECT_EQ(f.messages,
              (QStringList{u("Token không hợp lệ: Extra"), u("Thiếu toán hạng cho toán tử +")}));
    f.messages.clear();

    f.variables.set("Extra", 10.0);  // a variable added during a run
    EXPECT_EQ(f.eval(t), 5);
    f.sensors.set("A1", 1.0);  // a new reading
    EXPECT_EQ(f.eval(t), 11);
    t.append("*");
    t.append("Var1");  // an edit of the tokens
    EXPECT_EQ(f.eval(t), 12);
    f.sensors.set(u("extra"), 100.0);  // a sensor matching by normalizing comes before a variable
    EXPECT_EQ(f.eval(t), 12);          // ...but an exact variable name still wins
    f.variables.remove("Extra");
    EXPECT_EQ(f.eval(t), 102);
    f.sensors.remove("A1");  // positions after a removed key move
    f.sensors.set("A1", 3.0);
    EXPECT_EQ(f.eval(t), 106);
    EXPECT_TRUE(f.messages.isEmpty());

    // The same list against other maps resolves against those.
    ValueMap otherSensors, otherVars;
    otherSensors.set("A1", 1.0);
    otherVars.set("Extra", 1.0);
    otherVars.set("Var1", 1.0);
    EXPECT_EQ(evalExpression(t, otherSensors, otherVars, f.log), 2);
    EXPECT_EQ(f.eval(t), 106);
}

TEST(Normalize, FoldsCaseSpacesAndVietnameseMarks) {
    EXPECT_EQ(normalize(u("Nhiệt Độ")), "nhietdo");
    EXPECT_EQ(normalize(u("ĐƯỜNG Ẩm Ướt")), "duongamuot");
    EXPECT_EQ(normalize(u("a\tb")), "a\tb");  // only the space character goes
    EXPECT_EQ(normalize("   "), "");
    EXPECT_EQ(normalize(u("ỳýỵỷỹ ìíịỉĩ")), "yyyyyiiiii");
    ValueMap sensors, variables;
    sensors.set(" ", 1.0);
    EXPECT_EQ(findValue("  ", sensors, variables), std::nullopt);  // normalizes to nothing
    EXPECT_EQ(findValue(" ", sensors, variables), 1.0);            // exact key
}

TEST(EvalConditions, JoiningWordsCombineLeftToRightWithoutPrecedence) {
    Fixture f;
    auto cond = [](const char* left, const char* cmp, const char* right) {
        return makeCondition(tokens(left), u(cmp), tokens(right));
    };
    const ConditionPtr t = cond("1", ">", "0");
    const ConditionPtr fa = cond("1", "<", "0");
    auto eval = [&](std::vector<ConditionPtr> cs, QStringList ops) {
        return evalConditions(cs, ops, f.sensors, f.variables, f.log);
    };
    EXPECT_FALSE(eval({}, {}));
    EXPECT_FALSE(eval({t, fa, fa}, {"OR", "AND"}));  // (T or F) and F
    EXPECT_TRUE(eval({fa, t, t}, {"AND", "OR"}));    // (F and T) or T
    EXPECT_FALSE(eval({t, fa}, {}));                 // a missing word is AND
    EXPECT_TRUE(eval({fa, t}, {"or"}));              // anything but AND is OR

    struct Cmp {
        const char* left;
        const char* cmp;
        const char* right;
        bool expected;
    };
    f.sensors.set("A2", std::nan(""));
    const Cmp cmps[] = {{"2", ">=", "2", true},    {"2", "<=", "1", false},
                        {"2", "==", "2", true},    {"A2", "!=", "A2", true},
                        {"A2", "==", "A2", false}, {"A2", ">", "0", false},
                        {"A1", "<", "0", true}};
    for (const Cmp& c : cmps) {
        EXPECT_EQ(evalSingleCondition(*cond(c.left, c.cmp, c.right), f.sensors, f.variables, f.log),
                  c.expected)
            << c.left << c.cmp << c.right;
    }
    EXPECT_TRUE(f.messages.isEmpty());
    // Every condition is evaluated (their messages show) and an unknown comparator is false.
    EXPECT_TRUE(eval({t, cond("1 / 0", "=>", "1")}, {"OR"}));
    EXPECT_EQ(f.messages.count(u("Lỗi: chia cho 0")), 1);
    EXPECT_EQ(f.messages.count(u("Toán tử so sánh không hợp lệ: =>")), 1);
}
