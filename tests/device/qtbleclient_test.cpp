// SPDX-License-Identifier: GPL-3.0-or-later

#include "qtbleclient.h"

#include <gtest/gtest.h>

#include <QBluetoothAddress>
#include <QTimer>

#include "bleclientfactory.h"
#include "support/fakeleplatform.h"
#include "support/wait.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

class QtBle : public ::testing::Test {
protected:
    // Declared before `client`, so it exists when `client` is built from it; the client's
    // unique_ptr owns and deletes it, and the fixture keeps only this raw pointer to script the
    // platform during the test.
    FakePlatform* platform = new FakePlatform;
    QtBleClient client{std::unique_ptr<le::Platform>(platform)};
    // Each slot below appends in emission order, so tests check both how many signals came and
    // what each one said by index.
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
        // Runs for every central the platform creates, once per connection attempt. By default
        // each link offers generic access and ffe0, and ffe0 holds ffe1. Tests that need other
        // services or properties replace this hook before they connect.
        platform->setupCentral = [](FakeCentral& c) {
            c.serviceIds = {kGap, kFfe0};
            c.serviceChars[kFfe0] = {kFfe1};
        };
    }

    /// Scans the car and connects it.
    QString connectCar() {
        // The scan has to come first, because a connection is built from a record the scan has
        // reported; an address never seen makes connectToDevice throw.
        test::waitFor(client.startScan({}));
        emit platform->discovery->deviceFound(leDevice("11:22:33:44:55:66", "Car-01", {kFfe0}));
        test::waitFor(client.connectToDevice("11:22:33:44:55:66"));
        // The last central is the one this connect created, and emitting `connected` brings the
        // link up, so `changes` holds exactly one connected entry afterwards.
        emit platform->centrals.last()->connected();
        return "11:22:33:44:55:66";
    }
};

TEST_F(QtBle, ScanWithoutAdapterOrWithAFailingStartIsAnErrorThePageCanShow) {
    // With no adapter, the start throws and also emits scanFailed with the same text, so a page
    // that only listens to signals can still show why the scan failed.
    platform->adapter = false;
    EXPECT_THROW(test::waitFor(client.startScan({})), BleError);
    EXPECT_EQ(scanErrors, QStringList{QtBleClient::noAdapterText()});
    // The refused start never created a discovery object.
    EXPECT_EQ(platform->discovery, nullptr);

    platform->adapter = true;
    platform->setupCentral = {};
    test::waitFor(client.startScan({}));  // creates the discovery
    // Stopping and then waiting kScanSettleMs lets the next start reach the discovery at once
    // rather than wait for the stop to settle, so errorOnStart below is met by that start.
    test::waitFor(client.stopScan());
    platform->clock.advance(QtBleClient::kScanSettleMs);
    platform->discovery->errorOnStart = "Input/output error";
    try {
        test::waitFor(client.startScan({}));
        ADD_FAILURE() << "scan should fail";
    } catch (const BleError& e) {
        EXPECT_EQ(e.message(), "Input/output error");
    }
    // A failed start leaves nothing behind: once the error is cleared, the next start really
    // activates discovery.
    platform->discovery->errorOnStart.clear();
    test::waitFor(client.startScan({}));  // and a later scan works
    EXPECT_TRUE(platform->discovery->active);
}

TEST_F(QtBle, ScanPassesAdvertisedServicesInAnySpellingOrNamePrefixes) {
    // One UUID is given in full, upper case, and one as a 16-bit short form; the name prefixes are
    // matched against the advertised name.
    test::waitFor(client.startScan(
        BleScanFilter{{"0000FFE0-0000-1000-8000-00805F9B34FB", "4321"}, {"Temp", "V&A"}}));
    FakeDiscovery* d = platform->discovery;
    // Device 1 matches through ffe0, device 2 through the "Temp" prefix, device 3 through neither,
    // device 4 has no name but advertises 0x4321, and device 5 is built from address, name and
    // class rather than through leDevice. Exactly 1, 2 and 4 come out.
    emit d->deviceFound(leDevice("00:00:00:00:00:01", "Robot", {kFfe0}));
    emit d->deviceFound(leDevice("00:00:00:00:00:02", "Temp-01"));
    emit d->deviceFound(leDevice("00:00:00:00:00:03", "Phone"));
    emit d->deviceFound(leDevice("00:00:00:00:00:04", "", {QBluetoothUuid(quint16(0x4321))}));
    QBluetoothDeviceInfo classic(QBluetoothAddress("00:00:00:00:00:05"), "Temp-classic", 0);
    emit d->deviceFound(classic);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0], (BleDevice{"00:00:00:00:00:01", "Robot"}));
    EXPECT_EQ(found[1], (BleDevice{"00:00:00:00:00:02", "Temp-01"}));
    // An empty advertised name is reported as no name (nullopt), not as an empty string.
    EXPECT_EQ(found[2], (BleDevice{"00:00:00:00:00:04", std::nullopt}));
}

