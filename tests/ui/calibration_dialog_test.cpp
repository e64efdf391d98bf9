// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/calibration_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include "common/modaldialog.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "state/appstate.h"
#include "support/fakebleclient.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "widget/kieuhienthi/bocucbase.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Connects a device the way the Bluetooth dialog does: one channel per quantity it measures.
void connectDevice(ChannelRegistry& registry, const QString& id, const QString& name) {
    // The device name is reduced to a key; a key with a catalogue mapping yields one channel per
    // listed position, so "V&A-02" becomes two channels of one device, while any other key needs
    // exactly one catalogue entry.
    const BleDevice device{id, name};
    QList<SodoCambien> channels;
    const QString key = deviceNameKey(name);
    if (const auto mapping = cambienMapping(key)) {
        for (int pos : *mapping) channels << SodoCambien::fromCatalogue(device, cambiens()[pos]);
    } else {
        const Cambien* entry = findCambien(key);
        // Only checked in debug builds; an unknown name there stops the run instead of registering
        // a device without channels.
        Q_ASSERT(entry);
        channels << SodoCambien::fromCatalogue(device, *entry);
    }
    // All channels of the device are registered in one call, the way the Bluetooth dialog hands
    // them over.
    registry.addChannels(channels);
}

// The client holds a link to every device of the channel list, as after the connection dialog.
void linkUpChannelDevices(const ChannelRegistry& registry, test::FakeBleClient& client) {
    // Links are made per distinct device, so a device with two channels is linked once and gets
    // one write per calibration.
    for (const BleDevice& d : registry.distinctDevices()) client.linkUp({d.deviceId});
}

// Searches all descendants and returns the first push button whose text matches exactly, or
// nullptr when none does.
QPushButton* button(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Types into the line edit found by object name and clicks the button found by its text. A failing
// QVERIFY here returns from this helper only; the failure is recorded and the calling test goes
// on.
void send(CalibrationDialog& dialog, const char* field, const QString& buttonText,
          const QString& text) {
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(field));
    QVERIFY(edit);
    edit->setText(text);
    QPushButton* b = button(&dialog, buttonText);
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Lets the held writes finish; the waiting coroutines resume from the event loop.
void release(test::FakeBleClient& client) {
    // Each call advances the held writes by one step: in the closing test one release finishes A's
    // write and starts B's.
    client.releaseWrites();
    QCoreApplication::processEvents();
}

// Turns spaced hex text into the raw bytes a device write is compared against.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

}  // namespace

