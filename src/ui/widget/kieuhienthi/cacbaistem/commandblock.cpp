// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/commandblock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

#include "common/icons.h"
#include "widget/kieuhienthi/cacbaistem/expressionbuilder.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

namespace dolab::ui {

using program::CommandList;
using program::CommandModel;
using program::CommandPtr;
using program::CommandType;
using program::TokenList;

namespace {

// Makes a 14 px bold label in `color`, black unless given. The label has no parent until a layout
// takes it.
QLabel* boldLabel(const QString& text, const QColor& color = Qt::black) {
    auto* l = new QLabel(text);
    l->setStyleSheet(
        QStringLiteral("font-weight: bold; color: %1; font-size: 14px;").arg(color.name()));
    return l;
}

QLabel* plainLabel(const QString& text) {
    auto* l = new QLabel(text);
    l->setStyleSheet(QStringLiteral("font-size: 14px;"));
    return l;
}

// A thin light-grey horizontal rule that separates the sections of a block body.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #e0e0e0;"));
    return line;
}

// An auto-raised tool button with a 20 px icon in `color` and a tooltip. Blocks use these for move
// up, move down and delete.
QToolButton* controlButton(const QString& iconName, const QColor& color, const QString& tip) {
    auto* b = new QToolButton;
    b->setIcon(icon(iconName, color, 20));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A flat, link-blue button that hugs its text. The icon, when named, is drawn in the same blue as
// the text; an empty name leaves it without one.
QPushButton* textButton(const QString& text, const QString& iconName = QString()) {
    auto* b = new QPushButton(text);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    if (!iconName.isEmpty()) b->setIcon(icon(iconName, QColor(0xFF2460A8), 18));
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: #2460A8; font-size: 14px; border: none;"
                       " padding: 4px 8px; text-align: left; }"
                       "QPushButton:hover { background: #e3f2fd; }"));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

// Pieces of one sub-list, without duplicates, in order.
QStringList distinct(const QStringList& names) {
    // Keeps the first occurrence of each name. For example, ["x", "i", "x"] gives ["x", "i"]. Each
    // name is checked against everything kept so far, so the cost grows with the square of the
    // list.
    QStringList out;
    for (const QString& n : names)
        if (!out.contains(n)) out << n;
    return out;
}

// The text of a whole number as typed, in the 64-bit range; none otherwise. Never the locale.
std::optional<qint64> parseWhole(const QString& text) {
    // Empty text, or a lone "+" or "-", gives none, as does any character other than an ASCII
    // digit after the optional sign: spaces, a decimal point or a thousands separator.
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    const bool negative = text[0] == QLatin1Char('-');
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) i = 1;
    if (i == text.size()) return std::nullopt;
    qint64 acc = 0;  // accumulated negatively so that the smallest value fits
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int d = c - u'0';
        // This rejects a digit when `acc * 10 - d` would fall below the 64-bit minimum. Division
        // truncates toward zero, so for d = 8 the bound is exactly -922337203685477580, which is
        // allowed and reaches the minimum. For d = 9 the bound is -922337203685477579, so the same
        // acc is rejected.
        if (acc < (std::numeric_limits<qint64>::min() + d) / 10) return std::nullopt;
        acc = acc * 10 - d;
    }
    if (negative) return acc;
    // The minimum has no positive counterpart, so "9223372036854775808" reaches it here and is
    // refused, while the same digits with "-" were accepted above.
    if (acc == std::numeric_limits<qint64>::min()) return std::nullopt;
    return -acc;
}

}  // namespace

// A self-deleting menu of command kinds. Each action carries as data the kind string that
// `makeCommand` understands. BREAK is offered only when `withBreak` is set; in this file it is
// always called without it. Because the connection's context is `parent`, picks stop reaching
// `pick` once the parent is gone.
QMenu* commandKindMenu(QWidget* parent, bool withBreak, std::function<void(const QString&)> pick) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("commandMenu"));
    const std::pair<const char*, const char*> items[] = {
        {"Thêm SET", "SET"},     {"Thêm SET SERVO", "SET_SERVO"}, {"Thêm IF", "IF"},
        {"Thêm WHILE", "WHILE"}, {"Thêm DELAY", "DELAY"},         {"Thêm FOR", "FOR"},
        {"Thêm BREAK", "BREAK"}};
    for (const auto& [label, value] : items) {
        if (!withBreak && QLatin1String(value) == QLatin1String("BREAK")) continue;
        menu->addAction(QString::fromUtf8(label))->setData(QString::fromLatin1(value));
    }
    QObject::connect(menu, &QMenu::triggered, parent,
                     [pick](QAction* a) { pick(a->data().toString()); });
    return menu;
}