TEST_F(QtBle, ConnectionsComeFromScannedRecordsAndReportTheirOutcome) {
    // This address has not been scanned yet, so there is no record to connect through.
    EXPECT_THROW(test::waitFor(client.connectToDevice("11:22:33:44:55:66")), BleError);
    test::waitFor(client.startScan({}));
    emit platform->discovery->deviceFound(leDevice("11:22:33:44:55:66", "Temp-01"));

    // The platform refuses to create the central. The connect throws and no connection change is
    // reported, because no link ever began.
    platform->nextCentralError = "Operation not permitted";
    EXPECT_THROW(test::waitFor(client.connectToDevice("11:22:33:44:55:66")), BleError);
    EXPECT_TRUE(changes.isEmpty());

    platform->nextCentralError.clear();
    test::waitFor(client.connectToDevice("11:22:33:44:55:66"));
    // The central is built from the scanned record, so it carries the advertised name.
    FakeCentral* central = platform->centrals.last();
    EXPECT_EQ(central->info.name(), "Temp-01");
    // A failure before `connected` is reported as a single, not-requested loss that carries the
    // stack's text.
    emit central->failed("Connection timed out");  // before it connected
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0].connected);
    EXPECT_EQ(changes[0].error, "Connection timed out");
    EXPECT_FALSE(changes[0].requested);

    // A failed attempt leaves nothing that blocks a new connect; a fresh central is created and
    // comes up.
    test::waitFor(client.connectToDevice("11:22:33:44:55:66"));
    emit platform->centrals.last()->connected();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[1].connected);
    // The stack knows no MTU before an exchange (-1): the protocol's minimum is the answer.
    EXPECT_EQ(test::waitFor(client.requestMtu("11:22:33:44:55:66", 512)), 23);

    // Lost (remote closed): not requested; the stack's error text comes with it.
    emit platform->centrals.last()->failed("Remote host closed");
    // The `failed` and the `disconnected` that follows it make one change between them (the count
    // goes from 2 to 3), and that change keeps the error that came first.
    emit platform->centrals.last()->disconnected();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_FALSE(changes[2].requested);
    EXPECT_EQ(changes[2].error, "Remote host closed");
    // Once the link is lost, operations are refused again.
    EXPECT_THROW(test::waitFor(client.requestMtu("11:22:33:44:55:66", 512)), BleError);
}

TEST_F(QtBle, RequestedDisconnectIsReportedAsRequested) {
    const QString id = connectCar();
    test::waitFor(client.disconnectDevice(id));
    // The stack confirms the end on a later event-loop turn; the change is only reported after
    // that turn.
    QCoreApplication::processEvents();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes[1].connected);
    EXPECT_TRUE(changes[1].requested);
}

TEST_F(QtBle, DiscoveryRunsOncePerConnectionForOurServicesOnly) {
    const QString id = connectCar();
    FakeCentral* central = platform->central();
    // Two callers at once (run control and the controller messaging).
    auto first = client.discoverServices(id);
    auto second = client.discoverServices(id);
    const QList<BleService> a = test::waitFor(std::move(first));
    const QList<BleService> b = test::waitFor(std::move(second));
    const QList<BleService> c = test::waitFor(client.discoverServices(id));
    // Three calls and a single discovery on the controller: the later callers get the result of
    // the one discovery made on this connection.
    EXPECT_EQ(central->discoveries, 1);
    // The generic access service is neither detailed nor listed.
    ASSERT_EQ(a.size(), 1);
    EXPECT_EQ(a[0].uuid, "0000ffe0-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(a[0].characteristics, QStringList{"0000ffe1-0000-1000-8000-00805f9b34fb"});
    // Only ffe0 got a service object; generic access is never detailed.
    EXPECT_EQ(central->created.size(), 1);
    EXPECT_EQ(b.size(), 1);
    EXPECT_EQ(c.size(), 1);

    // A new connection discovers again.
    emit central->disconnected();
    test::waitFor(client.connectToDevice(id));
    emit platform->central()->connected();
    test::waitFor(client.discoverServices(id));
    EXPECT_EQ(platform->central()->discoveries, 1);
    EXPECT_EQ(platform->centrals.size(), 2);
}

TEST_F(QtBle, NotificationsAndWritesUseAnySpellingAndWaitForTheDevice) {
    const QString id = connectCar();
    QList<std::pair<QString, QByteArray>> values;
    QObject::connect(&client, &BleClient::characteristicValue,
                     [&](const QString&, const QString& c, const QByteArray& v) {
                         values << std::pair{c, v};
                     });
    // Full upper-case UUIDs resolve to the same ffe0 and ffe1 that short forms name.
    test::waitFor(client.subscribe(id, "0000FFE0-0000-1000-8000-00805F9B34FB",
                                   "0000FFE1-0000-1000-8000-00805F9B34FB"));
    FakeService* service = platform->central()->service(kFfe0);
    // notificationWrites records each switch of notifications on the characteristic; subscribing
    // switched them on once.
    EXPECT_EQ(service->notificationWrites, QList<bool>{true});
    emit service->changed(kFfe1, "25.5|60|300|12\n");
    ASSERT_EQ(values.size(), 1);
    // The value is reported under the full lower-case UUID, whatever spelling the subscriber used.
    EXPECT_EQ(values[0].first, "0000ffe1-0000-1000-8000-00805f9b34fb");

    test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("start_notify\n")));
    EXPECT_EQ(service->writtenValues(), QList<QByteArray>{"start_notify\n"});
    // With the default properties (no setupService), the write waits for the device's response.
    EXPECT_TRUE(service->writes[0].withResponse);
    // Fail makes every request on the service fail; the write throws with the stack's error text.
    service->requests = FakeService::Answer::Fail;
    try {
        test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("x")));
        ADD_FAILURE() << "write should fail";
    } catch (const BleError& e) {
        EXPECT_EQ(e.message(), "CharacteristicWriteError");
    }
    // An unknown service, or an unknown characteristic in a known service, is refused before
    // anything is sent.
    EXPECT_THROW(test::waitFor(client.write(id, "4321", "4320", QByteArray("x"))), BleError);
    EXPECT_THROW(test::waitFor(client.write(id, "ffe0", "ffe2", QByteArray("x"))), BleError);
    service->requests = FakeService::Answer::Normally;
    test::waitFor(client.unsubscribe(id, "ffe0", "ffe1"));  // nobody listens any more
    // A characteristic without a notification descriptor cannot be subscribed.
    service->withoutCccd << kFfe1;
    EXPECT_THROW(test::waitFor(client.subscribe(id, "ffe0", "ffe1")), BleError);
    test::waitFor(client.disconnectDevice(id));
    // After a requested disconnect, writes are refused.
    EXPECT_THROW(test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("x"))), BleError);
}

