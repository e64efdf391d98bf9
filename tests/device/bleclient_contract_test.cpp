// SPDX-License-Identifier: GPL-3.0-or-later

// The connection rules that every BLE client keeps, run against the scripted client of the tests,
// the simulator and the Qt client on a scripted platform playing each Bluetooth stack, so that
// they cannot drift apart: what a page or run control sees of a device must not depend on which
// client, or which stack, stands behind it. Then what only the Qt client meets, on every stack:
// answers inside the call, turns handed over to a link that has gone, errors after their request.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <optional>

#include "ble/simulatedbleclient.h"
#include "qtbleclient.h"
#include "support/fakebleclient.h"
#include "support/fakeleplatform.h"
#include "support/wait.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::test;

namespace {

/// One client and one device it can reach, with the moves that only the outside world makes:
/// the link coming up or failing while it is being made.
class Driver {
public:
    virtual ~Driver() = default;
    virtual BleClient& client() = 0;
    virtual QString device() const = 0;
    virtual QString service() const = 0;
    virtual QString characteristic() const = 0;
    virtual void linkComesUp() = 0;
    virtual void linkFails(const QString& error) = 0;
    /// The next service discovery on the device fails with `error`.
    virtual void failNextDiscovery(const QString& error) = 0;
    /// Time passes on the client's clock.
    virtual void pass(int ms) = 0;
    /// What the device got written, in the order it got it.
    virtual QByteArray received() const = 0;
};

class FakeDriver : public Driver {
public:
    FakeDriver() { fake_.addStandardService("A"); }
    BleClient& client() override { return fake_; }
    QString device() const override { return "A"; }
    QString service() const override { return fake_.services["A"][0].uuid; }
    QString characteristic() const override { return fake_.services["A"][0].characteristics[0]; }
    void linkComesUp() override { fake_.emitConnection("A", true); }
    void linkFails(const QString& error) override { fake_.emitConnection("A", false, error); }
    void failNextDiscovery(const QString& error) override { fake_.failures["discover:A"] = error; }
    void pass(int) override {}
    QByteArray received() const override { return fake_.writesTo("A").join(); }

private:
    FakeBleClient fake_;
};

class SimDriver : public Driver {
public:
    SimDriver() {
        sim_.setManualConnectDelay(kDelayMs);
        device_ = sim_.deviceNamed("Temp-SIM1");
    }
    BleClient& client() override { return sim_; }
    QString device() const override { return device_->id(); }
    QString service() const override { return device_->serviceUuid(); }
    QString characteristic() const override { return device_->characteristicUuid(); }
    void linkComesUp() override { sim_.advance(kDelayMs); }
    void linkFails(const QString& error) override { sim_.dropDevice(device_->id(), error); }
    void failNextDiscovery(const QString& error) override {
        sim_.failNext("discover", device_->id(), 1, error);
    }
    void pass(int ms) override { sim_.advance(ms); }
    QByteArray received() const override { return device_->writes().join(); }

private:
    static constexpr double kDelayMs = 100;
    SimulatedBleClient sim_{SimulatedBleClient::Clock::Manual};
    sim::SimDevice* device_ = nullptr;
};

/// The Qt client on the scripted platform; its characteristic takes writes without response,
/// as the robot car's does.
class QtDriver : public Driver {
public:
    explicit QtDriver(FakeStack stack) : platform_(new FakePlatform(stack)) {
        platform_->setupCentral = [](FakeCentral& c) {
            c.serviceIds = {kFfe0};
            c.serviceChars[kFfe0] = {kFfe1};
            c.setupService = [](FakeService& s) {
                s.props[kFfe1] = le::WriteNoResponse | le::Notify;
            };
        };
        test::waitFor(qt_.startScan({}));
        emit platform_->discovery->deviceFound(leDevice(kId, "Temp-01", {kFfe0}));
    }
    BleClient& client() override { return qt_; }
    QString device() const override { return kId; }
    QString service() const override { return "ffe0"; }
    QString characteristic() const override { return "ffe1"; }
    void linkComesUp() override { platform_->central()->comeUp(); }
    void linkFails(const QString& error) override { platform_->central()->fail(error); }
    void failNextDiscovery(const QString& error) override {
        platform_->central()->discoveryError = error;
    }
    void pass(int ms) override { platform_->clock.advance(ms); }
    QByteArray received() const override {
        QByteArray out;
        for (const FakeCentral* c : platform_->centrals)
            if (c && c->service(kFfe0)) out += c->service(kFfe0)->arrived.join();
        return out;
    }

private:
    static inline const QString kId = "11:22:33:44:55:66";
    FakePlatform* platform_;
    QtBleClient qt_{std::unique_ptr<le::Platform>(platform_)};
};

const QByteArray kStopFrame("\x02\x79\x00\x00\xFF", 5);

using MakeDriver = std::function<std::unique_ptr<Driver>()>;

struct Kind {
    const char* name;
    MakeDriver make;
};

// Test names and failures show the client's name, not its bytes.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

class ClientContract : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        driver = GetParam().make();
        QObject::connect(&client(), &BleClient::connectionChanged,
                         [this](const BleConnectionChange& c) { changes << c; });
    }
    BleClient& client() { return driver->client(); }
    QString id() const { return driver->device(); }

    /// The error text of a task that must fail, or a marker when it succeeds. Time passes on the
    /// client's clock while the task waits (writes keep a grace, a new link may wait for the end
    /// of the previous one).
    template <typename T>
    QString failureOf(QCoro::Task<T> task) {
        auto result = std::make_shared<std::optional<QString>>();
        auto tracker = track(std::move(task), result);
        for (int waited = 0; !*result && waited <= kPatienceMs; waited += kStepMs) {
            QCoreApplication::processEvents();
            if (!*result) driver->pass(kStepMs);
        }
        return result->value_or("(still waiting)");
    }
    /// Lets everything on its way happen: the stack's late reports, the client's bounds.
    void settle() {
        for (int waited = 0; waited <= kPatienceMs; waited += kStepMs) {
            QCoreApplication::processEvents();
            driver->pass(kStepMs);
        }
        QCoreApplication::processEvents();
    }
    void connectAndComeUp() {
        ASSERT_EQ(failureOf(client().connectToDevice(id())), kSucceeded);
        driver->linkComesUp();
        ASSERT_EQ(changes.size(), 1);
        ASSERT_TRUE(changes[0].connected);
    }
    /// Every operation that needs a link, each with the text it fails with.
    QStringList operationFailures() {
        const QString s = driver->service(), c = driver->characteristic();
        return {failureOf(client().discoverServices(id())),
                failureOf(client().subscribe(id(), s, c)),
                failureOf(client().unsubscribe(id(), s, c)),
                failureOf(client().write(id(), s, c, kStopFrame)),
                failureOf(client().requestMtu(id(), 512))};
    }

    std::unique_ptr<Driver> driver;
    QList<BleConnectionChange> changes;

    static inline const QString kSucceeded = "(succeeded)";

