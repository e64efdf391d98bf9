// SPDX-License-Identifier: GPL-3.0-or-later

#include "serialports.h"

#include <gtest/gtest.h>

using namespace dolab;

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
