// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/programfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

using namespace dolab::program;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// A program with every kind, nesting, conditions with joining words and variables.
Program sampleProgram() {
    Program p;
    p.variables.set("Var1", 2.5);
    p.variables.set(u("Nhiệt"), -3.0);
    // The loop has three conditions joined by two words, and its body nests an if whose
    // then-branch breaks and whose else-branch delays, so conditions and both branches are covered
    // at two levels.
    auto loop = CommandModel::whileCmd(
        std::vector{makeCondition({u("Nhiệt độ")}, ">", {"30"}), makeCondition({"A1"}, "<=", {"2"}),
                    makeCondition({"Var1"}, "!=", {"0"})},
        {"OR", "AND"},
        {CommandModel::set("D5", {"1"}),
         CommandModel::ifCmd(std::vector{makeCondition({"A2"}, "==", {"1"})}, {},
                             {CommandModel::breakCmd()}, {CommandModel::delay(250)})});
    // Index 2 must stay the while loop, because the round-trip test reaches its nested if as
    // commands[2]->thenActions[1]; the for command fills every token list, and its delay of -5
    // shows that a negative delay is stored as given.
    p.commands = {CommandModel::set("Var1", {"Var1", "+", "1"}),
                  CommandModel::setServo("D6", {"abs", "(", "A1", "-", "90", ")"}), loop,
                  CommandModel::forCmd("k", {"1"}, TokenList{"k", "*", "2"}, ">=", {"Var1"}, {"2"},
                                       {CommandModel::delay(-5)})};
    return p;
}

// The written JSON has no id member, so comparing two programs this way compares everything but
// their ids.
Json programJson(const Program& p) {
    return Json::parse(encodeProgram(p.variables, p.commands).toStdString());
}

}  // namespace

// The expected text shows that every member is written for every kind of command, even when it is
// empty or unused, in a fixed order and with no whitespace; a variable's 3.0 keeps its decimal
// point, and a set command still carries the "<" comparator.
TEST(ProgramFile, WritesEveryMemberInOrderCompactly) {
    ValueMap vars;
    vars.set("Var1", 3.0);
    const QByteArray text = encodeProgram(vars, {CommandModel::set("D3", {"A1"})});
    EXPECT_EQ(
        text,
        R"({"variables":{"Var1":3.0},"commands":[{"type":1,"target":"D3",)"
        R"("expressionTokens":["A1"],"servoTokens":[],"delayMs":0,"conditions":[],)"
        R"("betweenOps":[],"thenActions":[],"elseActions":[],"loopVar":"","initTokens":[],)"
        R"("condLeftTokens":[],"condComparator":"<","condRightTokens":[],"stepTokens":[]}]})");
    // A condition is written as its left tokens, comparator and right tokens, in that order.
    const Json cond = makeCondition({"A1"}, ">", {"30"})->toJson();
    EXPECT_EQ(cond.dump(), R"({"leftTokens":["A1"],"comparator":">","rightTokens":["30"]})");
    EXPECT_EQ(makeCondition({"A1"}, ">", {"30"})->summary(), "A1 > 30");
    // A condition made with no arguments has empty token lists and the ">" comparator, so its
    // summary is just the comparator with a space on each side.
    EXPECT_EQ(makeCondition()->summary(), " > ");
}

TEST(ProgramFile, SavedProgramOpensAsTheSameProgramWithNewIds) {
    const Program p = sampleProgram();
    QTemporaryDir dir;
    // The file name holds a space and Vietnamese letters, so the path is read and written through
    // non-ASCII characters.
    const QString path = dir.filePath(u("chương trình.json"));
    writeProgramFile(path, encodeProgram(p.variables, p.commands));
    const Program back = readProgramFile(path);
    EXPECT_EQ(back.variables.keys(), p.variables.keys());
    EXPECT_EQ(back.variables.value(u("Nhiệt")), -3.0);
    EXPECT_EQ(programJson(back), programJson(p));
    ASSERT_EQ(back.commands.size(), p.commands.size());
    // Reading builds new commands with fresh ids, at the top level and in nested lists alike,
    // while their content stays the same, as the JSON comparison above shows.
    EXPECT_NE(back.commands[2]->id, p.commands[2]->id);
    EXPECT_NE(back.commands[2]->thenActions[1]->id, p.commands[2]->thenActions[1]->id);
    EXPECT_EQ(back.commands[2]->thenActions[1]->elseActions[0]->delayMs, 250);

    // Writing again replaces the content.
    writeProgramFile(path, encodeProgram({}, {}));
    // The empty program read back shows that writing truncates the old, longer content instead of
    // writing over only its start.
    const Program empty = readProgramFile(path);
    EXPECT_TRUE(empty.commands.empty());
    EXPECT_TRUE(empty.variables.isEmpty());
}

