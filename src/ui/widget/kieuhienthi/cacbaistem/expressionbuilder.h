// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/modaldialog.h"
#include "program/commandmodel.h"

class QLabel;
class QMenu;
class QToolButton;

namespace dolab::ui {

/// Builds an expression of a block program by picking tokens, never by typing a formula: the
/// tokens in a grey box, a green plus for operands (sensors, variables, 0, 1, a typed number), a
/// blue calculator for operators and a red button that clears. It edits the command's (or
/// condition's) own token list, so every pick is a change of the program.
///
/// The picking rules keep expressions well formed from the left: an operand after an operand
/// brings a "+" with it, and an operator is refused at the start and after "+" or "-".
class ExpressionBuilder : public QWidget {
    Q_OBJECT
public:
    using NamesFn = std::function<QStringList()>;

    /// `sensorNames` and `variableNames` are asked each time the operand menu opens.
    ExpressionBuilder(std::shared_ptr<program::TokenList> tokens, NamesFn sensorNames,
                      NamesFn variableNames, QWidget* parent = nullptr);

    /// Anything but "+", "-", "*", "/", "%", "abs", "(" and ")".
    static bool isOperand(const QString& token);
    void addOperand(const QString& operand);
    void addOperator(const QString& op);
    void clearTokens();

    /// The text shown: the tokens joined by spaces, "0" when there are none.
    QString shownText() const;
    /// The menus and the number dialog while open (tests).
    QMenu* operandMenu() const { return operandMenu_; }
    QMenu* operatorMenu() const { return operatorMenu_; }
    ModalDialog* numberDialog() const { return numberDialog_; }

    void openOperandMenu();
    void openOperatorMenu();
    void openNumberDialog();

signals:
    /// The tokens changed through this builder.
    void edited();

private:
    void refresh();

    std::shared_ptr<program::TokenList> tokens_;
    NamesFn sensorNames_;
    NamesFn variableNames_;
    QLabel* box_;
    QToolButton* plus_;
    QToolButton* calc_;
    QPointer<QMenu> operandMenu_;
    QPointer<QMenu> operatorMenu_;
    QPointer<ModalDialog> numberDialog_;
};

}  // namespace dolab::ui