private:
    // Longer than every bound of a stack's silence the client waits out (not the operations'
    // time-outs, which end the link).
    static constexpr int kPatienceMs = 3000;
    static constexpr int kStepMs = 10;

    template <typename T>
    static QCoro::Task<void> track(QCoro::Task<T> task,
                                   std::shared_ptr<std::optional<QString>> result) {
        try {
            co_await std::move(task);
            *result = kSucceeded;
        } catch (const BleError& e) {
            *result = e.message();
        }
    }
};

TEST_P(ClientContract, OperationsAreRefusedUntilTheLinkIsUp) {
    const QStringList refused(5, notConnectedText(id()));
    EXPECT_EQ(operationFailures(), refused) << "no connection";

    test::waitFor(client().connectToDevice(id()));
    EXPECT_TRUE(changes.isEmpty()) << "the link is still being made";
    const QString s = driver->service(), c = driver->characteristic();
    EXPECT_EQ(failureOf(client().discoverServices(id())), notConnectedText(id()));
    EXPECT_EQ(failureOf(client().write(id(), s, c, kStopFrame)), notConnectedText(id()));

    driver->linkComesUp();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes[0].connected);
    EXPECT_EQ(operationFailures(), QStringList(5, "(succeeded)"));

    driver->linkFails("Remote host closed");
    EXPECT_EQ(operationFailures(), refused) << "after the loss";
}

