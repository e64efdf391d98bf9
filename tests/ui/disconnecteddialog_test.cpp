// SPDX-License-Identifier: GPL-3.0-or-later

#include "manager/disconnecteddialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "common/screen.h"

using namespace dolab::ui;

// The dialog shows the device name, closes with OK or with a click on the barrier, and needs a
// main window to be shown through showDisconnectedDialog().
class DisconnectedDialogTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheNameAndClosesWithOkOrATapOutside() {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        // Registering the main window allows showDisconnectedDialog() to succeed. After the
        // registration is cleared, it returns false.
        setMainWindow(&window);

        DisconnectedDialog dialog("V&A-SIM1", &window);
        dialog.open();
        QCOMPARE(dialog.titleLabel()->text(),
                 QStringLiteral("⚠️ Mất kết nối thiết bị"));
        QCOMPARE(dialog.messageLabel()->text(),
                 QStringLiteral("Thiết bị có ID:\nV&A-SIM1\nđã bị ngắt kết nối.\n\n"
                                "Các phép đo sẽ dừng lại."));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());

        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Point (5, 5) lies on the barrier around the card, not on the card, so the click closes
        // the dialog.
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, QPoint(5, 5));  // on the barrier
        QVERIFY(!dialog.isVisible());

        QVERIFY(showDisconnectedDialog("Temp-SIM1"));
        setMainWindow(nullptr);
        QVERIFY(!showDisconnectedDialog("Temp-SIM1"));
    }
};

QTEST_MAIN(DisconnectedDialogTest)
#include "disconnecteddialog_test.moc"
