// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "ultis/listcambien.h"

using namespace dolab;

// Every spelling a platform or the identifier lists use for the same UUID must match, and
// different UUIDs must not, whatever their case or form.
TEST(UuidMatch, SameUuidInEverySpellingMatches) {
    const struct {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {
        // The upper-case 0xFFE0 entry against the platform's lower-case form (and back).
        {"0000FFE0-0000-1000-8000-00805F9B34FB", "0000ffe0-0000-1000-8000-00805f9b34fb", true},
        {"0000ffe1-0000-1000-8000-00805f9b34fb", "0000FFE1-0000-1000-8000-00805F9B34FB", true},
        // 16-bit short forms stand for the Bluetooth base UUID.
        {"4321", "00004321-0000-1000-8000-00805f9b34fb", true},
        {"4320", "00004320-0000-1000-8000-00805F9B34FB", true},
        {"ffe0", "0000FFE0-0000-1000-8000-00805F9B34FB", true},
        {"FFE0", "ffe0", true},
        // 32-bit short form and braces.
        {"00004321", "4321", true},
        {"{00004321-0000-1000-8000-00805f9b34fb}", "4321", true},
        {"{4A5C0000-0000-0000-0000-5C1E741F1C00}", "4a5c0000-0000-0000-0000-5c1e741f1c00", true},
        // A service is not its characteristic; a vendor UUID is not a base UUID.
        {"4321", "4320", false},
        {"0000ffe0-0000-1000-8000-00805f9b34fb", "0000ffe1-0000-1000-8000-00805f9b34fb", false},
        {"4a5c0000-0000-0000-0000-5c1e741f1c00", "4a5c0000-0003-0000-0000-5c1e741f1c00", false},
        {"4a5c", "4a5c0000-0000-0000-0000-5c1e741f1c00", false},
        // Texts that are not UUIDs match only themselves.
        {"not-a-uuid", "not-a-uuid", true},
        {"not-a-uuid", "NOT-A-UUID", false},
        {"", "4321", false},
        {"43210", "00043210-0000-1000-8000-00805f9b34fb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uuidMatches(c.a, c.b), c.match) << c.a << " vs " << c.b;
        EXPECT_EQ(uuidMatches(c.b, c.a), c.match) << c.b << " vs " << c.a;
    }
}

TEST(UuidMatch, PlatformFormsFindTheirEntryInTheIdentifierLists) {
    // What the platform reports: lower-case 128-bit without braces.
    const QStringList services = {"4a5c0000-0000-0000-0000-5c1e741f1c00",
                                  "00004321-0000-1000-8000-00805f9b34fb",
                                  "0000ffe0-0000-1000-8000-00805f9b34fb"};
    const QStringList characteristics = {"4a5c0000-0003-0000-0000-5c1e741f1c00",
                                         "00004320-0000-1000-8000-00805f9b34fb",
                                         "0000ffe1-0000-1000-8000-00805f9b34fb"};
    for (const QString& s : services) {
        EXPECT_TRUE(uuidMatchesAny(s, serviceUuid())) << s.toStdString();
        EXPECT_TRUE(uuidMatchesAny(s.toUpper(), serviceUuid())) << s.toStdString();
        EXPECT_FALSE(uuidMatchesAny(s, characteristicUuid())) << s.toStdString();
    }
    for (const QString& c : characteristics) {
        EXPECT_TRUE(uuidMatchesAny(c, characteristicUuid())) << c.toStdString();
        EXPECT_FALSE(uuidMatchesAny(c, serviceUuid())) << c.toStdString();
    }
    // Generic access is no data service.
    EXPECT_FALSE(uuidMatchesAny("00001800-0000-1000-8000-00805f9b34fb", serviceUuid()));
    EXPECT_EQ(canonicalUuid("0000FFE0-0000-1000-8000-00805F9B34FB"),
              "0000ffe0-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(canonicalUuid("4321"), "00004321-0000-1000-8000-00805f9b34fb");
    EXPECT_EQ(canonicalUuid("xyz"), "");
}
