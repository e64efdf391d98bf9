#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "common/messagedialog.h"
#include "common/modaldialog.h"
#include "common/overlayhost.h"
#include "common/snackbar.h"

using namespace dolab::ui;

class CommonTest : public QObject {
    Q_OBJECT
private slots:
    void snackBarShowsMessagesOneAfterTheOtherForTheirTime() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto* bar = new SnackBar(&window);
        SnackBar::install(bar);
        SnackBar::show("một", 50);
        SnackBar::show("hai", 50);
        QCOMPARE(bar->currentText(), QString("một"));
        QTRY_COMPARE_WITH_TIMEOUT(bar->currentText(), QString("hai"), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(bar->currentText(), QString(), 2000);
        QCOMPARE(bar->history(), (QStringList{"một", "hai"}));
        SnackBar::install(nullptr);
    }

    void overlayClosesOnATapOutsideItsPanelOnly() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto* panel = new QWidget;
        panel->setFixedSize(200, 100);
        QPointer<Overlay> overlay = Overlay::open(&window, panel);
        QCOMPARE(overlay->geometry(), window.rect());
        QCOMPARE(panel->geometry().center(), window.rect().center());
        QTest::mouseClick(overlay, Qt::LeftButton, {}, panel->geometry().center());
        QVERIFY(overlay && overlay->isVisible());  // inside the panel: stays
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!overlay);
    }

    void messageDialogClosesWithOk() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<ModalDialog> dialog =
            showMessageDialog("Thông báo", "Chưa có cảm biến nào được chọn!", &window);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>("MessageText")->text(),
                 QString("Chưa có cảm biến nào được chọn!"));
        dialog->findChild<QPushButton*>()->click();
        QTRY_VERIFY(!dialog);
    }
};

QTEST_MAIN(CommonTest)
#include "common_test.moc"