TEST_F(QtBle, LossDuringAnAwaitedWriteFailsTheWrite) {
    const QString id = connectCar();
    test::waitFor(client.discoverServices(id));
    FakeCentral* central = platform->centrals.last();
    auto task = client.write(id, "ffe0", "ffe1", QByteArray("x"));
    // The link goes before the write is confirmed, so the write fails and the loss is reported as
    // not requested.
    emit central->disconnected();  // before the device answered
    EXPECT_THROW(test::waitFor(std::move(task)), BleError);
    EXPECT_FALSE(changes.last().requested);
}

// ---- What real stacks do: silence, late errors, overlapping requests ----

/// The text of a task that must fail, or a marker when it succeeds.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
    // Only BleError becomes a message; any other exception propagates and fails the test.
    try {
        test::waitFor(std::move(task));
    } catch (const BleError& e) {
        return e.message();
    }
    return "(succeeded)";
}

void settle() {
    // Five turns of the event loop, with no time on the platform clock, let queued hand-overs and
    // reports posted for later run, while any timer still waits.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST_F(QtBle, ServicesThatNeverAnswerAreNotWaitedFor) {
    // Generic access and HID refuse to list their characteristics and say nothing.
    platform->setupCentral = [](FakeCentral& c) {
        c.serviceIds = {kGap, kHid, kFfe0};
        c.serviceChars[kFfe0] = {kFfe1};
        c.setupService = [](FakeService& s) {
            // Services are told apart by their object name, which is their UUID string; every
            // service except ffe0 never answers a request for its details.
            if (s.objectName() != kFfe0.toString()) s.details = FakeService::Answer::Never;
        };
    };
    const QString id = connectCar();
    // What a run's start, its stop and a calibration ask of the device.
    EXPECT_EQ(test::waitFor(client.discoverServices(id)).size(), 1);
    test::waitFor(client.subscribe(id, "ffe0", "ffe1"));
    test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("start")));
    test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("calib")));
    test::waitFor(client.write(id, "ffe0", "ffe1", QByteArray("stop")));
    test::waitFor(client.unsubscribe(id, "ffe0", "ffe1"));
    // The client never created service objects for generic access or HID, so their silence never
    // reached it.
    EXPECT_EQ(platform->central()->service(kGap), nullptr);
    EXPECT_EQ(platform->central()->service(kHid), nullptr);
}

TEST_F(QtBle, EveryWaitEndsWithinItsBoundWithItsMessageAndTheLinkDropped) {
    struct Case {
        const char* name;
        // Made silent either when the central is created (the discovery cases) or after a normal
        // discovery (the operation cases), so only the operation under test meets the silence.
        std::function<void(FakeCentral&)> silence;  // made silent before the operation
        bool discoverFirst;
        std::function<QCoro::Task<void>(QtBleClient&, QString)> operation;
        int boundMs;
        QString text;
    };
    auto discover = [](QtBleClient& c, QString id) -> QCoro::Task<void> {
        co_await c.discoverServices(id);
    };
    auto serviceSilent = [](FakeCentral& c) {
        c.setupService = [](FakeService& s) { s.requests = FakeService::Answer::Never; };
    };
    const QString id = "11:22:33:44:55:66";
    const QList<Case> cases = {
        {"discovery never finishes", [](FakeCentral& c) { c.discoverySilent = true; }, false,
         discover, QtBleClient::kDiscoveryTimeoutMs,
         "Bluetooth operation timed out: discoverServices " + id},
        {"our service never lists its characteristics",
         [](FakeCentral& c) {
             c.setupService = [](FakeService& s) { s.details = FakeService::Answer::Never; };
         },
         false, discover, QtBleClient::kDiscoveryTimeoutMs,
         "Bluetooth operation timed out: discoverServices " + id},
        {"subscribe", serviceSilent, true,
         [](QtBleClient& c, QString id) { return c.subscribe(id, "ffe0", "ffe1"); },
         QtBleClient::kOperationTimeoutMs, "Bluetooth operation timed out: subscribe " + id},
        {"unsubscribe", serviceSilent, true,
         [](QtBleClient& c, QString id) { return c.unsubscribe(id, "ffe0", "ffe1"); },
         QtBleClient::kOperationTimeoutMs, "Bluetooth operation timed out: unsubscribe " + id},
        {"write", serviceSilent, true,
         [](QtBleClient& c, QString id) { return c.write(id, "ffe0", "ffe1", "x"); },
         QtBleClient::kOperationTimeoutMs, "Bluetooth operation timed out: write " + id},
    };
    // For each case: one tick short of the bound nothing has happened; at the bound, the operation
    // and the write queued behind it fail with the time-out text, and the link is dropped once as
    // a loss.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh platform and client per case, so no link, queue or timer carries over from the
        // case before.
        auto* p = new FakePlatform;
        QtBleClient qt{std::unique_ptr<le::Platform>(p)};
        QList<BleConnectionChange> seen;
        QObject::connect(&qt, &BleClient::connectionChanged,
                         [&](const BleConnectionChange& c) { seen << c; });
        p->setupCentral = [&](FakeCentral& c) {
            c.serviceIds = {kFfe0};
            c.serviceChars[kFfe0] = {kFfe1};
            if (!k.discoverFirst) k.silence(c);
        };
        test::waitFor(qt.startScan({}));
        emit p->discovery->deviceFound(leDevice(id, "Car-01", {kFfe0}));
        test::waitFor(qt.connectToDevice(id));
        emit p->central()->connected();
        // The service is discovered normally first; clearing setupService and silencing ffe0
        // afterwards leaves only the operation itself without an answer.
        if (k.discoverFirst) {
            test::waitFor(qt.discoverServices(id));
            p->central()->setupService = {};
            p->central()->service(kFfe0)->requests = FakeService::Answer::Never;
        }
        auto task = k.operation(qt, id);
        // This write waits for the operation's turn. When it fails with the same text, that shows
        // a time-out fails everything queued on the link, not just the operation that held the
        // turn.
        auto queued = qt.write(id, "ffe0", "ffe1", "behind it");  // waits for its turn
        settle();
        // For the subscribe case this is kOperationTimeoutMs - 1 ms; the single tick at 829
        // reaches the bound exactly.
        p->clock.advance(k.boundMs - 1);
        settle();
        EXPECT_FALSE(task.isReady());
        EXPECT_EQ(seen.size(), 1);
        p->clock.advance(1);
        EXPECT_EQ(failureOf(std::move(task)), k.text);
        EXPECT_EQ(failureOf(std::move(queued)), k.text);
        ASSERT_EQ(seen.size(), 2);
        EXPECT_FALSE(seen[1].connected);
        EXPECT_FALSE(seen[1].requested);
        EXPECT_EQ(seen[1].error, k.text);
        // disconnectRequests is a counter shared with the platform; the time-out asked the stack
        // to end the link exactly once.
        EXPECT_EQ(*p->disconnectRequests, 1);
        EXPECT_EQ(failureOf(qt.discoverServices(id)), notConnectedText(id));
        // The stack's later confirmation adds no second change, because the link was already
        // reported gone at the time-out.
        settle();  // the stack's late `disconnected` changes nothing
        EXPECT_EQ(seen.size(), 2);
    }
}