namespace {

// Uses the aliasing constructor of `std::shared_ptr`. The result points at one token list inside
// the command but shares ownership of the whole command, so an expression editor holding it keeps
// the command alive.
std::shared_ptr<TokenList> tokensOf(const CommandPtr& c, TokenList CommandModel::*member) {
    return std::shared_ptr<TokenList>(c, &(c.get()->*member));
}

}  // namespace

// Returns the editor's variable names when there is an editor, then the loop variable of each
// enclosing FOR from outermost to innermost, with repeats removed. For example, variables {x, i}
// inside a FOR over i give [x, i].
QStringList BlockScope::variableNames() const {
    QStringList names = editor ? editor->variables()->keys() : QStringList();
    for (const CommandPtr& f : enclosingFors) names << f->loopVar;
    return distinct(names);
}

// Returns a copy that also sees `forCommand`'s loop variable. The receiver is left as it was, so
// sibling expressions outside the loop do not see it.
BlockScope BlockScope::inside(const CommandPtr& forCommand) const {
    BlockScope s = *this;
    s.enclosingFors.push_back(forCommand);
    return s;
}

// An unknown kind gives null. `append` ignores a null command, so a stray menu value adds nothing.
CommandPtr makeCommand(const QString& kind) {
    if (kind == QLatin1String("SET")) return CommandModel::set();
    if (kind == QLatin1String("SET_SERVO")) return CommandModel::setServo();
    if (kind == QLatin1String("IF")) return CommandModel::ifCmd();
    if (kind == QLatin1String("WHILE")) return CommandModel::whileCmd();
    if (kind == QLatin1String("DELAY")) return CommandModel::delay();
    if (kind == QLatin1String("FOR")) return CommandModel::forCmd();
    if (kind == QLatin1String("BREAK")) return CommandModel::breakCmd();
    return nullptr;
}

// The shown name of each command type; a value outside the enum gives an empty string.
QString commandTitle(CommandType type) {
    switch (type) {
        case CommandType::setCmd:
            return QStringLiteral("SET");
        case CommandType::setServoCmd:
            return QStringLiteral("SET SERVO");
        case CommandType::ifCmd:
            return QStringLiteral("IF");
        case CommandType::whileCmd:
            return QStringLiteral("WHILE");
        case CommandType::delayCmd:
            return QStringLiteral("DELAY");
        case CommandType::forCmd:
            return QStringLiteral("FOR");
        case CommandType::breakCmd:
            return QStringLiteral("BREAK");
    }
    return QString();
}

// The block colour for each type, used for both the border and the title. Black is the fallback
// outside the enum.
QColor commandColor(CommandType type) {
    switch (type) {
        case CommandType::setCmd:
            return QColor(0xFFFF9800);  // orange
        case CommandType::setServoCmd:
            return QColor(0xFF009688);  // teal
        case CommandType::ifCmd:
            return QColor(0xFF2196F3);  // blue
        case CommandType::whileCmd:
            return QColor(0xFF4CAF50);  // green
        case CommandType::delayCmd:
            return QColor(0xFF9C27B0);  // purple
        case CommandType::forCmd:
            return QColor(0xFF795548);  // brown
        case CommandType::breakCmd:
            return QColor(0xFFFF5252);  // red accent
    }
    return Qt::black;
}

// ---- CommandListView ----

CommandListView::CommandListView(std::shared_ptr<CommandList> list, BlockScope scope,
                                 QWidget* parent)
    : QWidget(parent),
      list_(std::move(list)),
      scope_(std::move(scope)),
      column_(new QVBoxLayout(this)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    // Builds the first set of blocks from the list the view was given.
    sync();
}

