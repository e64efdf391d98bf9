// SPDX-License-Identifier: GPL-3.0-or-later

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include "appinfo.h"
#include "common/modaldialog.h"
#include "common/screen.h"
#include "state/appstate.h"
#include "widget/dialog/config_diaglog.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Looks up a combo box by object name; only debug builds assert that it exists.
QComboBox* box(QWidget* dialog, const char* name) {
    auto* b = dialog->findChild<QComboBox*>(QString::fromLatin1(name));
    Q_ASSERT(b);
    return b;
}

// What a user's pick in the drop-down does: select the entry and report it as activated.
void choose(QComboBox* b, const QString& label) {
    const int index = b->findText(label);
    QVERIFY2(index >= 0, qPrintable(label));
    b->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which fires only on user interaction, so the
    // signal is emitted by hand.
    emit b->activated(index);
}

// isVisibleTo works without the dialog ever being shown, which these tests never do.
bool rowShown(QWidget* dialog, const char* control) {
    QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(control));
    return w && w->isVisibleTo(dialog);
}

}  // namespace

class ConfigDialogTest : public QObject {
    Q_OBJECT
private slots:
    // A fresh state for each test, so settings changed by one test do not reach the next.
    void init() { state_ = std::make_unique<AppState>(); }

    void frequencyIsShownInHertzAndStoredAsPeriod() {
        {
            ConfigDialogContent dialog(state_->settings);
            choose(box(&dialog, "tanSo"), QStringLiteral("1000 Hz"));
            // The stored value is 1000 divided by the rate shown: 1000 Hz stores 1 and 1 Hz stores
            // 1000.
            QCOMPARE(state_->settings.tanSoLayMau, 1);
            QCOMPARE(box(&dialog, "tanSo")->currentText(), QStringLiteral("1000 Hz"));
        }
        ConfigDialogContent reopened(state_->settings);
        QCOMPARE(box(&reopened, "tanSo")->currentText(), QStringLiteral("1000 Hz"));
        choose(box(&reopened, "tanSo"), QStringLiteral("1 Hz"));
        QCOMPARE(state_->settings.tanSoLayMau, 1000);
        choose(box(&reopened, "batDau"), QStringLiteral("Khi ấn bắt đầu"));
        QCOMPARE(state_->settings.cheDoBatDau, StartMode::OnStartPressed);
    }

    void valuesOutsideTheTablesShowNoSelection() {
        state_->settings.tanSoLayMau = 3;  // e.g. restored from a stored run: 333 Hz
        state_->settings.thoiGianDo = 3000;
        state_->settings.cheDoKetThuc = StopMode::AfterDuration;
        ConfigDialogContent dialog(state_->settings);
        // An index of -1 means no entry is selected.
        QCOMPARE(box(&dialog, "tanSo")->currentIndex(), -1);
        QCOMPARE(box(&dialog, "thoiGian")->currentIndex(), -1);
        QCOMPARE(state_->settings.tanSoLayMau, 3);  // showing it changes nothing
        choose(box(&dialog, "thoiGian"), QStringLiteral("1m"));
        // Choosing "1m" stores 60000, replacing the duration that had no entry.
        QCOMPARE(state_->settings.thoiGianDo, 60000);
    }

    void fourthRowFollowsTheStopMode() {
        state_->settings.cheDoKetThuc = StopMode::OnStopPressed;
        ConfigDialogContent dialog(state_->settings);
        // Stopping on the stop button shows neither the count row nor the duration row.
        QVERIFY(!rowShown(&dialog, "soMau"));
        QVERIFY(!rowShown(&dialog, "thoiGian"));

        choose(box(&dialog, "ketThuc"), QStringLiteral("Theo số mẫu"));
        QCOMPARE(state_->settings.cheDoKetThuc, StopMode::AfterCount);
        QVERIFY(rowShown(&dialog, "soMau"));
        QVERIFY(!rowShown(&dialog, "thoiGian"));
        // The count field has a fixed width of 90 pixels.
        QCOMPARE(dialog.findChild<QLineEdit*>("soMau")->width(), 90);

        choose(box(&dialog, "ketThuc"), QStringLiteral("Theo khoảng thời gian"));
        QCOMPARE(state_->settings.cheDoKetThuc, StopMode::AfterDuration);
        QVERIFY(!rowShown(&dialog, "soMau"));
        QVERIFY(rowShown(&dialog, "thoiGian"));

        choose(box(&dialog, "ketThuc"), QStringLiteral("Khi bấm stop"));
        QVERIFY(!rowShown(&dialog, "soMau"));
        QVERIFY(!rowShown(&dialog, "thoiGian"));
    }

