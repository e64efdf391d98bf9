// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/disconnecteddialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/screen.h"

namespace dolab::ui {
namespace {

// Fills the dialog's bare content widget. The labels and the button are handed back through the
// reference parameters so the dialog can keep them.
void buildContent(QWidget* content, QLabel*& title, QLabel*& message, QPushButton*& ok,
                  const QString& displayName) {
    // The minimum width gives the wrapped message a fixed column to break into.
    content->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 20, 16, 8);
    layout->setSpacing(16);

    title = new QLabel(DisconnectedDialog::title(), content);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    message = new QLabel(DisconnectedDialog::message(displayName), content);
    // Word wrap lets a long device name break across lines instead of widening the panel.
    message->setWordWrap(true);
    QFont messageFont = message->font();
    messageFont.setPixelSize(15);
    message->setFont(messageFont);
    layout->addWidget(message);

    ok = new QPushButton(QStringLiteral("OK"), content);
    ok->setFlat(true);
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(QStringLiteral("QPushButton { color: #1FB6FC; font-weight: bold; "
                                     "padding: 8px 16px; border: none; }"));
    auto* buttons = new QHBoxLayout;
    // The stretch pushes the OK button to the right edge.
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

}  // namespace

DisconnectedDialog::DisconnectedDialog(const QString& displayName, QWidget* parent)
    : ModalDialog(new QWidget, parent) {
    // The content widget handed to ModalDialog is filled here, reached back through content().
    buildContent(content(), title_, message_, ok_, displayName);
    // OK accepts the dialog; there is no other button.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

QString DisconnectedDialog::title() { return QStringLiteral("⚠️ Mất kết nối thiết bị"); }

QString DisconnectedDialog::message(const QString& displayName) {
    // The device name sits on its own line between the fixed texts.
    return QStringLiteral("Thiết bị có ID:\n") + displayName +
           QStringLiteral("\nđã bị ngắt kết nối.\n\nCác phép đo sẽ dừng lại.");
}

bool showDisconnectedDialog(const QString& displayName) {
    QWidget* window = mainWindow();
    // Without a main window nothing is created and the caller learns it from the false result.
    if (!window) return false;
    auto* dialog = new DisconnectedDialog(displayName, window);
    // Delete-on-close together with the non-blocking open() lets this return at once while the
    // dialog frees itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return true;
}

}  // namespace dolab::ui