// Brings the blocks into line with the shared list, matching them by command id. A block is reused
// only while it still shows the same command object, so the widgets and their editing state
// survive reordering.
void CommandListView::sync() {
    QHash<QString, QPointer<CommandBlock>> kept;
    std::vector<CommandBlock*> ordered;
    for (const CommandPtr& c : *list_) {
        QPointer<CommandBlock> block = blocks_.value(c->id);
        // A null QPointer means the block is already gone. A different command under a known id
        // also gets a fresh block rather than a stale one.
        if (!block || block->command() != c) block = new CommandBlock(c, this, scope_);
        kept.insert(c->id, block);
        ordered.push_back(block);
    }
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
        // Only blocks that are not the kept block for their id are dropped.
        if (it.value() && kept.value(it.key()) != it.value()) {
            // Later: the block may be the sender of the click that removed it.
            it.value()->hide();
            column_->removeWidget(it.value());
            it.value()->deleteLater();
        }
    }
    blocks_ = kept;
    // Every kept block is taken out first. `addWidget` only appends, so re-adding in list order
    // leaves the layout order equal to the list order, with no block listed twice.
    for (CommandBlock* b : ordered) column_->removeWidget(b);
    for (CommandBlock* b : ordered) {
        column_->addWidget(b);
        b->show();
    }
}

// Linear search for the first command with `id`; -1 when none has it.
qsizetype CommandListView::indexOf(const QString& id) const {
    for (size_t i = 0; i < list_->size(); ++i)
        if ((*list_)[i]->id == id) return qsizetype(i);
    return -1;
}

// The first command, or an unknown id, is left alone. For example, [a, b, c] with moveUp(c)
// becomes [a, c, b]; `sync` then reorders the blocks before `changed` is emitted.
void CommandListView::moveUp(const QString& id) {
    const qsizetype i = indexOf(id);
    if (i <= 0) return;
    std::swap((*list_)[size_t(i)], (*list_)[size_t(i - 1)]);
    sync();
    emit changed();
}

// The last command, or an unknown id, is left alone. Otherwise the command swaps with its
// successor, the blocks are reordered and `changed` is emitted.
void CommandListView::moveDown(const QString& id) {
    const qsizetype i = indexOf(id);
    if (i < 0 || i + 1 >= qsizetype(list_->size())) return;
    std::swap((*list_)[size_t(i)], (*list_)[size_t(i + 1)]);
    sync();
    emit changed();
}

// The command leaves the list at once. Its block is removed by `sync`, which deletes it later
// because it may be the sender of the click that led here.
void CommandListView::remove(const QString& id) {
    const qsizetype i = indexOf(id);
    if (i < 0) return;
    list_->erase(list_->begin() + i);
    sync();
    emit changed();
}

// A null command, such as one made from an unknown kind, changes nothing and emits nothing.
void CommandListView::append(CommandPtr command) {
    if (!command) return;
    list_->push_back(std::move(command));
    sync();
    emit changed();
}

// ---- CommandBlock ----

