// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QComboBox>
#include <QFrame>
#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "program/commandmodel.h"

class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dolab::ui {

class DieuKhienWidget;
class CommandBlock;

/// Where a block sits: its editor and the FOR commands around it (outermost first), whose loop
/// variables it may use.
struct BlockScope {
    DieuKhienWidget* editor = nullptr;
    std::vector<program::CommandPtr> enclosingFors;

    /// The editor's variables followed by the enclosing loop variables, without duplicates.
    QStringList variableNames() const;
    BlockScope inside(const program::CommandPtr& forCommand) const;
};

/// A new command of a menu kind ("SET", "SET_SERVO", "IF", "WHILE", "DELAY", "FOR", "BREAK")
/// with its defaults; null for anything else.
program::CommandPtr makeCommand(const QString& kind);

/// A menu of the command kinds ("Thêm SET" …); "Thêm BREAK" only `withBreak`. `pick` gets the
/// kind's value ("SET", "SET_SERVO", …). Deleted when closed.
QMenu* commandKindMenu(QWidget* parent, bool withBreak, std::function<void(const QString&)> pick);

/// Title and colour of a command kind as blocks and the outline show them.
QString commandTitle(program::CommandType type);
QColor commandColor(program::CommandType type);

/// The blocks of one command list (the program or a branch), one per command, kept in the
/// list's order. Blocks are matched to commands by id: `sync` adds, reorders and removes blocks
/// without rebuilding the ones that stay.
class CommandListView : public QWidget {
    Q_OBJECT
public:
    CommandListView(std::shared_ptr<program::CommandList> list, BlockScope scope,
                    QWidget* parent = nullptr);

    void sync();
    void moveUp(const QString& id);
    void moveDown(const QString& id);
    void remove(const QString& id);
    void append(program::CommandPtr command);

    CommandBlock* blockFor(const QString& id) const { return blocks_.value(id); }
    const std::shared_ptr<program::CommandList>& list() const { return list_; }

signals:
    /// Commands were added, moved or removed through this view.
    void changed();

private:
    qsizetype indexOf(const QString& id) const;

    std::shared_ptr<program::CommandList> list_;
    BlockScope scope_;
    QVBoxLayout* column_;
    QHash<QString, QPointer<CommandBlock>> blocks_;
};

/// One command as a card: its title in its kind's colour, move and delete controls, and the
/// body of its kind (target and expression, delay field, conditions and branches, loop fields).
class CommandBlock : public QFrame {
    Q_OBJECT
public:
    CommandBlock(program::CommandPtr command, CommandListView* owner, BlockScope scope);

    const program::CommandPtr& command() const { return command_; }
    /// The nested lists: THEN or the body (`then`), ELSE (`otherwise`); null when absent.
    CommandListView* thenView() const { return thenView_; }
    CommandListView* elseView() const { return elseView_; }

private:
    QWidget* buildHeader(CommandListView* owner);
    QWidget* buildBody();
    QWidget* buildSet(bool servo);
    QWidget* buildDelay();
    QWidget* buildFor();
    QWidget* buildBranch(const QString& label, std::shared_ptr<program::CommandList> list,
                         const BlockScope& scope, const QString& addText, CommandListView** view);
    void updateElse();

    program::CommandPtr command_;
    BlockScope scope_;
    CommandListView* thenView_ = nullptr;
    CommandListView* elseView_ = nullptr;
    QWidget* elseSection_ = nullptr;
    QPushButton* addElse_ = nullptr;
};

/// The condition rows of an IF or WHILE with their joining words and "Thêm điều kiện".
class ConditionsView : public QWidget {
    Q_OBJECT
public:
    ConditionsView(program::CommandPtr command, BlockScope scope, QWidget* parent = nullptr);

    void addCondition();
    void removeCondition(int index);
    void setJoin(int index, const QString& word);

private:
    void rebuild();

    program::CommandPtr command_;
    BlockScope scope_;
    QVBoxLayout* rows_;
    QWidget* current_ = nullptr;
};

/// The target drop-down of SET and SET SERVO: the offered names and the variables. It shows the
/// command's target when offered, otherwise the first name, and changes the target only when
/// the user picks.
class TargetBox : public QComboBox {
    Q_OBJECT
public:
    TargetBox(program::CommandPtr command, DieuKhienWidget* editor, QWidget* parent = nullptr);
    void refreshItems();

private:
    program::CommandPtr command_;
    DieuKhienWidget* editor_;
};

}  // namespace dolab::ui