TEST_F(QtBle, AFailedDiscoveryDropsTheLinkAtOnce) {
    struct Case {
        const char* name;
        std::function<void(FakeCentral&)> setup;
        QString error;
    };
    const QList<Case> cases = {
        {"service refuses",
         [](FakeCentral& c) {
             c.setupService = [](FakeService& s) { s.details = FakeService::Answer::Fail; };
         },
         "DescriptorReadError"},
        {"controller reports the details error",
         [](FakeCentral& c) { c.detailsErrorOnController = "UnknownRemoteDeviceError"; },
         "UnknownRemoteDeviceError"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The fixture is shared across cases, so both the changes list and the disconnect count
        // are measured from this case's start.
        changes.clear();
        platform->setupCentral = [&](FakeCentral& c) {
            c.serviceIds = {kFfe0};
            c.serviceChars[kFfe0] = {kFfe1};
            k.setup(c);
        };
        const QString id = connectCar();
        const int disconnectsBefore = *platform->disconnectRequests;
        // No discovery was requested, so the write triggers one itself, and the discovery's error
        // fails the write.
        EXPECT_EQ(failureOf(client.write(id, "ffe0", "ffe1", "x")), k.error);
        ASSERT_EQ(changes.size(), 2);
        EXPECT_FALSE(changes[1].connected);
        EXPECT_EQ(changes[1].error, k.error);
        // The failed discovery ended the link at once with exactly one disconnect request.
        EXPECT_EQ(*platform->disconnectRequests, disconnectsBefore + 1);
        // Connecting again makes a new controller that discovers afresh.
        platform->setupCentral = [](FakeCentral& c) {
            c.serviceIds = {kFfe0};
            c.serviceChars[kFfe0] = {kFfe1};
        };
        connectCar();
        test::waitFor(client.write(id, "ffe0", "ffe1", "x"));
        // Disconnecting and settling leaves no link behind for the next case.
        test::waitFor(client.disconnectDevice(id));
        settle();
    }
}

TEST_F(QtBle, OverlappingOperationsOnOneDeviceEachGetTheirOwnResult) {
    const QString id = connectCar();
    // Calibration-like writes before any discovery: the discovery runs once, in turn.
    auto first = client.write(id, "ffe0", "ffe1", "calib-1");
    auto second = client.write(id, "ffe0", "ffe1", "calib-2");
    test::waitFor(std::move(first));
    test::waitFor(std::move(second));
    EXPECT_EQ(platform->central()->discoveries, 1);

    // Start then a quick stop: the start is refused, the stop goes through.
    FakeService* service = platform->central()->service(kFfe0);
    service->writes.clear();
    // Only a write of exactly "start" is refused.
    service->failingValues["start"] = "CharacteristicWriteError";
    auto start = client.write(id, "ffe0", "ffe1", "start");
    auto stop = client.write(id, "ffe0", "ffe1", "stop");
    QCoreApplication::processEvents();
    // After one event-loop turn only "start" has reached the service: "stop" waits until "start"
    // has finished, even though "start" fails.
    EXPECT_EQ(service->writtenValues(), QList<QByteArray>{"start"}) << "one at a time";
    EXPECT_EQ(failureOf(std::move(start)), "CharacteristicWriteError");
    EXPECT_EQ(failureOf(std::move(stop)), "(succeeded)");
    EXPECT_EQ(service->writtenValues(), (QList<QByteArray>{"start", "stop"}));

    // A confirmation of another value does not complete a write.
    service->requests = FakeService::Answer::Never;
    auto pending = client.write(id, "ffe0", "ffe1", "mine");
    settle();
    // A confirmation carrying another value is not taken as this write's answer.
    emit service->written(kFfe1, "someone else's");
    settle();
    EXPECT_FALSE(pending.isReady());
    emit service->written(kFfe1, "mine");
    test::waitFor(std::move(pending));

    // A subscription's error does not fail the write queued behind it.
    service->requests = FakeService::Answer::Fail;
    auto subscribe = client.subscribe(id, "ffe0", "ffe1");
    auto write = client.write(id, "ffe0", "ffe1", "after");
    EXPECT_EQ(failureOf(std::move(subscribe)), "DescriptorWriteError");
    service->requests = FakeService::Answer::Normally;
    EXPECT_EQ(failureOf(std::move(write)), "(succeeded)");
}

TEST_F(QtBle, WriteModeFollowsTheCharacteristicsProperties) {
    platform->setupCentral = [](FakeCentral& c) {
        c.serviceIds = {kFfe0};
        c.serviceChars[kFfe0] = {kFfe1};
        // ffe1 declares only write without response (and notify), so writes do not wait for a
        // response.
        c.setupService = [](FakeService& s) { s.props[kFfe1] = le::WriteNoResponse | le::Notify; };
    };
    const QString id = connectCar();
    test::waitFor(client.discoverServices(id));
    FakeService* service = platform->central()->service(kFfe0);

    // A robot command longer than one piece: 20-byte pieces, no response awaited, each handed
    // over once the previous one's grace has passed (a stack may deliver two pieces given back to
    // back tail first).
    const QByteArray command = "forward 100;turn left 90;forward 50\n";  // 36 bytes
    // The 36 bytes go out as a 20-byte piece and a 16-byte piece, and "stop\n" waits behind the
    // whole command.
    auto write = client.write(id, "ffe0", "ffe1", command);
    auto next = client.write(id, "ffe0", "ffe1", "stop\n");
    settle();
    EXPECT_EQ(service->writtenValues(), QList<QByteArray>{command.left(20)});
    // One millisecond before the first piece's grace ends, the second piece is still held back.
    platform->clock.advance(QtBleClient::kWriteGraceMs - 1);
    settle();
    EXPECT_EQ(service->writes.size(), 1);
    platform->clock.advance(1);
    settle();
    // At exactly kWriteGraceMs the second piece (bytes 20 to 35) follows.
    EXPECT_EQ(service->writtenValues(), (QList<QByteArray>{command.left(20), command.mid(20)}));
    for (const auto& w : service->writes) EXPECT_FALSE(w.withResponse);
    // The device's turn is kept through the last piece's grace, so an error then fails this
    // write only.
    EXPECT_FALSE(write.isReady());
    platform->clock.advance(QtBleClient::kWriteGraceMs);
    test::waitFor(std::move(write));
    settle();
    // Only once the command is done does the queued "stop\n" get written.
    EXPECT_EQ(service->writtenValues().last(), "stop\n");
    platform->clock.advance(QtBleClient::kWriteGraceMs);
    test::waitFor(std::move(next));

    // A refused piece fails the command, and the rest of it is not sent.
    service->writes.clear();
    // The first piece is refused, the command fails with that error, and its second piece is never
    // sent.
    service->lateUnacknowledgedError = "CharacteristicWriteError";
    auto refused = client.write(id, "ffe0", "ffe1", command);
    settle();
    EXPECT_EQ(failureOf(std::move(refused)), "CharacteristicWriteError");
    EXPECT_EQ(service->writtenValues(), QList<QByteArray>{command.left(20)});
    service->lateUnacknowledgedError.clear();
    // After the error is cleared, a one-byte write succeeds once its grace has passed.
    auto fine = client.write(id, "ffe0", "ffe1", "y");
    settle();
    platform->clock.advance(QtBleClient::kWriteGraceMs);
    EXPECT_EQ(failureOf(std::move(fine)), "(succeeded)");

    // Declared with both: the response is awaited.
    service->props[kFfe1] = le::Write | le::WriteNoResponse;
    test::waitFor(client.write(id, "ffe0", "ffe1", "z"));
    EXPECT_TRUE(service->writes.last().withResponse);
}

TEST_F(QtBle, AConnectThatNeverComesUpIsCancelledAndReported) {
    LogCapture log;
    test::waitFor(client.startScan({}));
    const QString id = "11:22:33:44:55:66";
    emit platform->discovery->deviceFound(leDevice(id, "Temp-01"));
    test::waitFor(client.connectToDevice(id));
    // The MTU request waits for the link; it is answered by the outcome of this connect.
    auto mtu = client.requestMtu(id, 512);      // the page waits for the link
    // A repeated connect while the first is being made adds no second link: at the time-out there
    // is one change, one log line and one disconnect request.
    test::waitFor(client.connectToDevice(id));  // a repeated tap
    // At kConnectTimeoutMs - 1 nothing is reported; the last millisecond triggers the time-out.
    platform->clock.advance(QtBleClient::kConnectTimeoutMs - 1);
    EXPECT_TRUE(changes.isEmpty());
    platform->clock.advance(1);
    const QString text = "Connect timed out for " + id;
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0].connected);
    EXPECT_EQ(changes[0].error, text);
    EXPECT_EQ(log.lines(), QStringList{text});
    EXPECT_EQ(*platform->disconnectRequests, 1);
    // The waiting MTU request fails with the same time-out text that the change carries.
    EXPECT_EQ(failureOf(std::move(mtu)), text);

    // A link that came up in time is left alone.
    test::waitFor(client.connectToDevice(id));
    emit platform->central()->connected();
    // A link that came up inside the bound gets no time-out afterwards.
    platform->clock.advance(QtBleClient::kConnectTimeoutMs);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[1].connected);
}

