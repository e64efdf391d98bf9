#include "qtbleclient.h"

#include <gtest/gtest.h>

#include <QBluetoothAddress>
#include <QTimer>

#include "support/fakeleplatform.h"
#include "support/wait.h"

using namespace dolab;
using namespace dolab::test;

namespace {

class QtBle : public ::testing::Test {
protected:
    FakePlatform* platform = new FakePlatform;
    QtBleClient client{std::unique_ptr<le::Platform>(platform)};
    QList<BleDevice> found;
    QStringList scanErrors;
    QList<BleConnectionChange> changes;

    void SetUp() override {
        QObject::connect(&client, &BleClient::scanResult,
                         [this](const BleDevice& d) { found << d; });
        QObject::connect(&client, &BleClient::scanFailed,
                         [this](const QString& e) { scanErrors << e; });
        QObject::connect(&client, &BleClient::connectionChanged,
                         [this](const BleConnectionChange& c) { changes << c; });
        platform->setupCentral = [](FakeCentral& c) {
            c.serviceIds = {kGap, kFfe0};
            c.serviceChars[kFfe0] = {kFfe1};
        };
    }

    /// Scans the car and connects it.
    QString connectCar() {
        test::waitFor(client.startScan({}));
        emit platform->discovery->deviceFound(leDevice("11:22:33:44:55:66", "Car-01", {kFfe0}));
        test::waitFor(client.connectToDevice("11:22:33:44:55:66"));
        emit platform->centrals.last()->connected();
        return "11:22:33:44:55:66";
    }
};

TEST_F(QtBle, ScanWithoutAdapterOrWithAFailingStartIsAnErrorThePageCanShow) {
    platform->adapter = false;
    EXPECT_THROW(test::waitFor(client.startScan({})), BleError);
    EXPECT_EQ(scanErrors, QStringList{QtBleClient::noAdapterText()});
    EXPECT_EQ(platform->discovery, nullptr);

    platform->adapter = true;
    platform->setupCentral = {};
    test::waitFor(client.startScan({}));  // creates the discovery
    platform->discovery->errorOnStart = "Input/output error";
    try {
        test::waitFor(client.startScan({}));
        ADD_FAILURE() << "scan should fail";
    } catch (const BleError& e) {
        EXPECT_EQ(e.message(), "Input/output error");
    }
    platform->discovery->errorOnStart.clear();
    test::waitFor(client.startScan({}));  // and a later scan works
    EXPECT_TRUE(platform->discovery->active);
}

TEST_F(QtBle, ScanPassesAdvertisedServicesInAnySpellingOrNamePrefixes) {
    test::waitFor(client.startScan(
        BleScanFilter{{"0000FFE0-0000-1000-8000-00805F9B34FB", "4321"}, {"Temp", "V&A"}}));
    FakeDiscovery* d = platform->discovery;
    emit d->deviceFound(leDevice("00:00:00:00:00:01", "Robot", {kFfe0}));
    emit d->deviceFound(leDevice("00:00:00:00:00:02", "Temp-01"));
    emit d->deviceFound(leDevice("00:00:00:00:00:03", "Phone"));
    emit d->deviceFound(leDevice("00:00:00:00:00:04", "", {QBluetoothUuid(quint16(0x4321))}));
    QBluetoothDeviceInfo classic(QBluetoothAddress("00:00:00:00:00:05"), "Temp-classic", 0);
    emit d->deviceFound(classic);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0], (BleDevice{"00:00:00:00:00:01", "Robot"}));
    EXPECT_EQ(found[1], (BleDevice{"00:00:00:00:00:02", "Temp-01"}));
    EXPECT_EQ(found[2], (BleDevice{"00:00:00:00:00:04", std::nullopt}));
}