TEST(ProgramFile, MissingMembersTakeTheKindsDefaultsAndOthersAreIgnored) {
    // Members that a kind does not use are ignored even when they have the wrong type: the set
    // command's numeric servoTokens, text delayMs and numeric loopVar, and the break command's
    // null target.
    const Program p =
        decodeProgram(R"({"variables":{"Var1":3},"commands":[{"type":2},{"type":5},{"type":0},)"
                      R"({"type":1,"target":"Var1","servoTokens":[1,2],"delayMs":"x","loopVar":7},)"
                      R"({"type":6,"target":null},{"type":4}]})");
    EXPECT_EQ(p.variables.value("Var1"), 3.0);
    ASSERT_EQ(p.commands.size(), 6u);
    EXPECT_EQ(p.commands[0]->type, CommandType::delayCmd);
    // A delay command with no delayMs gets 1000.
    EXPECT_EQ(p.commands[0]->delayMs, 1000);
    const CommandModel& f = *p.commands[1];
    EXPECT_EQ(f.type, CommandType::forCmd);
    EXPECT_EQ(f.loopVar, "i");
    EXPECT_EQ(f.initTokens.tokens(), QStringList{"0"});
    EXPECT_EQ(f.condLeftTokens.tokens(), QStringList{"i"});
    EXPECT_EQ(f.condComparator, "<");
    EXPECT_EQ(f.condRightTokens.tokens(), QStringList{"10"});
    EXPECT_EQ(f.stepTokens.tokens(), QStringList{"1"});
    EXPECT_TRUE(f.thenActions.empty());
    // A command of type 0 read without conditions keeps an empty list, unlike the one-condition
    // default that ifCmd() gives in the editor.
    EXPECT_TRUE(p.commands[2]->conditions.empty());  // read from a file: no default condition
    EXPECT_TRUE(p.commands[2]->thenActions.empty() && p.commands[2]->elseActions.empty());
    EXPECT_EQ(p.commands[3]->target, "Var1");
    EXPECT_TRUE(p.commands[3]->expressionTokens.isEmpty());
    EXPECT_EQ(p.commands[4]->type, CommandType::breakCmd);
    EXPECT_TRUE(p.commands[5]->conditions.empty());

    // Commands made in the editor get their kind's defaults.
    EXPECT_EQ(CommandModel::ifCmd()->conditions.size(), 1u);
    EXPECT_EQ(CommandModel::ifCmd()->conditions[0]->comparator, ">");
    EXPECT_EQ(CommandModel::set()->target, "D3");
    EXPECT_EQ(CommandModel::forCmd("n")->condLeftTokens.tokens(), QStringList{"n"});
    EXPECT_EQ(CommandModel::delay()->condComparator, "<");
    // The kind's text is the enum's name with a "CommandType." prefix.
    EXPECT_EQ(commandTypeText(CommandType::setServoCmd), "CommandType.setServoCmd");
}