TEST_F(QtBle, AConnectWaitsAtMostItsBoundForTheStackToLetThePreviousLinkGo) {
    const QString id = connectCar();
    // The stack never confirms the end of this link, so the connect below must wait for the
    // teardown bound.
    platform->central()->disconnectSilently = true;  // the stack never confirms the end
    test::waitFor(client.disconnectDevice(id));
    auto connect = client.connectToDevice(id);
    settle();
    // The requested end of the old link is reported at once, before anything about the new
    // connect.
    ASSERT_EQ(changes.size(), 2) << "the old link's end comes first";
    EXPECT_TRUE(changes[1].requested);
    // No new central is made while the old link might still be held.
    EXPECT_EQ(platform->centrals.size(), 1);
    // The scan is already paused while the connect waits.
    EXPECT_TRUE(client.scanPaused()) << "a link is being made";
    // At kTeardownBoundMs - 1 ms the connect still waits and no new central exists; at the bound
    // the new central is created.
    platform->clock.advance(QtBleClient::kTeardownBoundMs - 1);
    settle();
    EXPECT_FALSE(connect.isReady());
    EXPECT_EQ(platform->centrals.size(), 1);
    platform->clock.advance(1);
    test::waitFor(std::move(connect));
    ASSERT_EQ(platform->centrals.size(), 2);
    platform->central()->comeUp();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_TRUE(changes[2].connected);

    // Cancelled while it waits: reported once, and no connection is made.
    platform->central()->disconnectSilently = true;
    test::waitFor(client.disconnectDevice(id));
    // This connect waits for a teardown the stack will not confirm; the second disconnect below
    // cancels it.
    auto cancelled = client.connectToDevice(id);
    settle();
    test::waitFor(client.disconnectDevice(id));
    // A cancelled connect finishes without an error.
    EXPECT_EQ(failureOf(std::move(cancelled)), "(succeeded)");
    platform->clock.advance(QtBleClient::kTeardownBoundMs);
    settle();
    // Changes 3 and 4 come from the two disconnects: the connected link's end and the cancelled
    // connect, each reported once. Passing the bound then creates no central, so the count stays
    // at 2.
    ASSERT_EQ(changes.size(), 5);
    EXPECT_FALSE(changes[4].connected);
    EXPECT_TRUE(changes[4].requested);
    EXPECT_EQ(platform->centrals.size(), 2);
}

