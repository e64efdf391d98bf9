// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace dolab::program {

using Json = nlohmann::ordered_json;

/// A failure with a description for the user (a program file that cannot be read, a value that
/// cannot be sent). The description is Vietnamese and follows a prefix such as "Lỗi khi mở: ".
class ProgramError : public std::runtime_error {
public:
    explicit ProgramError(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}
    const QString& description() const { return description_; }

private:
    QString description_;
};

/// The kind of a command. The order is the number a program file stores.
enum class CommandType { ifCmd, setCmd, delayCmd, setServoCmd, whileCmd, forCmd, breakCmd };
inline constexpr int kCommandTypeCount = 7;

/// "CommandType.setCmd" and so on: the form error messages show.
QString commandTypeText(CommandType type);

/// Programs nest at most this many levels of commands; deeper files are refused.
inline constexpr int kMaxNesting = 64;

struct CompiledExpression;

/// The tokens of one expression as the expression builder put them together ("A1", "+", "2", …).
/// They are evaluated as they stand each time the program meets them. The evaluator keeps its
/// compiled form of the tokens beside them; every edit drops it.
class TokenList {
public:
    TokenList() = default;
    TokenList(QStringList tokens) : tokens_(std::move(tokens)) {}
    TokenList(std::initializer_list<QString> tokens) : tokens_(tokens) {}

    const QStringList& tokens() const { return tokens_; }
    qsizetype size() const { return tokens_.size(); }
    bool isEmpty() const { return tokens_.isEmpty(); }
    const QString& last() const { return tokens_.last(); }
    const QString& at(qsizetype i) const { return tokens_.at(i); }
    QString joined() const { return tokens_.join(QLatin1Char(' ')); }

    void append(const QString& token) {
        tokens_.append(token);
        compiled_.reset();
    }
    void clear() {
        tokens_.clear();
        compiled_.reset();
    }
    void assign(QStringList tokens) {
        tokens_ = std::move(tokens);
        compiled_.reset();
    }

    bool operator==(const TokenList& other) const { return tokens_ == other.tokens_; }

    /// The evaluator's cache (see `evalExpression`); nothing else touches it.
    const std::shared_ptr<const CompiledExpression>& compiled() const { return compiled_; }
    void setCompiled(std::shared_ptr<const CompiledExpression> c) const {
        compiled_ = std::move(c);
    }

private:
    QStringList tokens_;
    mutable std::shared_ptr<const CompiledExpression> compiled_;
};

/// One comparison of an IF or WHILE: left expression, comparator, right expression.
struct Condition {
    TokenList leftTokens;
    QString comparator = QStringLiteral(">");
    TokenList rightTokens;

    /// "A1 > 30": the left tokens, the comparator and the right tokens, joined by spaces.
    QString summary() const;

    Json toJson() const;
    /// Throws `ProgramError` on a member of the wrong type.
    static Condition fromJson(const Json& json);
};
using ConditionPtr = std::shared_ptr<Condition>;

struct CommandModel;
using CommandPtr = std::shared_ptr<CommandModel>;
/// A list of commands in execution order. Commands are shared: a run keeps the commands it is
/// walking alive while the editor moves or deletes them.
using CommandList = std::vector<CommandPtr>;

/// One command of a block program. Every command carries every field; the fields its kind does
/// not use stay empty (or 0, or "<" for `condComparator`). The editor edits the fields in place;
/// a running program reads them anew each time it meets them.
struct CommandModel {
    QString id;  ///< identifies the command's block on screen; fresh for every command, not saved
    CommandType type = CommandType::setCmd;
    QString target;              ///< SET, SET SERVO: port or variable that receives the value
    TokenList expressionTokens;  ///< SET
    TokenList servoTokens;       ///< SET SERVO
    qint64 delayMs = 0;          ///< DELAY
    std::vector<ConditionPtr> conditions;  ///< IF, WHILE
    QStringList betweenOps;   ///< IF, WHILE: "AND"/"OR"; element i joins conditions i and i+1
    CommandList thenActions;  ///< IF: THEN branch; WHILE, FOR: the body
    CommandList elseActions;  ///< IF: ELSE branch
    QString loopVar;          ///< FOR
    TokenList initTokens;     ///< FOR: start value
    TokenList condLeftTokens;
    QString condComparator = QStringLiteral("<");
    TokenList condRightTokens;
    TokenList stepTokens;  ///< FOR: added to the loop variable after each pass

    CommandModel();

    static CommandPtr set(QString target = QStringLiteral("D3"), TokenList expressionTokens = {});
    static CommandPtr setServo(QString target = QStringLiteral("D3"), TokenList servoTokens = {});
    static CommandPtr delay(qint64 delayMs = 1000);
    /// Without `conditions`: one default condition.
    static CommandPtr ifCmd(std::optional<std::vector<ConditionPtr>> conditions = std::nullopt,
                            QStringList betweenOps = {}, CommandList thenActions = {},
                            CommandList elseActions = {});
    static CommandPtr whileCmd(std::optional<std::vector<ConditionPtr>> conditions = std::nullopt,
                               QStringList betweenOps = {}, CommandList doActions = {});
    /// Counts `loopVar` from 0 while it is below 10 in steps of 1 unless told otherwise; the
    /// condition's left side defaults to the loop variable.
    static CommandPtr forCmd(QString loopVar = QStringLiteral("i"),
                             TokenList initTokens = {QStringLiteral("0")},
                             std::optional<TokenList> condLeftTokens = std::nullopt,
                             QString condComparator = QStringLiteral("<"),
                             TokenList condRightTokens = {QStringLiteral("10")},
                             TokenList stepTokens = {QStringLiteral("1")}, CommandList body = {});
    static CommandPtr breakCmd();

    /// All fifteen members, in the file's order, whatever the kind.
    Json toJson() const;
    /// Reads the members of the command's kind (others are ignored). Throws `ProgramError` on
    /// anything the file format does not allow; `level` is the nesting level of the command.
    static CommandPtr fromJson(const Json& json, int level = 1);
};

/// A fresh default condition (">" with empty sides).
ConditionPtr makeCondition(TokenList left = {}, QString comparator = QStringLiteral(">"),
                           TokenList right = {});

/// Nesting depth of a list of commands: 0 for an empty list, 1 without nested commands.
int nestingDepth(const CommandList& commands);

}  // namespace dolab::program