TEST(ProgramFile, RefusesEveryMalformedFileAsAWhole) {
    // A valid delay command always comes before the bad one, so each case shows that one bad
    // command refuses the whole file and not just that command.
    auto wrap = [](const char* command) {
        return QByteArray(R"({"variables":{"Var1":1},"commands":[{"type":2},)") + command + "]}";
    };
    // Each case pairs the file's bytes with a piece of text that the error description must
    // contain. Integer members refuse text, booleans and the 1.0 and 1e3 forms; a type of -1, 7,
    // 2^64-1 or a nested 7 is out of range; and a delayMs of 2^63 is one past the largest 64-bit
    // signed value.
    const std::pair<QByteArray, const char*> cases[] = {
        {"not json", "JSON"},
        {"", "JSON"},
        {"[]", "variables"},
        {R"({"commands":[]})", "variables"},
        {R"({"variables":[],"commands":[]})", "variables"},
        {R"({"variables":{}})", "commands"},
        {R"({"variables":{},"commands":{}})", "commands"},
        {R"({"variables":{"a":"1"},"commands":[]})", "biến a"},
        {R"({"variables":{"a":true},"commands":[]})", "biến a"},
        {R"({"variables":{"a":null},"commands":[]})", "biến a"},
        {R"({"variables":{},"commands":[1]})", "đối tượng"},
        {wrap("{}"), "type"},
        {wrap(R"({"type":"1","target":"D3"})"), "type"},
        {wrap(R"({"type":1.0,"target":"D3"})"), "type"},
        {wrap(R"({"type":true})"), "type"},
        {wrap(R"({"type":7})"), "type"},
        {wrap(R"({"type":-1})"), "type"},
        {wrap(R"({"type":18446744073709551615})"), "type"},
        {wrap(R"({"type":4,"thenActions":[{"type":7}]})"), "type"},
        {wrap(R"({"type":1})"), "target"},
        {wrap(R"({"type":3,"target":5})"), "target"},
        {wrap(R"({"type":2,"delayMs":1000.0})"), "delayMs"},
        {wrap(R"({"type":2,"delayMs":1e3})"), "delayMs"},
        {wrap(R"({"type":2,"delayMs":"1000"})"), "delayMs"},
        {wrap(R"({"type":2,"delayMs":9223372036854775808})"), "delayMs"},
        {wrap(R"({"type":1,"target":"D3","expressionTokens":[1]})"), "expressionTokens"},
        {wrap(R"({"type":1,"target":"D3","expressionTokens":"A1"})"), "expressionTokens"},
        {wrap(R"({"type":3,"target":"D3","servoTokens":[null]})"), "servoTokens"},
        {wrap(R"({"type":0,"conditions":[{"comparator":5}]})"), "comparator"},
        {wrap(R"({"type":0,"conditions":[{"leftTokens":["A1",2]}]})"), "leftTokens"},
        {wrap(R"({"type":0,"conditions":{}})"), "conditions"},
        {wrap(R"({"type":0,"conditions":[1]})"), "conditions"},
        {wrap(R"({"type":0,"betweenOps":[true]})"), "betweenOps"},
        {wrap(R"({"type":0,"thenActions":[1]})"), "thenActions"},
        {wrap(R"({"type":0,"elseActions":"x"})"), "elseActions"},
        {wrap(R"({"type":5,"condComparator":1})"), "condComparator"},
        {wrap(R"({"type":5,"loopVar":[]})"), "loopVar"},
        {wrap(R"({"type":5,"stepTokens":[{}]})"), "stepTokens"},
        {wrap("{\"type\":1,\"target\":\"D\xff\"}"), "UTF-8"},
    };
    // A case that decodes without throwing is a failure on its own; a thrown error passes only if
    // its description names the expected member.
    for (const auto& [text, mentions] : cases) {
        try {
            decodeProgram(text);
            ADD_FAILURE() << "accepted: " << text.toStdString();
        } catch (const ProgramError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(mentions)))
                << text.toStdString() << " → " << e.description().toStdString();
        }
    }
}

TEST(ProgramFile, AFileThatIsNotUtf8TextIsSaidToBeSoNotCalledBadJson) {
    const QByteArray program = R"({"variables":{"Nhiệt":1},"commands":[]})";
    // A UTF-16 file is built by putting the two bytes of each QChar after a little-endian
    // byte-order mark.
    QByteArray utf16 = "\xff\xfe";  // little-endian, with its byte-order mark
    for (QChar c : QString::fromUtf8(program))
        utf16 += QByteArray(reinterpret_cast<const char*>(&c), 2);
    QByteArray legacy = program;  // a Vietnamese code page: "ệ" is "ê" (0xEA) and a dot (0xF2)
    legacy.replace("\xe1\xbb\x87", "\xea\xf2");
    // UTF-8 writes "ệ" as E1 BB 87, so cutting before the first BB leaves a lone lead byte at the
    // end.
    const QByteArray cut = program.left(program.indexOf("\xbb"));  // a sequence cut short
    // A NUL byte inside the text is refused with the same not-UTF-8 message.
    for (const QByteArray& bytes : {utf16, legacy, cut, QByteArray("{\0}", 3)}) {
        try {
            decodeProgram(bytes);
            ADD_FAILURE() << bytes.toHex().toStdString();
        } catch (const ProgramError& e) {
            EXPECT_EQ(e.description(), u("tệp không phải văn bản UTF-8"))
                << bytes.toHex().toStdString();
        }
    }
    // UTF-8, with or without its byte-order mark, is read; text that is not JSON is said to be.
    EXPECT_EQ(decodeProgram(program).variables.keys(), QStringList{u("Nhiệt")});
    EXPECT_EQ(decodeProgram("\xef\xbb\xbf" + program).variables.keys(), QStringList{u("Nhiệt")});
    try {
        // These bytes are valid UTF-8 but not JSON, which keeps the two messages apart.
        decodeProgram("Nhi\xe1\xbb\x87t");
        ADD_FAILURE();
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.description(), u("tệp không phải JSON hợp lệ"));
    }
}

