// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "model/cambienhienthi.h"
#include "model/dulieucambien.h"
#include "model/sodocambien.h"
#include "state/channelregistry.h"
#include "state/viewingstate.h"
#include "ultis/listcambien.h"

using namespace dolab;

TEST(Records, TextForms) {
    // The first catalogue entry, paired with a device name, gives one channel with all of its
    // details.
    const SodoCambien temp =
        SodoCambien::fromCatalogue(BleDevice{"AA:BB", QString("Temp-01")}, cambiens()[0]);
    // Lists are shown in brackets, and a missing sampling rate is shown as null.
    EXPECT_EQ(temp.toString(),
              "SodoCambien(bluetoothDevice: Temp-01, tenCambien: Nhiệt độ, donvi: [°C, °F, °K], "
              "icon: assets/icons/temp.jpg, heso: [[1.0, 0.0], [1.8, 32.0], [1.0, 273.0]], "
              "tanso: null, doPhangiai: 2, daido: [-20.0, 130.0])");
    // The channel key is the device name and the channel name, joined by a comma.
    EXPECT_EQ(temp.channelKey(), "Temp-01,Nhiệt độ");

    EXPECT_EQ((CambienHienthi{"Temp-01,Nhiệt độ", "Nhiệt độ", "°C"}).toString(),
              "CambienHienthi(id: Temp-01,Nhiệt độ, name: Nhiệt độ)");

    // Values are shown with two decimals, so -0.001 appears as -0.00.
    EXPECT_EQ(DulieuCB::batch("V&A-1,Điện áp", {1.005, -0.001}).toString(),
              "id: V&A-1,Điện áp, ten: Điện áp, giatri: [1.00, -0.00], rawData: null, "
              "datLai: false, xoaCambien: false");
    // A reset carries no id or values and sets both of its flags.
    EXPECT_EQ(DulieuCB::reset().toString(),
              "id: , ten: , giatri: [], rawData: null, datLai: true, xoaCambien: true");
    EXPECT_EQ(DulieuCB::carText("dev", "1|2").toString(),
              "id: dev, ten: CAR_DATA, giatri: [], rawData: 1|2, datLai: false, xoaCambien: false");
}

TEST(Records, TenIsThePartAfterTheFirstComma) {
    EXPECT_EQ(tenOfKey("Temp-01,Nhiệt độ"), "Nhiệt độ");
    // Only the first comma splits, so later commas stay in the name; a key with no comma gives an
    // empty name.
    EXPECT_EQ(tenOfKey("Zelk-1,A1,x"), "A1,x");
    EXPECT_EQ(tenOfKey("nokey"), "");
}

// The panes' period is the stored run's own while one is shown (when it has one), the live
// setting otherwise; listeners hear of each switch once.
TEST(ViewingState, ShowsAStoredRunWithItsOwnPeriodAndGoesBackToLive) {
    RunSettings settings;
    settings.tanSoLayMau = 10;
    // The view reads the live period each time it is asked, as the later change to 20 shows, not a
    // copy made when it was built.
    ViewingState viewing(settings);
    QSignalSpy changed(&viewing, &ViewingState::changed);
    EXPECT_EQ(viewing.shownPeriodMs(), 10);

    auto run = std::make_shared<StoredRun>();
    run->tansolaymau = 250;
    viewing.showStored(run);
    viewing.showStored(run);  // the same run: no change
    EXPECT_EQ(viewing.storedRun(), run.get());
    EXPECT_EQ(viewing.shownPeriodMs(), 250);
    settings.tanSoLayMau = 20;  // the live period is not the shown one
    EXPECT_EQ(viewing.shownPeriodMs(), 250);

    auto noPeriod = std::make_shared<StoredRun>();
    noPeriod->tansolaymau = 0;
    viewing.showStored(noPeriod);
    // A stored run whose period is 0 falls back to the live setting.
    EXPECT_EQ(viewing.shownPeriodMs(), 20);

    viewing.showLive();
    viewing.showLive();
    EXPECT_FALSE(viewing.showsStoredRun());
    // Three changes: the first run, the run with no period, and the first return to live; showing
    // the same run again or going live twice emits nothing.
    EXPECT_EQ(changed.count(), 3);
}

TEST(Records, ChannelsOfANewlyConnectedDevice) {
    const struct {
        const char* name;
        QStringList channels;
    } cases[] = {
        {"V&A-01", {"Dòng điện", "Điện áp"}},
        {"Distance-2", {"Vị trí", "Tốc độ"}},
        {"Temp-01", {"Nhiệt độ"}},
        {"Car42", {"Robot thi đấu"}},
        {"Temp01", {}},
        {"Nothing-1", {}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const SodoCambien& ch :
             SodoCambien::forDevice(BleDevice{"id", QString::fromUtf8(c.name)}))
            got << ch.tenCambien;
        EXPECT_EQ(got, c.channels) << c.name;
    }
    // A device with no name gets no channels.
    EXPECT_TRUE(SodoCambien::forDevice(BleDevice{"id", std::nullopt}).isEmpty());
}

TEST(ChannelRegistry, CombinedDeviceChannelsShareTheirDeviceAndLeaveTogether) {
    ChannelRegistry g;
    const BleDevice va{"id-va", QString("V&A-01")};
    const BleDevice temp{"id-t", QString("Temp-01")};
    g.addChannels(SodoCambien::forDevice(va));
    g.addChannels({SodoCambien::fromCatalogue(temp, cambiens()[0])});
    // Two channels come from the combined device and one from the temperature device, kept in the
    // order they were added.
    ASSERT_EQ(g.channels().size(), 3);
    EXPECT_EQ(g.channels()[0].tenCambien, "Dòng điện");
    EXPECT_EQ(g.channels()[1].tenCambien, "Điện áp");
    EXPECT_TRUE(g.hasDevice("id-t"));
    // Each device is listed once, in the order it was first added, even though the combined device
    // has two channels.
    EXPECT_EQ(g.distinctDevices(), (QList<BleDevice>{va, temp}));

    QSignalSpy changed(&g, &ChannelRegistry::channelsChanged);
    // Removing by device takes out both of its channels and returns how many went; a second call
    // finds none and returns 0.
    EXPECT_EQ(g.removeDeviceChannels("id-va"), 2);
    EXPECT_EQ(g.removeDeviceChannels("id-va"), 0);
    // Only the removal that changed something emits the signal.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(g.channels().size(), 1);
    EXPECT_FALSE(g.hasDevice("id-va"));
}
