// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/fakebleclient.h"

#include <gtest/gtest.h>

#include "support/wait.h"

using namespace dolab;

// A failure keyed "write:B" makes that device's write throw BleError. Only the one-byte write to A
// is recorded, so a failed write does not appear in writes.
TEST(FakeBleClient, RecordsWritesAndThrowsScriptedFailures) {
    test::FakeBleClient client;
    client.failures["write:B"] = "gatt error";
    client.linkUp({"A", "B"});
    test::waitFor(client.write("A", "s", "c", QByteArray("\x01", 1)));
    EXPECT_THROW(test::waitFor(client.write("B", "s", "c", QByteArray())), BleError);
    ASSERT_EQ(client.writes.size(), 1);
    EXPECT_EQ(client.writesTo("A").first(), QByteArray("\x01", 1));
}