TEST_P(ClientContract, MtuRequestedWhileConnectingAnswersOnceTheLinkIsUp) {
    test::waitFor(client().connectToDevice(id()));
    auto mtu = client().requestMtu(id(), 512);
    QCoreApplication::processEvents();
    EXPECT_FALSE(mtu.isReady()) << "it waits for the connection change";
    driver->linkComesUp();
    EXPECT_GE(test::waitFor(std::move(mtu)), 23);
    // Once up, at once.
    auto again = client().requestMtu(id(), 512);
    EXPECT_TRUE(again.isReady());
    EXPECT_GE(test::waitFor(std::move(again)), 23);
}

TEST_P(ClientContract, MtuRequestedWhileConnectingFailsWithTheFailedConnectionsError) {
    test::waitFor(client().connectToDevice(id()));
    auto mtu = client().requestMtu(id(), 512);
    driver->linkFails("Connection timed out");
    EXPECT_EQ(failureOf(std::move(mtu)), "Connection timed out");
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0].connected);
    EXPECT_EQ(failureOf(client().requestMtu(id(), 512)), notConnectedText(id()));
}

TEST_P(ClientContract, DisconnectIsAcceptedInEveryStateAndReportedAsRequested) {
    test::waitFor(client().disconnectDevice(id()));  // nothing to end

    test::waitFor(client().connectToDevice(id()));
    auto mtu = client().requestMtu(id(), 512);
    test::waitFor(client().disconnectDevice(id()));  // while connecting
    QCoreApplication::processEvents();
    EXPECT_EQ(failureOf(std::move(mtu)), notConnectedText(id()));
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_FALSE(changes.last().connected);
    EXPECT_TRUE(changes.last().requested);

    EXPECT_EQ(failureOf(client().connectToDevice(id())), kSucceeded);
    driver->linkComesUp();
    test::waitFor(client().disconnectDevice(id()));  // connected
    QCoreApplication::processEvents();
    EXPECT_FALSE(changes.last().connected);
    EXPECT_TRUE(changes.last().requested);
    EXPECT_EQ(failureOf(client().discoverServices(id())), notConnectedText(id()));
}

// The stack discovers once per connection: a discovery that fails ends the link with its error,
// reported as a loss, and only a new connection can try again.
TEST_P(ClientContract, AFailedDiscoveryEndsTheLinkWithItsError) {
    test::waitFor(client().connectToDevice(id()));
    driver->linkComesUp();
    ASSERT_EQ(changes.size(), 1);
    driver->failNextDiscovery("Remote device disconnected");
    EXPECT_EQ(failureOf(client().discoverServices(id())), "Remote device disconnected");
    QCoreApplication::processEvents();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_FALSE(changes[1].connected);
    EXPECT_FALSE(changes[1].requested);
    EXPECT_EQ(changes[1].error, "Remote device disconnected");
    EXPECT_EQ(operationFailures(), QStringList(5, notConnectedText(id())));
}

// A stack may deliver pieces of a write without response given back to back tail first.
TEST_P(ClientContract, ACommandLongerThanOnePieceArrivesWholeAndInOrder) {
    connectAndComeUp();
    const QString s = driver->service(), c = driver->characteristic();
    const QByteArray command = "forward 100;turn left 90;forward 50\n";  // 36 bytes
    EXPECT_EQ(failureOf(client().write(id(), s, c, command)), kSucceeded);
    EXPECT_EQ(failureOf(client().write(id(), s, c, "stop\n")), kSucceeded);
    settle();  // anything still on its way arrives
    EXPECT_EQ(driver->received(), command + "stop\n");
}