// ---- Scanning, adapter, shutdown ----

TEST_F(QtBle, ScanPausesWhileALinkIsBeingMadeAndResumesOnlyIfStillWanted) {
    // The scan pauses while a link is made, and resumes only if it is still wanted at that point.
    test::waitFor(client.startScan({}));
    FakeDiscovery* scan = platform->discovery;
    emit scan->deviceFound(leDevice("00:00:00:00:00:01", "Temp-01"));
    emit scan->deviceFound(leDevice("00:00:00:00:00:02", "Humid-02"));
    EXPECT_TRUE(scan->active);
    // Start counts are measured from here, so each later step checks how many restarts it caused.
    const int starts = scan->starts;

    test::waitFor(client.connectToDevice("00:00:00:00:00:01"));
    EXPECT_FALSE(scan->active);
    EXPECT_TRUE(client.scanPaused());
    // Two restart periods pass while the scan is paused, and no periodic restart happens during
    // them.
    platform->clock.advance(2 * QtBleClient::kScanRestartMs);  // no restart while paused
    EXPECT_EQ(scan->starts, starts);
    // The link coming up resumes the scan with exactly one new start.
    emit platform->central()->connected();
    EXPECT_TRUE(scan->active);
    EXPECT_EQ(scan->starts, starts + 1);

    // The page closed while the next link was being made: the scan stays stopped.
    test::waitFor(client.connectToDevice("00:00:00:00:00:02"));
    EXPECT_FALSE(scan->active);
    // The scan is stopped while a link is being made; when that link comes up, the scan stays
    // stopped.
    test::waitFor(client.stopScan());
    emit platform->central()->connected();
    EXPECT_FALSE(scan->active);
    EXPECT_EQ(scan->starts, starts + 1);

    // A scan asked for while a link is being made begins once it is made (or has failed).
    test::waitFor(client.disconnectDevice("00:00:00:00:00:02"));
    settle();
    test::waitFor(client.connectToDevice("00:00:00:00:00:02"));
    // Asked for during the connect, the scan is deferred rather than started.
    test::waitFor(client.startScan({}));
    EXPECT_FALSE(scan->active);
    emit platform->central()->failed("Connection refused");
    // Even after the connect has failed, the scan waits out kScanSettleMs from the last stop
    // before it begins.
    EXPECT_FALSE(scan->active) << "not until the last stop has settled";
    platform->clock.advance(QtBleClient::kScanSettleMs);
    EXPECT_TRUE(scan->active);
}

TEST_F(QtBle, ScanStartsAfreshPeriodicallyAndAfterALinkLossWithAPauseBetween) {
    test::waitFor(client.startScan({}));
    FakeDiscovery* scan = platform->discovery;
    ASSERT_EQ(scan->starts, 1);
    // After one restart period the scan is stopped, and it starts again kScanSettleMs later:
    // starts goes from 1 to 2, not earlier.
    platform->clock.advance(QtBleClient::kScanRestartMs);
    EXPECT_FALSE(scan->active);
    platform->clock.advance(QtBleClient::kScanSettleMs - 1);
    EXPECT_EQ(scan->starts, 1);
    platform->clock.advance(1);
    EXPECT_TRUE(scan->active);
    EXPECT_EQ(scan->starts, 2);

    // Each scan reports a device again; a name missing the first time may arrive now.
    found.clear();
    // The same address is heard without a name and, one restart cycle later, with one; each scan
    // reports it again, so both reports arrive.
    platform->advertise(leDevice("00:00:00:00:00:07", ""));
    platform->clock.advance(QtBleClient::kScanRestartMs + QtBleClient::kScanSettleMs);
    platform->advertise(leDevice("00:00:00:00:00:07", "Temp-07"));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[1].name, QString("Temp-07"));

    platform->advertise(leDevice("11:22:33:44:55:66", "Car-01", {kFfe0}));
    test::waitFor(client.connectToDevice("11:22:33:44:55:66"));
    emit platform->central()->connected();
    platform->clock.advance(QtBleClient::kScanSettleMs);
    ASSERT_TRUE(scan->active);
    const int beforeLoss = scan->starts;
    // A loss restarts the scan after kScanSettleMs, with exactly one new start.
    emit platform->central()->disconnected();  // the car went out of range
    ASSERT_FALSE(changes.last().connected);
    EXPECT_FALSE(scan->active);
    platform->clock.advance(QtBleClient::kScanSettleMs);
    EXPECT_EQ(scan->starts, beforeLoss + 1);

    // Once the scan is stopped by request, five restart periods bring no new start.
    test::waitFor(client.stopScan());
    const int stopped = scan->starts;
    platform->clock.advance(5 * QtBleClient::kScanRestartMs);
    EXPECT_EQ(scan->starts, stopped);
    EXPECT_FALSE(scan->active);
}

// ---- Scanning on each stack ----

class ScanOnStack : public ::testing::TestWithParam<FakeStack> {
protected:
    // The stack is the test parameter, so each test runs on the plain stack, BlueZ and Windows.
    FakePlatform* platform = new FakePlatform(GetParam());
    QtBleClient client{std::unique_ptr<le::Platform>(platform)};
    QStringList seen;

