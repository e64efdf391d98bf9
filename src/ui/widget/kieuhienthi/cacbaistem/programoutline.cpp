// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/programoutline.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/modaldialog.h"
#include "common/screen.h"
#include "widget/kieuhienthi/cacbaistem/commandblock.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

namespace dolab::ui {

using program::CommandModel;
using program::CommandPtr;
using program::CommandType;
using program::TokenList;

namespace {

// The text is HTML-escaped, but the colour is inserted as given.
QString span(const QString& text, const QString& color, bool bold = false) {
    return QStringLiteral("<span style=\"color:%1;%2\">%3</span>")
        .arg(color, bold ? QStringLiteral("font-weight:bold;") : QString(), text.toHtmlEscaped());
}

// This accepts forms such as "12", "-3.5", "5.", ".5" and "1e-3", plus the three literal words.
// "e5", "." and "1.2.3" do not match.
bool isNumber(const QString& token) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(token).hasMatch() || token == QLatin1String("NaN") ||
           token == QLatin1String("Infinity") || token == QLatin1String("-Infinity");
}

// Walks a command list depth-first and appends one line per command. Child lists follow their
// command one level deeper, under THEN:, ELSE: or DO: labels.
class OutlineBuilder {
public:
    // The editor's sensor names and variable keys are copied once, when the builder is made.
    explicit OutlineBuilder(const DieuKhienWidget& editor)
        : sensors_(editor.sensors()), variables_(editor.variables()->keys()) {}

    void add(const program::CommandList& list, int level) {
        for (const CommandPtr& c : list) addCommand(*c, level);
    }
    QList<OutlineLine> lines;

private:
    // Colour precedence is variable or loop variable first, then sensor, then number, otherwise
    // black. Each token gets a trailing space.
    QString tokens(const TokenList& list) const {
        QString out;
        for (const QString& t : list.tokens()) {
            QString color;
            if (variables_.contains(t) || loopVars_.contains(t)) {
                color = QStringLiteral("#3F51B5");  // indigo
            } else if (sensors_.contains(t)) {
                color = QStringLiteral("#4CAF50");  // green
            } else if (isNumber(t)) {
                color = QStringLiteral("#F44336");  // red
            } else {
                color = QStringLiteral("#000000");
            }
            out += span(t + QLatin1Char(' '), color);
        }
        return out;
    }

    // The label lines are bold black.
    void label(const QString& text, int level) {
        lines.append({level, span(text, QStringLiteral("#000000"), true)});
    }