    void sampleCountKeepsTheLastWholeNumber() {
        state_->settings.cheDoKetThuc = StopMode::AfterCount;
        state_->settings.soMauToiDa = 250;
        ConfigDialogContent dialog(state_->settings);
        auto* field = dialog.findChild<QLineEdit*>("soMau");
        QCOMPARE(field->text(), QStringLiteral("250"));

        field->clear();
        QCOMPARE(state_->settings.soMauToiDa, 250);  // empty text keeps the limit
        QTest::keyClicks(field, QStringLiteral("12"));
        QCOMPARE(state_->settings.soMauToiDa, 12);
        QTest::keyClicks(field, QStringLiteral("a"));
        // The letter is accepted into the text, but the limit keeps the last whole number.
        QCOMPARE(field->text(), QStringLiteral("12a"));
        QCOMPARE(state_->settings.soMauToiDa, 12);
        field->setText(QStringLiteral("1.5"));
        // "1.5" is not a whole number, so the limit stays 12.
        QCOMPARE(state_->settings.soMauToiDa, 12);
        field->clear();
        QCOMPARE(state_->settings.soMauToiDa, 12);
        field->setText(QStringLiteral("-4"));  // accepted: the next run stops at its first payload
        QCOMPARE(state_->settings.soMauToiDa, -4);

        // A decimal comma keeps the last whole number; leaving the field (Enter, or the focus
        // moving away) shows the limit in force instead of the text that was not taken.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("12,5"));
        QCOMPARE(state_->settings.soMauToiDa, 12);
        QTest::keyClick(field, Qt::Key_Return);
        // Return replaces the text "12,5" with the limit in force.
        QCOMPARE(field->text(), QStringLiteral("12"));
        QTest::keyClicks(field, QStringLiteral(",75"));
        QCOMPARE(state_->settings.soMauToiDa, 12);
        // The event is sent by hand because the dialog is never shown and so never loses real
        // focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
        QCOMPARE(field->text(), QStringLiteral("12"));
        field->setText(QStringLiteral("-4"));

        // Switching rows keeps what was typed; reopening starts from the stored limit.
        choose(box(&dialog, "ketThuc"), QStringLiteral("Khi bấm stop"));
        choose(box(&dialog, "ketThuc"), QStringLiteral("Theo số mẫu"));
        // Hiding and showing the row again leaves the typed text as it was.
        QCOMPARE(field->text(), QStringLiteral("-4"));
        state_->settings.soMauToiDa = 30;
        // A new dialog reads the stored 30, not any text typed in an earlier one.
        ConfigDialogContent reopened(state_->settings);
        QCOMPARE(reopened.findChild<QLineEdit*>("soMau")->text(), QStringLiteral("30"));
    }

    void sizedFromTheScreen() {
        const QSize screen = screenSize();
        ConfigDialogContent dialog(state_->settings);
        // Both sides are fractions of the screen, truncated by int(): 35% of the width and 60% of
        // the height.
        QCOMPARE(dialog.width(), int(screen.width() * 0.35));
        QCOMPARE(dialog.height(), int(screen.height() * 0.60));
    }

    void aboutLineShowsTheBuild() {
        ConfigDialogContent dialog(state_->settings);
        auto* about = dialog.findChild<QLabel*>(QStringLiteral("gioiThieu"));
        QVERIFY(about);
        QVERIFY(about->isVisibleTo(&dialog));
        // The line is built from appinfo's version and commit, the same source the dialog reads.
        QCOMPARE(about->text(),
                 QStringLiteral("Giới thiệu: DoLab %1 (bản dựng %2), giấy phép GPL-3.0 trở lên")
                     .arg(appinfo::version(), appinfo::commit()));
        // The version may not be empty, so the line always names one.
        QVERIFY(!appinfo::version().isEmpty());
    }

private:
    std::unique_ptr<AppState> state_;
};

// With DOLAB_SHOW_DIALOG set, shows the dialog over a maximised window and waits (screenshots).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // With the variable set, no tests run: the dialog is shown for viewing until the application
    // quits.
    if (qEnvironmentVariableIsSet("DOLAB_SHOW_DIALOG")) {
        QMainWindow window;
        window.setStyleSheet(QStringLiteral("QMainWindow { background: #eef3f8; }"));
        setMainWindow(&window);
        window.showMaximized();
        (void)QTest::qWaitForWindowExposed(&window);
        QTest::qWait(300);
        // Static so the settings the dialog edits outlive app.exec().
        static RunSettings settings;
        // Stopping after a count makes the count row visible in the view.
        settings.cheDoKetThuc = StopMode::AfterCount;
        auto* dialog = new ModalDialog(new ConfigDialogContent(settings), &window);
        dialog->open();
        return app.exec();
    }
    ConfigDialogTest test;
    // Otherwise the tests run, taking QTest's command-line options from argv.
    return QTest::qExec(&test, argc, argv);
}

#include "config_dialog_test.moc"
