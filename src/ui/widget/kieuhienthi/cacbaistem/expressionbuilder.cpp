// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/expressionbuilder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/flowlayout.h"
#include "common/icons.h"
#include "common/modaldialog.h"
#include "util/numberformat.h"

namespace dolab::ui {
namespace {

// isOperand treats any token outside this list as an operand, so numbers, sensor names and
// variable names all count as operands. Note that ")" counts as an operator.
const QStringList& operators() {
    static const QStringList ops = {"+", "-", "*", "/", "%", "abs", "(", ")"};
    return ops;
}

// An auto-raised tool button with a 22-pixel icon tinted in `color`. The builder uses it for
// add-operand, add-operator and clear.
QToolButton* roundButton(const QString& iconName, const QColor& color, const QString& name,
                         const QString& tip) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setIcon(icon(iconName, color, 22));
    b->setIconSize(QSize(22, 22));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// tokens_ is shared with the command or condition that owns it, so every edit here changes the
// program in place.
ExpressionBuilder::ExpressionBuilder(std::shared_ptr<program::TokenList> tokens,
                                     NamesFn sensorNames, NamesFn variableNames, QWidget* parent)
    : QWidget(parent),
      tokens_(std::move(tokens)),
      sensorNames_(std::move(sensorNames)),
      variableNames_(std::move(variableNames)),
      box_(new QLabel) {
    box_->setObjectName(QStringLiteral("ExpressionText"));
    box_->setWordWrap(true);
    box_->setStyleSheet(
        QStringLiteral("#ExpressionText { border: 1px solid #bdbdbd; border-radius: 6px;"
                       " padding: 4px 8px; background: white; font-size: 14px; }"));
    plus_ = roundButton(QStringLiteral("add_circle"), QColor(0xFF4CAF50),
                        QStringLiteral("addOperand"), QStringLiteral("Thêm toán hạng"));
    calc_ = roundButton(QStringLiteral("calculate"), QColor(0xFF2196F3),
                        QStringLiteral("addOperator"), QStringLiteral("Thêm toán tử"));
    auto* clear = roundButton(QStringLiteral("clear"), QColor(0xFFF44336),
                              QStringLiteral("clearTokens"), QStringLiteral("Xóa biểu thức"));
    connect(plus_, &QToolButton::clicked, this, &ExpressionBuilder::openOperandMenu);
    connect(calc_, &QToolButton::clicked, this, &ExpressionBuilder::openOperatorMenu);
    connect(clear, &QToolButton::clicked, this, &ExpressionBuilder::clearTokens);

    // The FlowLayout wraps the box and the three buttons onto further lines when the widget is
    // narrow.
    auto* row = new FlowLayout(this, 2, 2);
    row->addWidget(box_);
    row->addWidget(plus_);
    row->addWidget(calc_);
    row->addWidget(clear);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    refresh();
}

bool ExpressionBuilder::isOperand(const QString& token) { return !operators().contains(token); }

void ExpressionBuilder::addOperand(const QString& operand) {
    // An operand after an operand gets a "+" first. For example, [temp] plus "5" becomes [temp, +,
    // 5]. After ")" no "+" is added, since ")" is not an operand.
    if (!tokens_->isEmpty() && isOperand(tokens_->last())) tokens_->append(QStringLiteral("+"));
    tokens_->append(operand);
    refresh();
    emit edited();
}

void ExpressionBuilder::addOperator(const QString& op) {
    // The operator is refused on an empty list and right after "+" or "-". For example, [a, +]
    // plus "*" stays [a, +]. A refusal emits no edited().
    if (tokens_->isEmpty() || tokens_->last() == QLatin1String("+") ||
        tokens_->last() == QLatin1String("-"))
        return;
    tokens_->append(op);
    refresh();
    emit edited();
}

// edited() is emitted even when the list was already empty.
void ExpressionBuilder::clearTokens() {
    tokens_->clear();
    refresh();
    emit edited();
}

QString ExpressionBuilder::shownText() const {
    return tokens_->isEmpty() ? QStringLiteral("0") : tokens_->joined();
}

void ExpressionBuilder::refresh() {
    box_->setText(shownText());
    // The label's text length changes its size hint, so the flow layout must place it again.
    updateGeometry();
}

void ExpressionBuilder::openOperandMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("operandMenu"));
    // `seen` removes duplicates across sensors and variables: a variable with a sensor's name is
    // listed once. Each action's value is its label.
    QStringList seen;
    auto add = [&](const QString& label, const QString& value) {
        menu->addAction(label)->setData(value);
    };
    // A name function that is not set counts as giving no names.
    for (const QString& name : sensorNames_ ? sensorNames_() : QStringList()) {
        if (!seen.contains(name)) add(name, name), seen << name;
    }
    for (const QString& name : variableNames_ ? variableNames_() : QStringList()) {
        if (!seen.contains(name)) add(name, name), seen << name;
    }
    add(QStringLiteral("0"), QStringLiteral("0"));
    add(QStringLiteral("1"), QStringLiteral("1"));
    // "INPUT_NUMBER" is a marker value: picking this item opens the number dialog instead of
    // adding a token.
    add(QStringLiteral("Nhập số..."), QStringLiteral("INPUT_NUMBER"));
    connect(menu, &QMenu::triggered, this, [this](QAction* action) {
        const QString value = action->data().toString();
        if (value == QLatin1String("INPUT_NUMBER")) {
            openNumberDialog();
        } else {
            addOperand(value);
        }
    });
    // The QPointer becomes null once the menu, which deletes itself on close, is gone.
    operandMenu_ = menu;
    menu->popup(plus_->mapToGlobal(QPoint(0, plus_->height())));
}

