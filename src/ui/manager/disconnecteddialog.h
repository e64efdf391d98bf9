// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include "common/modaldialog.h"

class QLabel;
class QPushButton;

namespace dolab::ui {

/// The warning shown when a device drops its connection: its name, that the measurements stop,
/// and one "OK" button. A tap outside the panel also closes it.
class DisconnectedDialog : public ModalDialog {
    Q_OBJECT
public:
    explicit DisconnectedDialog(const QString& displayName, QWidget* parent = nullptr);

    static QString title();
    static QString message(const QString& displayName);

    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* okButton() const { return ok_; }

private:
    QLabel* title_;
    QLabel* message_;
    QPushButton* ok_;
};

/// Opens the warning over the main window without waiting for it (it deletes itself when
/// closed). Returns false when there is no main window to show it in.
bool showDisconnectedDialog(const QString& displayName);

}  // namespace dolab::ui