CommandBlock::CommandBlock(CommandPtr command, CommandListView* owner, BlockScope scope)
    : command_(std::move(command)), scope_(std::move(scope)) {
    // The id selector in the style sheet matches only widgets named "CommandBlock". The border
    // therefore frames each block, nested ones in their own colour, and not the child widgets. The
    // "commandId" property ties the widget to its command.
    setObjectName(QStringLiteral("CommandBlock"));
    setProperty("commandId", command_->id);
    const QColor color = commandColor(command_->type);
    setStyleSheet(QStringLiteral("#CommandBlock { background: white; border: 2px solid %1;"
                                 " border-radius: 8px; }")
                      .arg(color.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 8);
    column->setSpacing(6);
    // The header needs the owning list view for its move and delete buttons. The body depends on
    // the command type.
    column->addWidget(buildHeader(owner));
    column->addWidget(buildBody());
}

// Each button captures the command id rather than an index, so it still targets this command after
// reordering. It also captures a QPointer to the owner, so a click after the list view is gone
// does nothing.
QWidget* CommandBlock::buildHeader(CommandListView* owner) {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = boldLabel(commandTitle(command_->type), commandColor(command_->type));
    title->setObjectName(QStringLiteral("blockTitle"));
    row->addWidget(title);
    row->addStretch(1);
    auto* up = controlButton(QStringLiteral("arrow_upward"), QColor(0xFF616161),
                             QStringLiteral("Move up"));
    auto* down = controlButton(QStringLiteral("arrow_downward"), QColor(0xFF616161),
                               QStringLiteral("Move down"));
    auto* bin =
        controlButton(QStringLiteral("delete"), QColor(0xFFF44336), QStringLiteral("Xóa lệnh"));
    up->setObjectName(QStringLiteral("moveUp"));
    down->setObjectName(QStringLiteral("moveDown"));
    bin->setObjectName(QStringLiteral("deleteCommand"));
    const QString id = command_->id;
    QPointer<CommandListView> list(owner);
    connect(up, &QToolButton::clicked, this, [list, id] {
        if (list) list->moveUp(id);
    });
    connect(down, &QToolButton::clicked, this, [list, id] {
        if (list) list->moveDown(id);
    });
    connect(bin, &QToolButton::clicked, this, [list, id] {
        if (list) list->remove(id);
    });
    row->addWidget(up);
    row->addWidget(down);
    row->addWidget(bin);
    return header;
}

// SET, SET SERVO, DELAY, FOR and BREAK each have their own body. IF and WHILE fall through to a
// body of conditions plus a THEN or DO branch, and only IF goes on to add an ELSE branch.
QWidget* CommandBlock::buildBody() {
    switch (command_->type) {
        case CommandType::setCmd:
            return buildSet(false);
        case CommandType::setServoCmd:
            return buildSet(true);
        case CommandType::delayCmd:
            return buildDelay();
        case CommandType::forCmd:
            return buildFor();
        case CommandType::breakCmd: {
            auto* note = new QLabel(QStringLiteral("(Thoát vòng lặp hiện tại)"));
            note->setObjectName(QStringLiteral("breakNote"));
            note->setStyleSheet(QStringLiteral("color: #F44336; font-size: 14px;"));
            return note;
        }
        case CommandType::ifCmd:
        case CommandType::whileCmd:
            break;
    }
    const bool isIf = command_->type == CommandType::ifCmd;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ConditionsView(command_, scope_));
    column->addWidget(divider());
    // Aliasing pointer: the nested view edits `thenActions` in place while keeping the command
    // alive.
    auto thenList = std::shared_ptr<CommandList>(command_, &command_->thenActions);
    column->addWidget(buildBranch(
        isIf ? QStringLiteral("THEN:") : QStringLiteral("DO:"), thenList, scope_,
        isIf ? QStringLiteral("Thêm hành động THEN") : QStringLiteral("Thêm hành động DO"),
        &thenView_));
    // WHILE has no ELSE, so the body ends after its DO branch.
    if (!isIf) return body;

    column->addWidget(divider());
    auto elseList = std::shared_ptr<CommandList>(command_, &command_->elseActions);
    // `buildBranch` sets `elseView_` here. The button handler and the `changed` connection below
    // both rely on it, so this call must come first.
    elseSection_ = buildBranch(QStringLiteral("ELSE:"), elseList, scope_,
                               QStringLiteral("Thêm hành động ELSE"), &elseView_);
    column->addWidget(elseSection_);
    addElse_ = textButton(QStringLiteral("Thêm ELSE"), QStringLiteral("add"));
    addElse_->setObjectName(QStringLiteral("addElse"));
    connect(addElse_, &QPushButton::clicked, this, [this] {
        // Starting an ELSE puts a single SET command in it, which makes the list non-empty. The
        // view is synced so the block appears, and `updateElse` then swaps the button for the
        // section.
        command_->elseActions = {CommandModel::set()};
        elseView_->sync();
        updateElse();
    });
    column->addWidget(addElse_);
    // When the last ELSE command is removed, the list becomes empty, and this brings the "Thêm
    // ELSE" button back.
    connect(elseView_, &CommandListView::changed, this, &CommandBlock::updateElse);
    updateElse();
    return body;
}