    void addCommand(const CommandModel& c, int level) {
        // Each line starts with the command's title in its block colour, followed by the
        // type-specific detail.
        QString html =
            span(commandTitle(c.type), commandColor(c.type).name(), true) + QStringLiteral(" ");
        const QString plain = QStringLiteral("#000000");
        switch (c.type) {
            case CommandType::setCmd:
                html += span(c.target, QStringLiteral("#FF5722")) + span(" = ", plain) +
                        tokens(c.expressionTokens);
                break;
            case CommandType::setServoCmd:
                html += span(c.target, QStringLiteral("#009688")) + span(" = ", plain) +
                        tokens(c.servoTokens) + span(QStringLiteral("°"), plain);
                break;
            case CommandType::delayCmd:
                html += span(QString::number(c.delayMs) + QStringLiteral("ms"),
                             QStringLiteral("#9C27B0"));
                break;
            case CommandType::ifCmd:
            case CommandType::whileCmd: {
                QString text;
                // Conditions are joined by the operator before each one, and AND is used where
                // betweenOps runs short: three conditions with betweenOps {"OR"} read "a OR b AND
                // c".
                for (size_t i = 0; i < c.conditions.size(); ++i) {
                    if (i > 0) {
                        const qsizetype gap = qsizetype(i) - 1;
                        const QString word =
                            gap < c.betweenOps.size() ? c.betweenOps[gap] : QStringLiteral("AND");
                        text += QLatin1Char(' ') + word + QLatin1Char(' ');
                    }
                    text += c.conditions[i]->summary();
                }
                html += span(text, plain);
                break;
            }
            case CommandType::forCmd:
                // The loop variable is pushed only while the header is coloured, so its name in
                // the init, condition and step shows indigo.
                loopVars_.append(c.loopVar);
                html += span(c.loopVar + QStringLiteral(" = "), plain) + tokens(c.initTokens) +
                        span(QStringLiteral("; "), plain) + tokens(c.condLeftTokens) +
                        span(QLatin1Char(' ') + c.condComparator + QLatin1Char(' '), plain) +
                        tokens(c.condRightTokens) + span(QStringLiteral("; "), plain) +
                        span(c.loopVar + QStringLiteral(" += "), plain) + tokens(c.stepTokens);
                loopVars_.removeLast();
                break;
            case CommandType::breakCmd:
                html +=
                    span(QStringLiteral("(Thoát vòng lặp hiện tại)"), QStringLiteral("#F44336"));
                break;
        }
        lines.append({level, html});

        // THEN and ELSE appear only when they have actions. An if with neither produces just its
        // own line.
        if (c.type == CommandType::ifCmd) {
            if (!c.thenActions.empty()) {
                label(QStringLiteral("THEN:"), level + 1);
                add(c.thenActions, level + 1);
            }
            if (!c.elseActions.empty()) {
                label(QStringLiteral("ELSE:"), level + 1);
                add(c.elseActions, level + 1);
            }
        } else if ((c.type == CommandType::whileCmd || c.type == CommandType::forCmd) &&
                   !c.thenActions.empty()) {
            // A for loop pushes its variable again for the body so that nested uses show indigo.
            // The pop afterwards keeps an outer loop's variable intact.
            if (c.type == CommandType::forCmd) loopVars_.append(c.loopVar);
            label(QStringLiteral("DO:"), level + 1);
            add(c.thenActions, level + 1);
            if (c.type == CommandType::forCmd) loopVars_.removeLast();
        }
    }

    QStringList sensors_;
    QStringList variables_;
    QStringList loopVars_;
};

}  // namespace

QList<OutlineLine> buildOutline(const program::CommandList& commands,
                                const DieuKhienWidget& editor) {
    OutlineBuilder builder(editor);
    // The top-level commands sit at level 0.
    builder.add(commands, 0);
    return builder.lines;
}

ModalDialog* showOutlineDialog(DieuKhienWidget* editor) {
    auto* content = new QWidget;
    const QSize screen = screenSize();
    // The minimum size is at most 640×480 and shrinks to 80% of the screen width and 70% of its
    // height on small screens.
    content->setMinimumSize(qMin(640, int(screen.width() * 0.8)),
                            qMin(480, int(screen.height() * 0.7)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Tổng quan lệnh (Outline)"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    column->addWidget(title);

    auto* lines = new QWidget;
    lines->setObjectName(QStringLiteral("outlineLines"));
    auto* lineColumn = new QVBoxLayout(lines);
    lineColumn->setContentsMargins(0, 0, 0, 0);
    lineColumn->setSpacing(4);
    for (const OutlineLine& line : buildOutline(editor->commands(), *editor)) {
        // Spaces as written: each token is followed by one, and the separators bring their own.
        auto* label = new QLabel(QStringLiteral("<span style=\"white-space:pre-wrap\">") +
                                 line.html + QStringLiteral("</span>"));
        label->setObjectName(QStringLiteral("outlineLine"));
        label->setTextFormat(Qt::RichText);
        // Each level indents by 12 px, so a level-2 line sits 24 px in.
        label->setStyleSheet(
            QStringLiteral("font-size: 14px; margin-left: %1px;").arg(12 * line.level));
        lineColumn->addWidget(label);
    }
    lineColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(lines);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);

    auto* close = new QPushButton(QStringLiteral("Đóng"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(
        QStringLiteral("QPushButton { color: #2460A8; font-size: 15px;"
                       " font-weight: 600; padding: 6px 14px; border: none; }"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);

    // The dialog is parented to the editor and deletes itself when closed. open() returns at once,
    // so the returned pointer is valid only until the dialog is closed.
    auto* dialog = new ModalDialog(content, editor);
    dialog->setObjectName(QStringLiteral("outlineDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}

}  // namespace dolab::ui
