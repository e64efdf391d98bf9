// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/messagedialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/modaldialog.h"
#include "ultis/listcambien.h"

namespace dolab::ui {

ModalDialog* showMessageDialog(const QString& title, const QString& text, QWidget* parent) {
    // The content is created without a parent; the ModalDialog constructor puts it in the panel's
    // layout, which re-parents it, so it is deleted along with the dialog.
    auto* content = new QWidget;
    content->setMinimumWidth(320);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    auto* titleLabel = new QLabel(title, content);
    titleLabel->setObjectName(QStringLiteral("MessageTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    auto* textLabel = new QLabel(text, content);
    textLabel->setObjectName(QStringLiteral("MessageText"));
    textLabel->setWordWrap(true);
    textLabel->setStyleSheet(QStringLiteral("font-size: 15px;"));
    auto* ok = new QPushButton(QStringLiteral("OK"), content);
    ok->setFlat(true);
    ok->setCursor(Qt::PointingHandCursor);
    // QColor::name() without a format gives "#RRGGBB", so any alpha in the palette colour is
    // dropped from the button's text colour.
    ok->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 15px; font-weight: 600;"
                                     " padding: 6px 14px; border: none; }")
                          .arg(argb(bangMau::xanhdam).name()));
    // The stretch before the button pushes OK to the right edge of the row.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addWidget(titleLabel);
    column->addWidget(textLabel);
    column->addLayout(buttons);

    auto* dialog = new ModalDialog(content, parent);
    // The barrier stays dismissible by default, so a tap outside the panel rejects the dialog,
    // just as OK accepts it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A caller listening to `finished` gets 1 (Accepted) for OK and 0 (Rejected) for a tap on the
    // barrier.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Returns at once; the dialog is a child of the window, shown over it rather than in an event
    // loop of its own.
    dialog->open();
    return dialog;
}

ModalDialog* showChoiceDialog(const QString& text, const QString& rejectText,
                              const QString& acceptText, bool dismissible, QWidget* parent) {
    auto* content = new QWidget;
    content->setMinimumWidth(360);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    auto* textLabel = new QLabel(text, content);
    textLabel->setObjectName(QStringLiteral("MessageText"));
    textLabel->setWordWrap(true);
    textLabel->setStyleSheet(QStringLiteral("font-size: 17px;"));
    column->addWidget(textLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The style is built once and shared by both buttons.
    const QString style = QStringLiteral(
                              "QPushButton { color: %1; font-size: 15px; font-weight: 600;"
                              " padding: 6px 14px; border: none; }")
                              .arg(argb(bangMau::xanhdam).name());
    auto* reject = new QPushButton(rejectText, content);
    auto* accept = new QPushButton(acceptText, content);
    // Reject is added before accept, so after the stretch the accepting button sits rightmost.
    for (QPushButton* b : {reject, accept}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(style);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    auto* dialog = new ModalDialog(content, parent);
    // With `dismissible` false, a tap on the barrier is still taken by the dialog but closes
    // nothing, so only a button ends it.
    dialog->setBarrierDismissible(dismissible);
    QObject::connect(reject, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    return dialog;
}

}  // namespace dolab::ui