// Builds a labelled branch: a nested list view indented 12 px and a button that opens the kind
// menu without BREAK. The "branch" property holds the label. The new view is handed back through
// `view` so the caller can sync it or connect to it.
QWidget* CommandBlock::buildBranch(const QString& label, std::shared_ptr<CommandList> list,
                                   const BlockScope& scope, const QString& addText,
                                   CommandListView** view) {
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(boldLabel(label));
    auto* nested = new CommandListView(std::move(list), scope);
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(12, 0, 0, 0);
    indent->addWidget(nested);
    column->addLayout(indent);
    auto* add = textButton(addText, QStringLiteral("add"));
    add->setObjectName(QStringLiteral("addAction"));
    add->setProperty("branch", label);
    QPointer<CommandListView> target(nested);
    connect(add, &QPushButton::clicked, this, [this, add, target] {
        QMenu* menu = commandKindMenu(this, false, [target](const QString& kind) {
            // `target` guards against the nested view being deleted while the menu is open.
            if (target) target->append(makeCommand(kind));
        });
        // The menu opens just below the add button.
        menu->popup(add->mapToGlobal(QPoint(0, add->height())));
    });
    column->addWidget(add);
    *view = nested;
    return section;
}

// Exactly one of the ELSE section and the "Thêm ELSE" button is shown. This is only called for IF
// bodies, where both widgets exist.
void CommandBlock::updateElse() {
    const bool hasElse = !command_->elseActions.empty();
    elseSection_->setVisible(hasElse);
    addElse_->setVisible(!hasElse);
}

// The target box, "=", and an expression editor on `servoTokens` for SET SERVO or
// `expressionTokens` for SET. The name providers are lambdas, so the editor reads the current
// sensors and variables each time it asks.
QWidget* CommandBlock::buildSet(bool servo) {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TargetBox(command_, scope_.editor));
    row->addWidget(boldLabel(QStringLiteral("=")));
    DieuKhienWidget* editor = scope_.editor;
    const BlockScope scope = scope_;
    auto* builder = new ExpressionBuilder(
        tokensOf(command_, servo ? &CommandModel::servoTokens : &CommandModel::expressionTokens),
        [editor] { return editor->sensors(); }, [scope] { return scope.variableNames(); });
    row->addWidget(builder, 1);
    // Only the servo form shows a degree unit after the expression.
    if (servo) row->addWidget(plainLabel(QStringLiteral("°")));
    return body;
}

QWidget* CommandBlock::buildDelay() {
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    // The input-method hint only suggests digits. The edit handler below is what keeps the text a
    // whole number.
    auto* field = new QLineEdit(QString::number(command_->delayMs));
    field->setObjectName(QStringLiteral("delayField"));
    field->setFixedWidth(80);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    const CommandPtr cmd = command_;
    connect(field, &QLineEdit::textEdited, field, [cmd, field](const QString& text) {
        // A valid whole number, negative ones included, is stored. The field is then reset to the
        // stored value. For example, typing "12a" leaves 12 and shows "12"; "007" stores 7 and
        // shows "7"; clearing the field restores the previous value.
        if (const std::optional<qint64> ms = parseWhole(text)) cmd->delayMs = *ms;
        const QString shown = QString::number(cmd->delayMs);
        if (field->text() != shown) field->setText(shown);  // an invalid character does not stay
    });
    row->addWidget(field);
    row->addWidget(plainLabel(QStringLiteral("ms")));
    row->addStretch(1);
    return body;
}