    void SetUp() override {
        QObject::connect(&client, &BleClient::scanResult,
                         [this](const BleDevice& d) { seen << d.deviceId; });
    }
    // BlueZ is the one stack whose scans here report updates, skip remembered records and need no
    // periodic restarts.
    bool bluez() const { return GetParam() == FakeStack::BlueZ; }
    /// Moves the platform's time on far enough for a stop to reach the adapter.
    void letStopLand() { platform->clock.advance(FakeDiscovery::kStopLagMs); }
};

// The page restarts the scan when it opens (stop, then start), pauses it for a connection and
// stops it when it closes: after each of these the adapter must really stop discovering.
TEST_P(ScanOnStack, TheAdapterStopsDiscoveringDuringAConnectAndAfterTheScanStops) {
    const QBluetoothDeviceInfo sensor = leDevice("00:00:00:00:00:01", "Temp-01");
    test::waitFor(client.startScan({}));
    platform->advertise(sensor);
    test::waitFor(client.stopScan());
    // A start straight after a stop waits for the stop to settle.
    test::waitFor(client.startScan({}));  // a page opened again at once
    EXPECT_FALSE(platform->discovery->active) << "the start waits for the stop to settle";
    platform->clock.advance(QtBleClient::kScanSettleMs);
    EXPECT_TRUE(platform->radioScanning);
    // Starts so far: the first and the one after settling make 2. Other stacks restart once per
    // period, so three periods bring 5; BlueZ gets no periodic restarts and stays at 2.
    platform->clock.advance(3 *
                            QtBleClient::kScanRestartMs);  // restarts, where the stack needs them
    EXPECT_EQ(platform->discovery->starts, bluez() ? 2 : 5);
    platform->advertise(sensor);

    // A connect pauses the scan; once the stop has had time to reach the adapter, the radio really
    // stops scanning.
    test::waitFor(client.connectToDevice(sensor.address().toString()));
    letStopLand();
    EXPECT_FALSE(platform->radioScanning) << "no scan while a link is being made";
    emit platform->central()->connected();
    platform->clock.advance(QtBleClient::kScanSettleMs);
    EXPECT_TRUE(platform->radioScanning) << "resumed once the link is up";

    test::waitFor(client.stopScan());
    letStopLand();
    EXPECT_FALSE(platform->radioScanning) << "the page closed";
    // After a requested stop, no restart turns the radio back on.
    platform->clock.advance(3 * QtBleClient::kScanRestartMs);
    EXPECT_FALSE(platform->radioScanning);
}

TEST_P(ScanOnStack, OnlyDevicesHeardNowAreReportedEachTimeTheyAreHeard) {
    // Remembered from an earlier lesson and switched off since.
    platform->cache.insert("00:00:00:00:00:02", leDevice("00:00:00:00:00:02", "Humid-02"));
    test::waitFor(client.startScan({}));
    EXPECT_TRUE(seen.isEmpty()) << seen.join(",").toStdString();
    // A record without signal strength is a remembered one too, where the stack remembers.
    QBluetoothDeviceInfo silent = leDevice("00:00:00:00:00:03", "Temp-03");
    // A signal strength of 0 marks a record as remembered on BlueZ, which drops it; the other
    // stacks report it.
    silent.setRssi(0);
    emit platform->discovery->deviceFound(silent);
    EXPECT_EQ(seen.size(), bluez() ? 0 : 1);
    seen.clear();

    const QBluetoothDeviceInfo sensor = leDevice("00:00:00:00:00:01", "Temp-01");
    platform->advertise(sensor);
    // BlueZ reports every time the device is heard, so 2; elsewhere the running scan reports it
    // once.
    platform->advertise(sensor);  // reported again only where the stack reports updates
    EXPECT_EQ(seen.size(), bluez() ? 2 : 1);
    // After a restart cycle the device is reported once more on every stack.
    platform->clock.advance(QtBleClient::kScanRestartMs + QtBleClient::kScanSettleMs);
    seen.clear();
    platform->advertise(sensor);  // a new scan, or an update of the running one
    EXPECT_EQ(seen, QStringList{"00:00:00:00:00:01"});
}

// An unplugged adapter is reported on Windows only; a check finds it on every stack, the scan
// then says there is no adapter, and a check after it is plugged in again finds it back.
TEST_P(ScanOnStack, ACheckFindsAnUnpluggedAdapterOnEveryStack) {
    QList<AdapterState> reported;
    QObject::connect(&client, &BleClient::adapterStateChanged,
                     [&](AdapterState s) { reported << s; });
    // The platform answers a check after adapterCheckMs, so the clock is moved on by that much
    // before the result is awaited.
    const auto check = [this] {
        QCoro::Task<AdapterState> task = client.checkAdapter();
        platform->clock.advance(platform->adapterCheckMs);
        return test::waitFor(std::move(task));
    };
    EXPECT_EQ(check(), AdapterState::On);

    // Only Windows reports the removal itself; elsewhere the state stays On until a check finds
    // it.
    platform->removeAdapter();
    const bool windows = GetParam() == FakeStack::Windows;
    EXPECT_EQ(client.adapterState(), windows ? AdapterState::None : AdapterState::On);
    EXPECT_EQ(check(), AdapterState::None);
    // None is emitted once, whether the stack reported it or the check found it.
    EXPECT_EQ(reported, QList<AdapterState>{AdapterState::None}) << "reported once, either way";
    EXPECT_FALSE(client.adapterAvailable());
    // With no adapter the scan is refused.
    EXPECT_THROW(test::waitFor(client.startScan({})), BleError);

    platform->returnAdapter();
    EXPECT_EQ(check(), AdapterState::On);
    EXPECT_TRUE(client.adapterAvailable());
    // Once the adapter is back, a new scan starts after kScanSettleMs.
    test::waitFor(client.startScan({}));
    platform->clock.advance(QtBleClient::kScanSettleMs);
    EXPECT_TRUE(platform->discovery->active);
}

