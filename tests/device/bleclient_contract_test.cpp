// The connection rules that every BLE client keeps, run against the scripted client of the tests,
// the simulator and the Qt client on a scripted platform, so that the three cannot drift apart:
// what a page or run control sees of a device must not depend on which client stands behind it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>

#include "ble/simulatedbleclient.h"
#include "qtbleclient.h"
#include "support/fakebleclient.h"
#include "support/fakeleplatform.h"
#include "support/wait.h"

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

private:
    static constexpr double kDelayMs = 100;
    SimulatedBleClient sim_{SimulatedBleClient::Clock::Manual};
    sim::SimDevice* device_ = nullptr;
};

class QtDriver : public Driver {
public:
    QtDriver() {
        platform_->setupCentral = [](FakeCentral& c) {
            c.serviceIds = {kFfe0};
            c.serviceChars[kFfe0] = {kFfe1};
        };
        test::waitFor(qt_.startScan({}));
        emit platform_->discovery->deviceFound(leDevice(kId, "Temp-01", {kFfe0}));
    }
    BleClient& client() override { return qt_; }
    QString device() const override { return kId; }
    QString service() const override { return "ffe0"; }
    QString characteristic() const override { return "ffe1"; }
    void linkComesUp() override { emit platform_->centrals.last()->connected(); }
    void linkFails(const QString& error) override {
        // The stack reports the error, then the end of the link if there was one.
        emit platform_->centrals.last()->failed(error);
        emit platform_->centrals.last()->disconnected();
    }
    void failNextDiscovery(const QString& error) override {
        platform_->centrals.last()->discoveryError = error;
    }

private:
    static inline const QString kId = "11:22:33:44:55:66";
    FakePlatform* platform_ = new FakePlatform;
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

    /// The error text of a task that must fail, or a marker when it succeeds.
    template <typename T>
    QString failureOf(QCoro::Task<T> task) {
        try {
            test::waitFor(std::move(task));
        } catch (const BleError& e) {
            return e.message();
        }
        return "(succeeded)";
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

    test::waitFor(client().connectToDevice(id()));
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

INSTANTIATE_TEST_SUITE_P(
    EveryClient, ClientContract,
    ::testing::Values(Kind{"Fake", [] { return std::unique_ptr<Driver>(new FakeDriver); }},
                      Kind{"Simulator", [] { return std::unique_ptr<Driver>(new SimDriver); }},
                      Kind{"Qt", [] { return std::unique_ptr<Driver>(new QtDriver); }}),
    [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

}  // namespace
