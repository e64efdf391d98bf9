#include "serialports.h"

#include <gtest/gtest.h>

using namespace dolab;

// The real library cannot open a pseudo-terminal, so only the paths that need no device are
// checked here; the page's behaviour is tested through a fake.
TEST(SerialPorts, HandleOfMissingPortNeverOpensAndClosesQuietly) {
    auto ports = makeSerialPorts();
    (void)ports->portNames();  // must not crash without any port
    auto port = ports->makePort(QStringLiteral("/dev/does-not-exist-dolab"));
    EXPECT_FALSE(port->open());
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->name(), QString());
    EXPECT_NO_THROW(port->close());
    EXPECT_THROW(port->configure(), SerialError);
}