// A system service that never answers holds the check for its bound, then the state stays as it
// was; an answer after the bound changes nothing.
TEST_P(ScanOnStack, ACheckTheSystemDoesNotAnswerEndsAtItsBound) {
    // The system answers 500 ms after the check's bound.
    platform->adapterCheckMs = QtBleClient::kAdapterCheckBoundMs + 500;
    platform->removeAdapter();
    const AdapterState before = client.adapterState();
    QCoro::Task<AdapterState> task = client.checkAdapter();
    platform->clock.advance(QtBleClient::kAdapterCheckBoundMs - 1);
    EXPECT_FALSE(task.isReady());
    platform->clock.advance(1);
    // At the bound the check ends with the state it had before.
    EXPECT_EQ(test::waitFor(std::move(task)), before);
    // The late answer arrives 500 ms after the bound and leaves the state unchanged.
    platform->clock.advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(client.adapterState(), before);
}

// Test names show the stack's name.
INSTANTIATE_TEST_SUITE_P(Stacks, ScanOnStack,
                         ::testing::Values(FakeStack::Plain, FakeStack::BlueZ, FakeStack::Windows),
                         [](const auto& info) { return std::string(stackName(info.param)); });

TEST_F(QtBle, AdapterStateIsReportedAndFollowed) {
    auto* switchedOff = new FakePlatform;
    // An adapter that is switched off is seen as Off as soon as the client is built.
    switchedOff->poweredOn = false;
    QtBleClient off{std::unique_ptr<le::Platform>(switchedOff)};
    EXPECT_EQ(off.adapterState(), AdapterState::Off);

    QList<AdapterState> seen;
    QObject::connect(&client, &BleClient::adapterStateChanged, [&](AdapterState s) { seen << s; });
    EXPECT_EQ(client.adapterState(), AdapterState::On);
    // The second `false` repeats a state already reported and emits nothing, so only Off and then
    // On are seen.
    platform->setPowered(false);
    platform->setPowered(false);
    platform->setPowered(true);
    EXPECT_EQ(seen, (QList<AdapterState>{AdapterState::Off, AdapterState::On}));

    auto* none = new FakePlatform;
    // With no adapter, the state is None from construction.
    none->adapter = false;
    QtBleClient missing{std::unique_ptr<le::Platform>(none)};
    EXPECT_EQ(missing.adapterState(), AdapterState::None);
}

TEST_F(QtBle, DisconnectAllEndsEveryLinkAndWaitsAtMostItsBound) {
    test::waitFor(client.startScan({}));
    // All three devices are scanned so that each can be connected.
    for (const char* address : {"00:00:00:00:00:01", "00:00:00:00:00:02", "00:00:00:00:00:03"})
        emit platform->discovery->deviceFound(leDevice(address, "Temp"));
    test::waitFor(client.connectToDevice("00:00:00:00:00:01"));
    emit platform->central()->connected();
    test::waitFor(client.connectToDevice("00:00:00:00:00:02"));
    emit platform->central()->connected();
    // The third link is still being made, so disconnectAll has to end links in both states.
    test::waitFor(client.connectToDevice("00:00:00:00:00:03"));  // still being made
    changes.clear();

    const int starts = platform->discovery->starts;
    // Every link is ended as requested, with one change each; the scan stays stopped and these
    // losses do not restart it.
    disconnectAllBeforeExit(client);  // the stack confirms on the next turns
    EXPECT_FALSE(platform->discovery->active);
    EXPECT_EQ(platform->discovery->starts, starts) << "no scan restarted by these losses";
    ASSERT_EQ(changes.size(), 3);
    for (const BleConnectionChange& c : changes) {
        EXPECT_FALSE(c.connected);
        EXPECT_TRUE(c.requested);
    }
    // One disconnect request per device, including the one still being made.
    EXPECT_EQ(*platform->disconnectRequests, 3);
    // With no links left, disconnectAll finishes at once.
    test::waitFor(client.disconnectAll());  // nothing left: at once

    // A stack that never confirms holds the exit for the bound only.
    test::waitFor(client.connectToDevice("00:00:00:00:00:01"));
    emit platform->central()->connected();
    // This stack never confirms the end, so disconnectAll finishes only at kDisconnectAllBoundMs:
    // one millisecond before it, the task is still pending.
    platform->central()->disconnectSilently = true;
    auto task = client.disconnectAll();
    settle();
    platform->clock.advance(BleClient::kDisconnectAllBoundMs - 1);
    settle();
    EXPECT_FALSE(task.isReady());
    platform->clock.advance(1);
    test::waitFor(std::move(task));
}

}  // namespace

namespace {

TEST_F(QtBle, NotificationsAreSwitchedByTheFirstSubscriberAndTheLastToLeave) {
    // A lesson and a run listen to one board: the run's stop must not silence the lesson.
    const QString id = connectCar();
    test::waitFor(client.subscribe(id, "ffe0", "ffe1"));
    // The full spelling counts as the same characteristic, so this second subscriber writes
    // nothing to the device.
    test::waitFor(client.subscribe(id, "0000FFE0-0000-1000-8000-00805F9B34FB",
                                   "0000ffe1-0000-1000-8000-00805f9b34fb"));
    FakeService* service = platform->central()->service(kFfe0);
    EXPECT_EQ(service->notificationWrites, QList<bool>{true});
    // One subscriber is still there, so notifications stay on.
    test::waitFor(client.unsubscribe(id, "ffe0", "ffe1"));
    EXPECT_EQ(service->notificationWrites, QList<bool>{true});
    // The last subscriber leaves, and notifications are switched off.
    test::waitFor(client.unsubscribe(id, "ffe0", "ffe1"));
    EXPECT_EQ(service->notificationWrites, (QList<bool>{true, false}));

    // A failed switch counts nobody in; a new link starts with nobody.
    service->requests = FakeService::Answer::Fail;
    EXPECT_THROW(test::waitFor(client.subscribe(id, "ffe0", "ffe1")), BleError);
    service->requests = FakeService::Answer::Normally;
    test::waitFor(client.subscribe(id, "ffe0", "ffe1"));
    EXPECT_EQ(service->notificationWrites, (QList<bool>{true, false, true, true}));
}

}  // namespace
