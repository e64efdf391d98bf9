// SPDX-License-Identifier: GPL-3.0-or-later

#include "serialports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <future>
#include <thread>

#include "support/fakeserialports.h"
#include "support/wait.h"

using namespace dolab;

namespace {

// True once `done` holds, polling with the event loop running; false after 30 s (a hang guard).
template <typename Done>
bool eventually(Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

// The real library cannot open a pseudo-terminal, so only the paths that need no device are
// checked here; the page's behaviour is tested through a fake.
TEST(SerialPorts, HandleOfMissingPortSaysWhyItDoesNotOpenAndClosesQuietly) {
    auto ports = makeSerialPorts();
    (void)ports->portNames();  // must not crash without any port
    auto port = ports->makePort(QStringLiteral("/dev/does-not-exist-dolab"));
    try {
        port->open();
        ADD_FAILURE() << "a missing port opened";
    } catch (const SerialError& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->name(), QString());
    EXPECT_NO_THROW(port->close());
    EXPECT_THROW(port->configure(), SerialError);
}

// Quitting stops waiting for an open that blocks: the exit wait gives up and the open's waiter
// fails as left behind, even though the open succeeds later. The thread left behind keeps the
// handle it uses alive by itself, after the serial service is gone, and lets go when it ends.
TEST(SerialPorts, ExitWaitLeavesABlockedOpenBehind) {
    auto serial = std::make_unique<test::FakeSerialPorts>();
    serial->holdOpen = {QStringLiteral("COM7")};
    const std::shared_ptr<test::OpenGate> gate = serial->gate;
    auto port = serial->makePort(QStringLiteral("COM7"));
    QCoro::Task<void> opening = serial->openPort(port);
    EXPECT_TRUE(port->isBusy());
    ASSERT_TRUE(eventually([&] { return gate->waiting() == 1; }));

    // Off the test's thread, so that a wait that never returns fails the test instead of
    // holding it (the bound is a hang guard, not a measurement).
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> exited = result->get_future();
    std::thread([result, jobs = serial.get()] {
        result->set_value(jobs->shutDown(1000));
    }).detach();
    ASSERT_EQ(exited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(exited.get());
    EXPECT_EQ(gate->waiting(), 1);
    EXPECT_THROW(test::waitFor(std::move(opening)), WorkAbandoned);
    EXPECT_FALSE(port->isBusy());

    const std::weak_ptr<SerialPort> handle = port;
    port.reset();
    serial.reset();
    EXPECT_FALSE(handle.expired());
    gate->release();
    EXPECT_TRUE(eventually([&] { return handle.expired(); }));
}

// Nothing running: the exit wait returns at once, and no open starts afterwards.
TEST(SerialPorts, ExitWaitWithNothingRunningEndsOpening) {
    test::FakeSerialPorts serial;
    auto port = serial.makePort(QStringLiteral("COM3"));
    test::waitFor(serial.openPort(port));
    EXPECT_TRUE(port->isOpen());
    EXPECT_TRUE(serial.shutDown(30000));
    auto other = serial.makePort(QStringLiteral("COM4"));
    EXPECT_THROW(test::waitFor(serial.openPort(other)), WorkAbandoned);
    EXPECT_FALSE(other->isOpen());
    EXPECT_FALSE(other->isBusy());
}