// A stack that still holds the device's link would report the new link at once and then end it
// with the old one.
TEST_P(ClientContract, AConnectWhileADisconnectIsPendingIsReportedAfterTheOldLinksEnd) {
    connectAndComeUp();
    auto down = client().disconnectDevice(id());
    auto up = client().connectToDevice(id());
    EXPECT_EQ(failureOf(std::move(down)), kSucceeded);
    EXPECT_EQ(failureOf(std::move(up)), kSucceeded);
    driver->linkComesUp();
    settle();
    ASSERT_EQ(changes.size(), 3);
    EXPECT_FALSE(changes[1].connected);
    EXPECT_TRUE(changes[1].requested);
    EXPECT_TRUE(changes[2].connected);
    EXPECT_EQ(operationFailures(), QStringList(5, kSucceeded)) << "the new link works";
}

// Some stacks report nothing when a connection being made is cancelled, others report its end.
TEST_P(ClientContract, ACancelledConnectIsReportedOnceAndTheDeviceConnectsAgain) {
    EXPECT_EQ(failureOf(client().connectToDevice(id())), kSucceeded);
    EXPECT_EQ(failureOf(client().disconnectDevice(id())), kSucceeded);
    settle();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes[0].connected);
    EXPECT_TRUE(changes[0].requested);

    EXPECT_EQ(failureOf(client().connectToDevice(id())), kSucceeded);
    driver->linkComesUp();
    settle();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[1].connected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryClient, ClientContract,
    ::testing::Values(
        Kind{"Fake", [] { return std::unique_ptr<Driver>(new FakeDriver); }},
        Kind{"Simulator", [] { return std::unique_ptr<Driver>(new SimDriver); }},
        Kind{"Qt", [] { return std::unique_ptr<Driver>(new QtDriver(FakeStack::Plain)); }},
        Kind{"BlueZ", [] { return std::unique_ptr<Driver>(new QtDriver(FakeStack::BlueZ)); }},
        Kind{"Windows", [] { return std::unique_ptr<Driver>(new QtDriver(FakeStack::Windows)); }}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

// ---- What the Qt client meets on every stack ----

}  // namespace

namespace dolab::test {
// Test names and failures show the stack's name.
void PrintTo(FakeStack stack, std::ostream* os) { *os << stackName(stack); }
}  // namespace dolab::test

namespace {

class QtClientOnEveryStack : public ::testing::TestWithParam<FakeStack> {
protected:
    void SetUp() override {
        platform->setupCentral = [](FakeCentral& c) {
            c.serviceIds = {kFfe0};
            c.serviceChars[kFfe0] = {kFfe1};
            c.setupService = [](FakeService& s) {
                s.props[kFfe1] = le::WriteNoResponse | le::Notify;
            };
        };
        QObject::connect(&client, &BleClient::connectionChanged,
                         [this](const BleConnectionChange& c) { changes << c; });
        test::waitFor(client.startScan({}));
        emit platform->discovery->deviceFound(leDevice(kId, "Car-01", {kFfe0}));
    }
    /// Connects the car and discovers its services.
    FakeService* connectCar() {
        test::waitFor(client.connectToDevice(kId));
        platform->central()->comeUp();
        test::waitFor(client.discoverServices(kId));
        return platform->central()->service(kFfe0);
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    template <typename T>
    static QString failureOf(QCoro::Task<T> task) {
        try {
            test::waitFor(std::move(task));
        } catch (const BleError& e) {
            return e.message();
        }
        return "(succeeded)";
    }

    static inline const QString kId = "11:22:33:44:55:66";
    FakePlatform* platform = new FakePlatform(GetParam());
    QtBleClient client{std::unique_ptr<le::Platform>(platform)};
    QList<BleConnectionChange> changes;
};

// BlueZ answers a connection it already holds, the service discovery and the details inside the
// call; the other stacks later. The client must end up in the same place either way.
TEST_P(QtClientOnEveryStack, AnswersInsideTheCallGiveTheSameResultsAsLaterAnswers) {
    platform->holdLink(kId);
    test::waitFor(client.connectToDevice(kId));
    const bool inside = GetParam() == FakeStack::BlueZ;
    EXPECT_EQ(changes.size(), inside ? 1 : 0);
    if (!inside) platform->central()->comeUp();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes[0].connected);
    EXPECT_FALSE(client.scanPaused());
    EXPECT_EQ(test::waitFor(client.requestMtu(kId, 512)), 23);