TEST(ProgramFile, NestingIsCappedWhenReadingAndWriting) {
    auto nested = [](int levels) {
        CommandList list;
        // Each pass wraps the whole previous list as the body of one new while command, so levels
        // passes give that many nested levels, and zero gives an empty list.
        for (int i = 0; i < levels; ++i) list = {CommandModel::whileCmd(std::nullopt, {}, list)};
        return list;
    };
    const CommandList deepest = nested(kMaxNesting);
    const QByteArray text = encodeProgram({}, deepest);
    // Exactly kMaxNesting levels are both written and read back whole.
    EXPECT_EQ(nestingDepth(decodeProgram(text).commands), kMaxNesting);

    EXPECT_THROW(encodeProgram({}, nested(kMaxNesting + 1)), ProgramError);
    // The JSON is built here without encodeProgram, which would throw first, so the decoder's own
    // limit is what gets tested.
    const Json tooDeep = Json{{"variables", Json::object()},
                              {"commands", Json::array({nested(kMaxNesting + 1)[0]->toJson()})}};
    EXPECT_THROW(decodeProgram(QByteArray::fromStdString(tooDeep.dump())), ProgramError);
    // fromJson keeps the same limit when it is called directly on one command.
    EXPECT_THROW(CommandModel::fromJson(nested(kMaxNesting + 1)[0]->toJson()), ProgramError);

    // A file of a hundred thousand nested arrays is refused while parsing, without recursion.
    QByteArray bomb = R"({"variables":{},"commands":)";
    bomb += QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    EXPECT_THROW(decodeProgram(bomb), ProgramError);
}

TEST(ProgramFile, VariablesThatJsonCannotHoldFailTheSave) {
    // JSON has no number for NaN or for either infinity, so each of these must make the save fail.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        ValueMap vars;
        vars.set("Var1", 1.0);
        vars.set("Var2", bad);
        try {
            encodeProgram(vars, {});
            ADD_FAILURE() << bad;
        } catch (const ProgramError& e) {
            // The message names Var2, so the check reaches a bad variable that follows a good one.
            EXPECT_EQ(e.description(), u("biến Var2 không phải số hữu hạn"));
        }
    }
}

TEST(ProgramFile, FilesThatCannotBeReadOrWrittenFail) {
    QTemporaryDir dir;
    EXPECT_THROW(readProgramFile(dir.filePath("missing.json")), ProgramError);
    // A path that names a directory fails to read just as a missing file does.
    EXPECT_THROW(readProgramFile(dir.path()), ProgramError);
    // Writing does not create missing folders.
    EXPECT_THROW(writeProgramFile(dir.filePath("no/such/folder/p.json"), "{}"), ProgramError);
    QFile bad(dir.filePath("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(R"({"variables":{},"commands":[{"type":7}]})");
    bad.close();
    try {
        readProgramFile(bad.fileName());
        ADD_FAILURE();
    } catch (const ProgramError& e) {
        // A file that reads fine but decodes badly passes the decoder's own message through
        // unchanged.
        EXPECT_EQ(e.description(), u("\"type\" phải từ 0 đến 6, không phải 7"));
    }
}

// A number saved with a decimal comma (as the number dialog once let "20,5" through) opens as
// the number it was meant to be; a token that holds some other comma stays as it was written.
TEST(ProgramFile, NumbersWithADecimalCommaOpenWithTheirDecimalPoint) {
    Program p;
    p.commands = {
        CommandModel::set("D5", {"20,5", "+", "A1"}),
        CommandModel::ifCmd(std::vector{makeCondition({"A1"}, ">", {"0,75"})}, {}, {}, {}),
        CommandModel::forCmd("k", {"1,5"}, TokenList{"k"}, "<", {"1,2,3"}, {"0,5"}, {}),
    };
    const Program back = decodeProgram(encodeProgram(p.variables, p.commands));
    ASSERT_EQ(back.commands.size(), 3u);
    // Only the number token is changed; "+" and "A1" keep their text.
    EXPECT_EQ(back.commands[0]->expressionTokens.tokens(), (QStringList{"20.5", "+", "A1"}));
    EXPECT_EQ(back.commands[1]->conditions.at(0)->rightTokens.tokens(), QStringList{"0.75"});
    EXPECT_EQ(back.commands[2]->initTokens.tokens(), QStringList{"1.5"});
    // "1,2,3" has two commas, so it is not read as one decimal number and keeps its commas.
    EXPECT_EQ(back.commands[2]->condRightTokens.tokens(), QStringList{"1,2,3"});
    EXPECT_EQ(back.commands[2]->stepTokens.tokens(), QStringList{"0.5"});
}