TEST_F(QtBle, ConnectionsComeFromScannedRecordsAndReportTheirOutcome) {
    EXPECT_THROW(test::waitFor(client.connectToDevice("11:22:33:44:55:66")), BleError);
    test::waitFor(client.startScan({}));
    emit platform->discovery->deviceFound(leDevice("11:22:33:44:55:66", "Temp-01"));

    platform->nextCentralError = "Operation not permitted";
    EXPECT_THROW(test::waitFor(client.connectToDevice("11:22:33:44:55:66")), BleError);
    EXPECT_TRUE(changes.isEmpty());

    platform->nextCentralError.clear();
    test::waitFor(client.connectToDevice("11:22:33:44:55:66"));
    FakeCentral* central = platform->centrals.last();
    EXPECT_EQ(central->info.name(), "Temp-01");
    emit central->failed("Connection timed out");  // before it connected
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0].connected);
    EXPECT_EQ(changes[0].error, "Connection timed out");
    EXPECT_FALSE(changes[0].requested);

    test::waitFor(client.connectToDevice("11:22:33:44:55:66"));
    emit platform->centrals.last()->connected();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[1].connected);
    EXPECT_EQ(test::waitFor(client.requestMtu("11:22:33:44:55:66", 512)), 247);

    // Lost (remote closed): not requested; the stack's error text comes with it.
    emit platform->centrals.last()->failed("Remote host closed");
    emit platform->centrals.last()->disconnected();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_FALSE(changes[2].requested);
    EXPECT_EQ(changes[2].error, "Remote host closed");
    EXPECT_THROW(test::waitFor(client.requestMtu("11:22:33:44:55:66", 512)), BleError);
}

TEST_F(QtBle, RequestedDisconnectIsReportedAsRequested) {
    const QString id = connectCar();
    test::waitFor(client.disconnectDevice(id));
    QCoreApplication::processEvents();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes[1].connected);
    EXPECT_TRUE(changes[1].requested);
}

TEST_F(QtBle, DiscoveryRunsOncePerConnectionAndReportsPlatformUuidText) {
    const QString id = connectCar();
    FakeCentral* central = platform->centrals.last();
    // Two callers at once (run control and the controller messaging).
    auto first = client.discoverServices(id);
    auto second = client.discoverServices(id);
    const QList<BleService> a = test::waitFor(std::move(first));
    const QList<BleService> b = test::waitFor(std::move(second));
    const QList<BleService> c = test::waitFor(client.discoverServices(id));
    EXPECT_EQ(central->discoveries, 1);
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[1].uuid, "0000ffe0-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(a[1].characteristics, QStringList{"0000ffe1-0000-1000-8000-00805f9b34fb"});
    EXPECT_EQ(b.size(), 2);
    EXPECT_EQ(c.size(), 2);

    // A new connection discovers again.
    emit central->disconnected();
    test::waitFor(client.connectToDevice(id));
    emit platform->centrals.last()->connected();
    test::waitFor(client.discoverServices(id));
    EXPECT_EQ(platform->centrals.last()->discoveries, 1);
    EXPECT_EQ(platform->centrals.size(), 2);
}

TEST_F(QtBle, NotificationsAndWritesUseAnySpellingAndWaitForTheDevice) {
    const QString id = connectCar();
    QList<std::pair<QString, QByteArray>> values;
    QObject::connect(&client, &BleClient::characteristicValue,
                     [&](const QString&, const QString& c, const QByteArray& v) {
                         values << std::pair{c, v};
                     });
    test::waitFor(client.subscribe(id, "0000FFE0-0000-1000-8000-00805F9B34FB",
                                   "0000FFE1-0000-1000-8000-00805F9B34FB"));
    FakeService* service = platform->centrals.last()->created.last();
    EXPECT_EQ(service->notificationWrites, QList<bool>{true});
    emit service->changed(kFfe1, "25.5|60|300|12\n");
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].first, "0000ffe1-0000-1000-8000-00805f9b34fb");

    test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("start_notify\n")));
    EXPECT_EQ(service->writes, QList<QByteArray>{"start_notify\n"});
    service->writeError = "CharacteristicWriteError";
    try {
        test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("x")));
        ADD_FAILURE() << "write should fail";
    } catch (const BleError& e) {
        EXPECT_EQ(e.message(), "CharacteristicWriteError");
    }
    EXPECT_THROW(test::waitFor(client.write(id, "4321", "4320", QByteArray("x"))), BleError);
    EXPECT_THROW(test::waitFor(client.write(id, "ffe0", "ffe2", QByteArray("x"))), BleError);
    service->withoutCccd << kFfe1;
    EXPECT_THROW(test::waitFor(client.subscribe(id, "ffe0", "ffe1")), BleError);
    test::waitFor(client.disconnectDevice(id));
    EXPECT_THROW(test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("x"))), BleError);
}

TEST_F(QtBle, LossDuringAnAwaitedWriteFailsTheWrite) {
    const QString id = connectCar();
    test::waitFor(client.discoverServices(id));
    FakeCentral* central = platform->centrals.last();
    auto task = client.write(id, "ffe0", "ffe1", QByteArray("x"));
    emit central->disconnected();  // before the device answered
    EXPECT_THROW(test::waitFor(std::move(task)), BleError);
    EXPECT_FALSE(changes.last().requested);
}

}  // namespace
