// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "ultis/listcambien.h"

using namespace dolab;

// Each listed position is checked for both its id and its display name, since other code reads
// catalogue entries by index and reordering the catalogue would break those readers.
TEST(Catalogue, EntriesOtherCodeUsesByPosition) {
    // ASSERT rather than EXPECT stops the test on a wrong size, so the indexing below never runs
    // past the end.
    ASSERT_EQ(cambiens().size(), 28);
    const struct {
        int pos;
        const char* id;
        const char* name;
    } cases[] = {
        {0, "Temp", "Nhiệt độ"},         {1, "Humid", "Độ ẩm"},
        {2, "Pressure", "Áp suất"},      {10, "Current", "Dòng điện"},
        {11, "Voltage", "Điện áp"},      {12, "SoundF", "Âm thanh"},
        {13, "Position", "Vị trí"},      {15, "Altitude", "Độ cao"},
        {16, "Z Accel", "Gia tốc Z"},    {17, "Velocity", "Tốc độ"},
        {18, "V&A", "Cảm biến dòng áp"}, {23, "Car", "Robot thi đấu"},
        {27, "Light", "Cường độ sáng"},
    };
    for (const auto& c : cases) {
        // Adds the position to any failure reported inside this loop iteration.
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(cambiens()[c.pos].id, QString::fromUtf8(c.id));
        EXPECT_EQ(cambiens()[c.pos].name, QString::fromUtf8(c.name));
    }
    // Position reports in its second unit; combined devices carry no units.
    EXPECT_EQ(cambiens()[13].hesoFor("cm"), (HesoPair{1, 0}));
    EXPECT_FALSE(cambiens()[18].donvi.has_value());
    EXPECT_EQ(cambiens()[6].donvi, QStringList{""});
}

TEST(Catalogue, CombinedKeysMapToTheirChannelsInOrder) {
    const struct {
        const char* key;
        QList<int> positions;
    } cases[] = {{"V&A", {10, 11}}, {"H&T", {1, 0}},       {"P&T", {2, 0}},
                 {"QD", {10, 11}},  {"Alt_Acc", {15, 16}}, {"Distance", {13, 17}}};
    // Positions come in the key's own order: "H&T" gives humidity (1) before temperature (0).
    for (const auto& c : cases) EXPECT_EQ(cambienMapping(c.key), c.positions) << c.key;
    EXPECT_FALSE(cambienMapping("Temp").has_value());
    // Single-channel keys have no mapping, and lookup is case-sensitive.
    EXPECT_FALSE(cambienMapping("v&a").has_value());
}

TEST(Catalogue, DeviceNameKeys) {
    const struct {
        const char* name;
        bool carRule;
        const char* key;
    } cases[] = {
        {"Temp-01", false, "Temp"}, {"Temp01", false, ""},      {"-x", false, ""},
        {"V&A-01-b", false, "V&A"}, {"Car", false, ""},         {"Car", true, "Car"},
        {"Car42", true, "Car"},     {"Car-SIM1", false, "Car"}, {"", true, ""},
        {"-Car", true, ""},
    };
    // The key is the text before the first hyphen; without a hyphen it is empty unless carRule is
    // set and the name starts with "Car", as "Car42" shows. A leading hyphen gives an empty key
    // even then.
    for (const auto& c : cases)
        EXPECT_EQ(deviceNameKey(QString::fromUtf8(c.name), c.carRule), QString::fromUtf8(c.key))
            << c.name << " carRule=" << c.carRule;
    EXPECT_EQ(findCambien(deviceNameKey("Temp-01")), &cambiens()[0]);
    // An empty key finds no entry, so the lookup returns nullptr.
    EXPECT_EQ(findCambien(deviceNameKey("Temp01")), nullptr);
    EXPECT_TRUE(isControllerName("BDK-7"));
    // "Carrot" passes, so the names in these cases are matched by prefix; "bdk-7" fails because
    // case matters.
    EXPECT_TRUE(isControllerName("Carrot"));
    EXPECT_FALSE(isControllerName("bdk-7"));
}

TEST(Catalogue, UnitConversionWithEntryDecimals) {
    const Cambien& temp = cambiens()[0];
    const Cambien& force = cambiens()[9];
    // 25 × 1.8 + 32 = 77.
    EXPECT_DOUBLE_EQ(convertUnit(25, *temp.hesoFor("°F")), 77);
    EXPECT_DOUBLE_EQ(convertUnit(1.5, *force.hesoFor("mN")), 1500);
    EXPECT_EQ(formatConverted(25, *temp.hesoFor("°F"), temp.doPhangiai), "77.00");
    // 0.0005 rounded to 3 decimals gives "0.001".
    EXPECT_EQ(formatConverted(0.0005, *cambiens()[10].hesoFor("A"), 3), "0.001");
    EXPECT_EQ(formatConverted(std::nan(""), {1, 0}, 2), "NaN");
}

TEST(Catalogue, ListsKeepTheirContractOrder) {
    ASSERT_EQ(scanFilter().size(), 24);
    EXPECT_EQ(scanFilter().first(), "Temp");
    EXPECT_EQ(scanFilter().last(), "Light");
    // The filter holds 24 ids and leaves out "Car".
    EXPECT_FALSE(scanFilter().contains("Car"));
    EXPECT_EQ(serviceUuid().size(), 4);
    EXPECT_EQ(characteristicUuid()[3], "0000FFE1-0000-1000-8000-00805F9B34FB");
    EXPECT_EQ(listMamau().first(), 0xFF2196F3u);
    EXPECT_EQ(listMamau()[7], 0xFF18FFFFu);
    EXPECT_EQ(lession()[1], "Lò sấy nông sản");
}