// The loop header has three rows. The initial value and the condition's right side see only the
// outer names. The condition's left side, the step and the DO branch also see this loop's
// variable.
QWidget* CommandBlock::buildFor() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    DieuKhienWidget* editor = scope_.editor;
    const CommandPtr cmd = command_;
    auto sensors = [editor] { return editor->sensors(); };
    const BlockScope outer = scope_;
    const BlockScope withLoop = scope_.inside(cmd);
    auto outerNames = [outer] { return outer.variableNames(); };
    auto loopNames = [withLoop] { return withLoop.variableNames(); };

    auto* first = new QHBoxLayout;
    first->addWidget(plainLabel(QStringLiteral("Biến")));
    auto* var = new QLineEdit(cmd->loopVar);
    var->setObjectName(QStringLiteral("loopVarField"));
    var->setFixedWidth(120);
    connect(var, &QLineEdit::textEdited, var, [cmd, var](const QString& text) {
        const QString name = text.trimmed();
        // A blank name falls back to "i", and surrounding spaces are dropped. The field is
        // rewritten when it differs, so " j" shows as "j".
        cmd->loopVar = name.isEmpty() ? QStringLiteral("i") : name;
        if (var->text() != cmd->loopVar) var->setText(cmd->loopVar);
    });
    first->addWidget(var);
    first->addWidget(boldLabel(QStringLiteral("=")));
    first->addWidget(
        new ExpressionBuilder(tokensOf(cmd, &CommandModel::initTokens), sensors, outerNames), 1);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->addWidget(plainLabel(QStringLiteral("Condition:")));
    second->addWidget(
        new ExpressionBuilder(tokensOf(cmd, &CommandModel::condLeftTokens), sensors, loopNames), 1);
    auto* comparator = new QComboBox;
    comparator->setObjectName(QStringLiteral("forComparator"));
    comparator->addItems({"<", ">", "==", "!=", "<=", ">="});
    // A comparator not in the list makes `findText` return -1, which leaves the box with no
    // selection.
    comparator->setCurrentIndex(comparator->findText(cmd->condComparator));
    connect(comparator, &QComboBox::activated, comparator, [cmd, comparator](int index) {
        const QString pick = comparator->itemText(index);
        // An empty pick falls back to "<".
        cmd->condComparator = pick.isEmpty() ? QStringLiteral("<") : pick;
    });
    second->addWidget(comparator);
    second->addWidget(
        new ExpressionBuilder(tokensOf(cmd, &CommandModel::condRightTokens), sensors, outerNames),
        1);
    column->addLayout(second);

    auto* third = new QHBoxLayout;
    third->addWidget(plainLabel(QStringLiteral("STEP (increment):")));
    third->addWidget(
        new ExpressionBuilder(tokensOf(cmd, &CommandModel::stepTokens), sensors, loopNames), 1);
    column->addLayout(third);

    column->addWidget(divider());
    column->addWidget(buildBranch(QStringLiteral("DO:"),
                                  std::shared_ptr<CommandList>(cmd, &cmd->thenActions), withLoop,
                                  QStringLiteral("Thêm hành động DO"), &thenView_));
    return body;
}

// ---- ConditionsView ----

ConditionsView::ConditionsView(CommandPtr command, BlockScope scope, QWidget* parent)
    : QWidget(parent), command_(std::move(command)), scope_(std::move(scope)) {
    // The rows live in a holder whose single child, `current_`, is replaced whole on each rebuild.
    // The add button sits below the holder and is never rebuilt.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* holder = new QWidget;
    rows_ = new QVBoxLayout(holder);
    rows_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder);
    auto* add = textButton(QStringLiteral("Thêm điều kiện"), QStringLiteral("add"));
    add->setObjectName(QStringLiteral("addCondition"));
    connect(add, &QPushButton::clicked, this, &ConditionsView::addCondition);
    column->addWidget(add);
    rebuild();
}

void ConditionsView::addCondition() {
    command_->conditions.push_back(program::makeCondition());
    // Once there are at least two conditions, each new gap gets an AND. For example, one condition
    // plus one more gives conditions [c1, c2] with joins [AND].
    if (command_->conditions.size() >= 2) command_->betweenOps.append(QStringLiteral("AND"));
    rebuild();
}

void ConditionsView::removeCondition(int index) {
    auto& conds = command_->conditions;
    // The last remaining condition cannot be deleted, and an index out of range is ignored.
    if (conds.size() < 2 || index < 0 || index >= int(conds.size())) return;
    conds.erase(conds.begin() + index);
    // Deleting a condition sets every joining word of the command back to AND.
    if (command_->betweenOps.size() >= qsizetype(conds.size())) {
        command_->betweenOps = QStringList();
        for (size_t i = 1; i < conds.size(); ++i) command_->betweenOps << QStringLiteral("AND");
    }
    rebuild();
}

// An index that already has a word is overwritten. Otherwise missing gaps are padded with AND
// first. For example, three conditions with no words and setJoin(1, "OR") give [AND, OR]. An index
// beyond the gaps is dropped.
void ConditionsView::setJoin(int index, const QString& word) {
    QStringList& ops = command_->betweenOps;
    if (index < ops.size()) {
        ops[index] = word;
        return;
    }
    const qsizetype gaps = qsizetype(command_->conditions.size()) - 1;
    while (ops.size() < gaps) ops << QStringLiteral("AND");
    if (index < ops.size()) ops[index] = word;
}

