// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/csvopendialog.h"

#include <qcorosignal.h>

#include <QFileDialog>
#include <QPointer>

#include "common/screen.h"

namespace dolab::ui {

// The dialog is opened window-modal with open() and awaited through its finished signal, so the
// event loop keeps running meanwhile.
QCoro::Task<QString> chooseCsvFile(QString folder, QString objectName) {
    auto* dialog = new QFileDialog(mainWindow(), QStringLiteral("Mở file CSV"), folder,
                                   QStringLiteral("CSV (*.csv)"));
    dialog->setObjectName(objectName);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    QString path;
    // guard is empty when the dialog was destroyed while waiting, for example with its parent, and
    // the path then stays empty. deleteLater is used because the coroutine resumes inside the
    // finished signal.
    if (guard) {
        if (guard->result() == QDialog::Accepted && !guard->selectedFiles().isEmpty())
            path = guard->selectedFiles().first();
        guard->deleteLater();
    }
    co_return path;
}

}  // namespace dolab::ui