void ExpressionBuilder::openOperatorMenu() {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("operatorMenu"));
    // Every operator is offered every time; addOperator is what refuses the ones not allowed at
    // this position.
    for (const QString& op : operators()) menu->addAction(op)->setData(op);
    connect(menu, &QMenu::triggered, this,
            [this](QAction* action) { addOperator(action->data().toString()); });
    operatorMenu_ = menu;
    menu->popup(calc_->mapToGlobal(QPoint(0, calc_->height())));
}

void ExpressionBuilder::openNumberDialog() {
    auto* content = new QWidget;
    content->setMinimumWidth(300);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Nhập số"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("numberField"));
    field->setPlaceholderText(QStringLiteral("Ví dụ: 10"));
    // This is only an input hint for the keyboard; the number is checked in `accept`.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setStyleSheet(QStringLiteral("QLineEdit { font-size: 15px; padding: 6px; }"));
    auto* cancel = new QPushButton(QStringLiteral("Hủy"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    for (QPushButton* b : {cancel, ok}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            QStringLiteral("QPushButton { color: #2460A8; font-size: 15px;"
                           " font-weight: 600; padding: 6px 14px; border: none; }"));
    }
    ok->setObjectName(QStringLiteral("numberOk"));
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("numberError"));
    error->setStyleSheet(QStringLiteral("color: #EF3232; font-size: 13px;"));
    error->setWordWrap(true);
    // The error label stays hidden until a text is refused.
    error->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addWidget(title);
    column->addWidget(field);
    column->addWidget(error);
    column->addLayout(buttons);

    auto* dialog = new ModalDialog(content, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("numberDialog"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // An empty field closes the dialog without adding anything.
    auto accept = [this, field, error, dialog] {
        const QString text = field->text().trimmed();
        if (!text.isEmpty()) {
            // "20,5" is twenty and a half; any other comma would be split away by the evaluator
            // and leave another number, so it is refused here and the dialog stays open.
            const std::optional<QString> number = withDecimalPoint(text);
            if (!number) {
                error->setText(QStringLiteral("Không phải một số: ") + text);
                error->show();
                return;
            }
            // The operand is the normalized number from withDecimalPoint, not the raw text that
            // was typed.
            addOperand(*number);
        }
        dialog->accept();
    };
    connect(ok, &QPushButton::clicked, dialog, accept);
    connect(field, &QLineEdit::returnPressed, dialog, accept);  // Enter presses OK
    numberDialog_ = dialog;
    dialog->open();
    // Focus is given after open() so typing goes straight into the field.
    field->setFocus();
}

}  // namespace dolab::ui
