// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/channelkey.h"

#include <gtest/gtest.h>

#include "model/storedrun.h"

using namespace dolab;

namespace {

struct KeyCase {
    const char* stored;  // the name a run is stored and exported under
    bool combined;
    const char* device;
    const char* quantity;  // as the panes name it
    const char* key;       // the channel key
};

// A single sensor is stored under its device alone, a combined device's channel under its
// channel key; the quantity of a single sensor comes from the catalogue, none for an unknown one.
const KeyCase kCases[] = {
    {"Temp-01", false, "Temp-01", "Nhiệt độ", "Temp-01,Nhiệt độ"},
    {"SoundF-02", false, "SoundF-02", "Âm thanh", "SoundF-02,Âm thanh"},
    {"Mystery-9", false, "Mystery-9", "", "Mystery-9,"},
    {"V&A-01,Điện áp", true, "V&A-01", "Điện áp", "V&A-01,Điện áp"},
    {"Zelk-1,A,1", true, "Zelk-1", "A,1", "Zelk-1,A,1"},  // commas after the first stay
};

}  // namespace

TEST(ChannelKey, StoredNamesAndChannelKeysReadBackBothWays) {
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.stored);
        const ChannelKey key = ChannelKey::fromStoredName(QString::fromUtf8(c.stored));
        EXPECT_EQ(key.device, QString::fromUtf8(c.device));
        EXPECT_EQ(key.quantity, QString::fromUtf8(c.quantity));
        EXPECT_EQ(key.text(), QString::fromUtf8(c.key));
        EXPECT_EQ(key.storedName(c.combined), QString::fromUtf8(c.stored));
        EXPECT_EQ(ChannelKey::isCombinedName(QString::fromUtf8(c.stored)), c.combined);
        EXPECT_EQ(ChannelKey::parse(key.text()), key);
    }
    EXPECT_EQ(ChannelKey::parse(u"Temp-01"), (ChannelKey{"Temp-01", ""}));
}

// A stored run is found by either name of a channel: the panes use channel keys, the history
// and the files stored names. Another device or quantity is never taken for it.
TEST(ChannelKey, AStoredRunFindsEachChannelByEitherName) {
    const StoredRun run{{{"Temp-01", "°C", {1.0}},
                         {"V&A-01,Điện áp", "V", {2.0}},
                         {"V&A-01,Dòng điện", "A", {3.0}}},
                        100,
                        1};
    const auto valueOf = [&](const QString& name) {
        const RunEntry* e = run.find(name);
        return e ? e->data.front() : -1.0;
    };
    EXPECT_EQ(valueOf("Temp-01"), 1.0);
    EXPECT_EQ(valueOf("Temp-01,Nhiệt độ"), 1.0);
    EXPECT_EQ(valueOf("V&A-01,Điện áp"), 2.0);
    EXPECT_EQ(valueOf("V&A-01,Dòng điện"), 3.0);
    EXPECT_EQ(valueOf("Temp-02,Nhiệt độ"), -1.0);
    EXPECT_EQ(valueOf("Temp-01,Độ ẩm"), -1.0);
    EXPECT_EQ(valueOf("V&A-01"), -1.0);
}