void ConditionsView::rebuild() {
    // The old rows are hidden and deleted later, because a delete button in them may be the sender
    // of this change.
    if (current_) {
        // Later: a bin of the old rows may be the sender of this change.
        current_->hide();
        rows_->removeWidget(current_);
        current_->deleteLater();
    }
    current_ = new QWidget;
    auto* column = new QVBoxLayout(current_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    DieuKhienWidget* editor = scope_.editor;
    const BlockScope scope = scope_;
    auto sensors = [editor] { return editor->sensors(); };
    auto names = [scope] { return scope.variableNames(); };
    const int count = int(command_->conditions.size());
    for (int i = 0; i < count; ++i) {
        const program::ConditionPtr cond = command_->conditions[size_t(i)];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("conditionRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // Each side of a condition edits its own token list through an aliasing pointer that keeps
        // the condition alive.
        line->addWidget(new ExpressionBuilder(std::shared_ptr<TokenList>(cond, &cond->leftTokens),
                                              sensors, names),
                        1);
        auto* comparator = new QComboBox;
        comparator->setObjectName(QStringLiteral("comparator"));
        comparator->addItems({">", "<", "==", "!=", ">=", "<="});
        comparator->setCurrentIndex(comparator->findText(cond->comparator));
        connect(comparator, &QComboBox::activated, comparator, [cond, comparator](int index) {
            const QString pick = comparator->itemText(index);
            // An empty pick leaves the stored comparator unchanged.
            if (!pick.isEmpty()) cond->comparator = pick;
        });
        line->addWidget(comparator);
        line->addWidget(new ExpressionBuilder(std::shared_ptr<TokenList>(cond, &cond->rightTokens),
                                              sensors, names),
                        1);
        auto* bin = controlButton(QStringLiteral("delete"), QColor(0xFFF44336),
                                  QStringLiteral("Xóa điều kiện"));
        bin->setObjectName(QStringLiteral("deleteCondition"));
        // Capturing the index is enough because every removal rebuilds the rows with fresh
        // indices.
        connect(bin, &QToolButton::clicked, this, [this, i] { removeCondition(i); });
        line->addWidget(bin);
        column->addWidget(row);
        if (i + 1 < count) {
            auto* join = new QComboBox;
            join->setObjectName(QStringLiteral("joinWord"));
            join->addItems({"AND", "OR"});
            // A missing join word shows as AND without being written to the command. It is stored
            // only when picked.
            const QString word =
                i < command_->betweenOps.size() ? command_->betweenOps[i] : QStringLiteral("AND");
            join->setCurrentIndex(join->findText(word));
            connect(join, &QComboBox::activated, this,
                    [this, i, join](int index) { setJoin(i, join->itemText(index)); });
            auto* joinRow = new QHBoxLayout;
            joinRow->addWidget(join);
            joinRow->addStretch(1);
            column->addLayout(joinRow);
        }
    }
    rows_->addWidget(current_);
}

// ---- TargetBox ----

TargetBox::TargetBox(CommandPtr command, DieuKhienWidget* editor, QWidget* parent)
    : QComboBox(parent), command_(std::move(command)), editor_(editor) {
    // Offers the editor's sensors, then its variable names, without repeats. A pick is stored as
    // the command's target, with "D3" for an empty pick. The list is refreshed whenever the editor
    // reports changed names.
    setObjectName(QStringLiteral("targetBox"));
    setMinimumWidth(90);
    refreshItems();
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString pick = itemText(index);
        command_->target = pick.isEmpty() ? QStringLiteral("D3") : pick;
    });
    connect(editor_, &DieuKhienWidget::namesChanged, this, &TargetBox::refreshItems);
}

void TargetBox::refreshItems() {
    const QStringList items = distinct(editor_->sensors() + editor_->variables()->keys());
    QStringList current;
    for (int i = 0; i < count(); ++i) current << itemText(i);
    // The rebuild and the selection below emit no signals from this box.
    const QSignalBlocker block(this);
    // An unchanged name list is not rebuilt, so the box is not cleared needlessly.
    if (current != items) {
        clear();
        addItems(items);
    }
    // The target shows when offered; otherwise the first name shows and the target stays.
    const int at = findText(command_->target);
    setCurrentIndex(at >= 0 ? at : 0);
}

}  // namespace dolab::ui