// Every slot gets a fresh AppState, host window and snack bar from init, so channels and messages
// never carry over between tests.
class CalibrationDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        state_ = std::make_unique<AppState>();
        host_ = std::make_unique<QWidget>();
        host_->resize(800, 600);
        // The host is made the main window so dialogs opened in the tests cover it, and the snack
        // bar installed on it collects what the dialog reports.
        setMainWindow(host_.get());
        bar_ = new SnackBar(host_.get());
        SnackBar::install(bar_);
    }
    void cleanup() {
        // The bar is a child of host_ and goes with it on reset, so it is uninstalled first.
        SnackBar::install(nullptr);
        setMainWindow(nullptr);
        host_.reset();
    }

    void onePointWritesEveryChosenDeviceInTurn() {
        connectDevice(state_->channels, "T1", "Temp-01");
        connectDevice(state_->channels, "VA", "V&A-02");  // two channels, one device
        test::FakeBleClient client;
        linkUpChannelDevices(state_->channels, client);
        CalibrationDialog dialog(client, state_->channels);
        // Three channels but two devices: the channels of V&A-02 share one device, and the dialog
        // lists devices, not channels.
        QCOMPARE(dialog.devices().size(), 2);
        // Every device is chosen when the dialog opens.
        QCOMPARE(dialog.selectorText(), QStringLiteral("Tất cả cảm biến"));

        send(dialog, "ref", "Hiệu chỉnh", "25");
        // Writes follow the order in which the devices were connected, one per device.
        QCOMPARE(client.calls, QStringList({"write:T1", "write:VA"}));
        QCOMPARE(client.writes[0].value, hex("05 01 00 00 C8 41 03"));
        // Each write goes to the first service and the first characteristic of their lists.
        QCOMPARE(client.writes[0].service, serviceUuid().at(0));
        QCOMPARE(client.writes[0].characteristic, characteristicUuid().at(0));
        QCOMPARE(client.writes[1].value, hex("05 01 00 00 C8 41 03"));  // one value: one field
        QCOMPARE(messages(), QStringList({"Hiệu chỉnh tại điểm 25.0 thành công cho Temp-01",
                                          "Hiệu chỉnh tại điểm 25.0 thành công cho V&A-02"}));

        // Two values: the combined device takes both, the other the first only.
        client.writes.clear();
        send(dialog, "ref", "Hiệu chỉnh", "5, 1");
        QCOMPARE(client.writesTo("T1"), QList<QByteArray>{hex("05 01 00 00 A0 40 03")});
        QCOMPARE(client.writesTo("VA"), QList<QByteArray>{hex("05 01 00 00 A0 40 00 00 80 3F 03")});
        QCOMPARE(messages().last(),
                 QStringLiteral("Hiệu chỉnh tại điểm 5.0,1.0 thành công cho V&A-02"));
        // The input stays in the field after sending, so the same values can be sent again.
        QCOMPARE(dialog.findChild<QLineEdit*>("ref")->text(), QStringLiteral("5, 1"));  // kept

        // A decimal comma: one and a half for the device that takes one value, the two values
        // 1 and 5 for the combined device.
        client.writes.clear();
        send(dialog, "ref", "Hiệu chỉnh", "1,5");
        QCOMPARE(client.writesTo("T1"), QList<QByteArray>{hex("05 01 00 00 C0 3F 03")});
        QCOMPARE(client.writesTo("VA"), QList<QByteArray>{hex("05 01 00 00 80 3F 00 00 A0 40 03")});
        // Values are echoed with one decimal each, joined by a comma with no space.
        QCOMPARE(messages().mid(messages().size() - 2),
                 QStringList({"Hiệu chỉnh tại điểm 1.5 thành công cho Temp-01",
                              "Hiệu chỉnh tại điểm 1.0,5.0 thành công cho V&A-02"}));

        // Three values read for the combined device but are no number for the other: nothing
        // is sent to either.
        client.writes.clear();
        send(dialog, "ref", "Hiệu chỉnh", "1,2,3");
        QVERIFY(client.writes.isEmpty());
        // One error message in all, not one per device.
        QCOMPARE(messages().last(), QStringLiteral("Giá trị nhập vào không hợp lệ"));
    }

    // Each point button reads its own field and writes once per device, in click order, naming its
    // point in the message.
    void twoPointButtonsSendTheirPoint() {
        connectDevice(state_->channels, "P", "PH-9");
        test::FakeBleClient client;
        linkUpChannelDevices(state_->channels, client);
        CalibrationDialog dialog(client, state_->channels);
        send(dialog, "point1", "Điểm 1", "4");
        send(dialog, "point2", "Điểm 2", "0.5");
        QCOMPARE(client.writesTo("P"), QList<QByteArray>({hex("05 02 01 00 00 80 40 03"),
                                                          hex("05 02 02 00 00 00 3F 03")}));
        QCOMPARE(messages(), QStringList({"Hiệu chỉnh điểm 1: 4.0 thành công cho PH-9",
                                          "Hiệu chỉnh điểm 2: 0.5 thành công cho PH-9"}));
    }

    void badOrMissingInputSendsNothing() {
        connectDevice(state_->channels, "T1", "Temp-01");
        test::FakeBleClient client;
        linkUpChannelDevices(state_->channels, client);
        CalibrationDialog dialog(client, state_->channels);
        // Empty input is ignored silently: no write and not even the error message.
        send(dialog, "ref", "Hiệu chỉnh", "");
        QVERIFY(messages().isEmpty());
        send(dialog, "ref", "Hiệu chỉnh", "abc");
        // A trailing comma makes the input invalid, just as letters do.
        send(dialog, "point1", "Điểm 1", "1,");
        QVERIFY(client.writes.isEmpty());
        QCOMPARE(messages(),
                 QStringList({"Giá trị nhập vào không hợp lệ", "Giá trị nhập vào không hợp lệ"}));
        // The error is also what the snack bar is showing.
        QCOMPARE(bar_->currentText(), QStringLiteral("Giá trị nhập vào không hợp lệ"));
    }

    void failingDeviceIsLoggedAndTheNextGoesOn() {
        connectDevice(state_->channels, "A", "Temp-A");
        connectDevice(state_->channels, "B", "Temp-B");
        connectDevice(state_->channels, "C", "Temp-C");
        test::FakeBleClient client;
        linkUpChannelDevices(state_->channels, client);
        // Failures are keyed by the call name the fake records, here the write to device B.
        client.failures["write:B"] = "GATT write failed";
        CalibrationDialog dialog(client, state_->channels);
        LogCapture log;
        send(dialog, "ref", "Hiệu chỉnh", "1");
        // All three devices are tried: B's failure does not stop the write to C.
        QCOMPARE(client.calls, QStringList({"write:A", "write:B", "write:C"}));
        // The log names the device by its id, not by its display name.
        QCOMPARE(log.lines(), QStringList({"Lỗi gửi calib cho B: GATT write failed"}));
        // A failed device gets neither a success nor an error snack, only the log line.
        QCOMPARE(messages(), QStringList({"Hiệu chỉnh tại điểm 1.0 thành công cho Temp-A",
                                          "Hiệu chỉnh tại điểm 1.0 thành công cho Temp-C"}));
    }

    void closingWhileWritingLeavesTheRemainingDevices() {
        connectDevice(state_->channels, "A", "Temp-A");
        connectDevice(state_->channels, "B", "Temp-B");
        connectDevice(state_->channels, "C", "Temp-C");
        test::FakeBleClient client;
        linkUpChannelDevices(state_->channels, client);
        // With writes held, each write stays pending until release, so the test can act between
        // devices.
        client.holdWrites = true;
        auto dialog = std::make_unique<CalibrationDialog>(client, state_->channels);
        send(*dialog, "ref", "Hiệu chỉnh", "7");
        QCOMPARE(client.calls, QStringList({"write:A"}));  // A's write is under way
        release(client);
        QCOMPARE(client.calls, QStringList({"write:A", "write:B"}));
        dialog.reset();   // B's write is under way
        release(client);  // it completes and is confirmed; C is not written
        // A further release confirms that no write to C follows.
        release(client);
        QCOMPARE(client.calls, QStringList({"write:A", "write:B"}));
        // B's success is still reported after the dialog is gone.
        QCOMPARE(messages(), QStringList({"Hiệu chỉnh tại điểm 7.0 thành công cho Temp-A",
                                          "Hiệu chỉnh tại điểm 7.0 thành công cho Temp-B"}));
    }

    void deviceSelection() {
        connectDevice(state_->channels, "A", "Temp-A");
        connectDevice(state_->channels, "B", "Temp-B");
        // A device with no name; the selection and the messages show it as "Thiết bị không tên".
        state_->channels.addChannels(
            {SodoCambien::fromCatalogue(BleDevice{"C", std::nullopt}, cambiens()[pos::Temp])});
        test::FakeBleClient client;
        linkUpChannelDevices(state_->channels, client);
        host_->show();
        // Opened as a real modal dialog over the host so the selection can stack over the same
        // window.
        CalibrationDialog& dialog = openOverTheWindow(client);
        ModalDialog* selection = openSelection(dialog);
        QVERIFY(selection);
        QVERIFY(selection->isVisible());
        // One check box per device, named by the device id.
        QCOMPARE(selection->findChildren<QCheckBox*>().size(), 3);
        QStringList texts;
        for (QLabel* l : selection->findChildren<QLabel*>()) texts << l->text();
        QVERIFY(texts.contains("Chọn cảm biến"));
        QVERIFY(texts.contains("Thiết bị không tên"));

        auto* boxA = selection->findChild<QCheckBox*>("A");
        // Every box starts ticked, matching the "all" text of the selector.
        QVERIFY(boxA->isChecked());
        QTest::mouseClick(boxA, Qt::LeftButton);
        // Unticking one of three shows the count of the remaining two.
        QCOMPARE(dialog.selectorText(), QStringLiteral("2 cảm biến đã chọn"));
        QTest::mouseClick(selection->findChild<QCheckBox*>("C"), Qt::LeftButton);
        QTest::mouseClick(selection->findChild<QCheckBox*>("B"), Qt::LeftButton);
        QCOMPARE(dialog.selectorText(), QStringLiteral("Chưa chọn cảm biến"));

        // With nothing chosen, the buttons send and show nothing.
        send(dialog, "ref", "Hiệu chỉnh", "3");
        QVERIFY(client.writes.isEmpty());
        QVERIFY(messages().isEmpty());

        // Ticking again adds to the end: devices are written in the order they were chosen.
        QTest::mouseClick(selection->findChild<QCheckBox*>("C"), Qt::LeftButton);
        QTest::mouseClick(selection->findChild<QCheckBox*>("A"), Qt::LeftButton);
        // The order of ticking is kept, not the order of connection.
        QCOMPARE(dialog.selectedIds(), QStringList({"C", "A"}));
        send(dialog, "ref", "Hiệu chỉnh", "3");
        QCOMPARE(client.calls, QStringList({"write:C", "write:A"}));
        QCOMPARE(messages().first(),
                 QStringLiteral("Hiệu chỉnh tại điểm 3.0 thành công cho Thiết bị không tên"));

        QTest::mouseClick(button(selection, "Chọn tất cả"), Qt::LeftButton);
        QCOMPARE(dialog.selectorText(), QStringLiteral("Tất cả cảm biến"));
        // Select-all appends the missing B after C and A, keeping the chosen order.
        QCOMPARE(dialog.selectedIds(), QStringList({"C", "A", "B"}));
        QVERIFY(selection->findChild<QCheckBox*>("B")->isChecked());

        QPointer<ModalDialog> guard(selection);
        QTest::mouseClick(button(selection, "OK"), Qt::LeftButton);
        // QTRY_VERIFY keeps processing events until the pointer clears, allowing for a deletion
        // that happens later in the event loop.
        QTRY_VERIFY(guard.isNull());  // closed and deleted
    }

    void selectorBeneathTheSelectionRepaintsWhenASensorIsUnticked() {
        connectDevice(state_->channels, "A", "Temp-A");
        connectDevice(state_->channels, "B", "Temp-B");
        test::FakeBleClient client;
        // On a wide window the selection, narrower than the calibration dialog, leaves the
        // start of the selector's text free.
        host_->resize(2000, 800);
        host_->show();
        // Waiting for exposure makes the grabbed pictures show a painted window.
        QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
        CalibrationDialog& dialog = openOverTheWindow(client);
        ModalDialog* selection = openSelection(dialog);
        // Both dialogs are child widgets rather than windows, so grabbing the host captures them
        // too.
        QVERIFY(!selection->isWindow());
        QVERIFY(!ModalDialog::of(&dialog)->isWindow());

        // The window's own picture, with both dialogs drawn over it, where the selector's text
        // shows beside the selection's panel.
        auto* label = dialog.findChild<QLabel*>("selectorText");
        // The label's rectangle in host coordinates.
        QRect area(label->mapTo(host_.get(), QPoint(0, 0)), label->size());
        // Cut off 20 pixels short of the selection's panel, so only the part of the label left
        // uncovered is compared.
        area.setRight(qMin(area.right(), selection->panel()->geometry().left() - 20));
        QVERIFY2(area.width() >= 100, "the selector's text is hidden under the selection");
        // Grabs the whole host with everything drawn on it and keeps only that area.
        auto shot = [&] { return host_->grab().toImage().copy(area); };
        const QImage all = shot();
        QTest::mouseClick(selection->findChild<QCheckBox*>("A"), Qt::LeftButton);
        QCOMPARE(label->text(), QStringLiteral("1 cảm biến đã chọn"));
        // The changed count is seen beneath the selection, so the label was repainted there.
        QVERIFY(shot() != all);
        QTest::mouseClick(selection->findChild<QCheckBox*>("A"), Qt::LeftButton);
        QCOMPARE(label->text(), QStringLiteral("Tất cả cảm biến"));
        // Ticking A again brings back the very same pixels.
        QCOMPARE(shot(), all);
    }

    void devicesAreTakenWhenTheDialogOpens() {
        connectDevice(state_->channels, "A", "Temp-A");
        test::FakeBleClient client;
        linkUpChannelDevices(state_->channels, client);
        CalibrationDialog dialog(client, state_->channels);
        // Added after the dialog was built: the dialog keeps the devices it took at construction.
        connectDevice(state_->channels, "B", "Temp-B");
        send(dialog, "ref", "Hiệu chỉnh", "2");
        QCOMPARE(client.calls, QStringList({"write:A"}));
        // B neither gets a write nor changes the selector, which still reports all of the one
        // device.
        QCOMPARE(dialog.selectorText(), QStringLiteral("Tất cả cảm biến"));
    }

    void closeIconClosesTheSurroundingDialog() {
        test::FakeBleClient client;
        // No channels: the dialog opens with nothing to choose, as the selector text shows.
        linkUpChannelDevices(state_->channels, client);
        auto* content = new CalibrationDialog(client, state_->channels);
        ModalDialog dialog(content, host_.get());
        dialog.open();
        QCOMPARE(content->selectorText(), QStringLiteral("Chưa chọn cảm biến"));
        // The content's close widget ends the surrounding ModalDialog as rejected.
        QTest::mouseClick(content->findChild<QWidget*>("close"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

private:
    // The calibration dialog over the test's main window, the way the toolbar opens it.
    CalibrationDialog& openOverTheWindow(test::FakeBleClient& client) {
        auto* content = new CalibrationDialog(client, state_->channels);
        // Parented to host_, so it is deleted when cleanup resets the host.
        auto* dialog = new ModalDialog(content, host_.get());
        dialog->open();
        return *content;
    }
    // Opens "Chọn cảm biến" from the selector; it is stacked over the same window.
    ModalDialog* openSelection(CalibrationDialog& dialog) {
        // The selection opens as a ModalDialog that is a direct child of the host, found by its
        // content's object name; nullptr when none opened.
        QTest::mouseClick(dialog.findChild<QPushButton*>("selector"), Qt::LeftButton);
        for (ModalDialog* d : host_->findChildren<ModalDialog*>(Qt::FindDirectChildrenOnly))
            if (d->content()->objectName() == QStringLiteral("DeviceSelection")) return d;
        return nullptr;
    }

    // Shown and still queued, in order: each snack bar stays for seconds, tests do not wait.
    QStringList messages() const { return bar_->history() + bar_->pending(); }

    // The main window of each test, replaced by init.
    std::unique_ptr<QWidget> host_;
    SnackBar* bar_ = nullptr;

private:
    std::unique_ptr<AppState> state_;
};

// With DOLAB_SHOW_DIALOG set, shows the dialog over a maximised window and waits (screenshots);
// "selection" opens the device selection on top of it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // With the variable set, no tests run: the dialog is shown for viewing until the application
    // quits.
    if (qEnvironmentVariableIsSet("DOLAB_SHOW_DIALOG")) {
        QMainWindow window;
        setMainWindow(&window);
        window.showMaximized();
        (void)QTest::qWaitForWindowExposed(&window);
        QTest::qWait(300);
        // Static, like the client below, so the registry and client the dialog uses outlive
        // app.exec().
        static AppState state;
        connectDevice(state.channels, "C4:5B:BE:11:22:33", "Temp-0042");
        connectDevice(state.channels, "A0:B1:C2:D3:E4:F5", "V&A-0007");
        connectDevice(state.channels, "11:22:33:44:55:66", "PH-0003");
        static test::FakeBleClient client;
        linkUpChannelDevices(state.channels, client);
        auto* content = new CalibrationDialog(client, state.channels);
        auto* dialog = new ModalDialog(content, &window);
        dialog->open();
        // The value "selection" also opens the device selection after a short wait.
        if (qgetenv("DOLAB_SHOW_DIALOG") == "selection") {
            QTest::qWait(300);
            QTest::mouseClick(content->findChild<QPushButton*>("selector"), Qt::LeftButton);
        }
        return app.exec();
    }
    CalibrationDialogTest test;
    // Otherwise the tests run, taking QTest's command-line options from argv.
    return QTest::qExec(&test, argc, argv);
}

#include "calibration_dialog_test.moc"