    const QList<BleService> services = test::waitFor(client.discoverServices(kId));
    ASSERT_EQ(services.size(), 1);
    EXPECT_EQ(services[0].uuid, "0000ffe0-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(services[0].characteristics, QStringList{"0000ffe1-0000-1000-8000-00805f9b34fb"});
    test::waitFor(client.subscribe(kId, "ffe0", "ffe1"));
    auto write = client.write(kId, "ffe0", "ffe1", "stop\n");
    settle();
    platform->clock.advance(QtBleClient::kWriteGraceMs);
    EXPECT_EQ(failureOf(std::move(write)), "(succeeded)");
    EXPECT_EQ(platform->central()->service(kFfe0)->arrived, QList<QByteArray>{"stop\n"});

    // No watchdog is left behind to end the link.
    platform->clock.advance(QtBleClient::kConnectTimeoutMs);
    settle();
    EXPECT_EQ(changes.size(), 1);
}

// The queue hands the turn over one event-loop turn before the next operation resumes: a loss in
// between must fail that operation with the loss's error before it asks anything of the stack.
TEST_P(QtClientOnEveryStack, ALossBetweenTheHandOverAndTheResumeFailsTheQueuedOperation) {
    FakeService* service = connectCar();
    auto first = client.write(kId, "ffe0", "ffe1", "start\n");
    auto queued = client.write(kId, "ffe0", "ffe1", "stop\n");
    settle();
    platform->clock.advance(QtBleClient::kWriteGraceMs);
    test::waitFor(std::move(first));  // the turn is handed over; `queued` resumes later
    EXPECT_FALSE(queued.isReady());
    platform->central()->fail("Remote host closed");
    settle();
    platform->clock.advance(QtBleClient::kWriteGraceMs);
    EXPECT_EQ(failureOf(std::move(queued)), "Remote host closed");
    EXPECT_EQ(service->writtenValues(), QList<QByteArray>{"start\n"}) << "no call on a dead link";
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[1].error, "Remote host closed");
}

// Windows reports the failure of a write without response well after the write's grace: it must
// not fail the operation that holds the turn by then. Elsewhere it fails the write itself.
TEST_P(QtClientOnEveryStack, AWriteErrorIsReportedOnceAndFailsNoOtherOperation) {
    LogCapture log;
    FakeService* service = connectCar();
    service->lateUnacknowledgedError = "CharacteristicWriteError";
    service->requests = FakeService::Answer::Never;  // the subscription waits for the device
    auto write = client.write(kId, "ffe0", "ffe1", "stop\n");
    auto subscribe = client.subscribe(kId, "ffe0", "ffe1");
    settle();
    platform->clock.advance(QtBleClient::kWriteGraceMs);
    settle();
    platform->clock.advance(FakeService::kLateErrorMs);  // any late error comes now
    settle();
    EXPECT_FALSE(subscribe.isReady());
    emit service->notificationsSet(kFfe1, true);
    EXPECT_EQ(failureOf(std::move(subscribe)), "(succeeded)");

    const bool late = GetParam() == FakeStack::Windows;
    EXPECT_EQ(failureOf(std::move(write)), late ? "(succeeded)" : "CharacteristicWriteError");
    const QStringList logged{
        "Bluetooth error with no request waiting for it: "
        "CharacteristicWriteError " +
        kId};
    EXPECT_EQ(log.lines(), late ? logged : QStringList{});
    EXPECT_EQ(changes.size(), 1) << "the link stays";
}

INSTANTIATE_TEST_SUITE_P(Stacks, QtClientOnEveryStack,
                         ::testing::Values(FakeStack::Plain, FakeStack::BlueZ, FakeStack::Windows),
                         [](const ::testing::TestParamInfo<FakeStack>& info) {
                             return std::string(stackName(info.param));
                         });

}  // namespace
