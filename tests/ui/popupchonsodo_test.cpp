// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/popup/popupchonsodo.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "common/screen.h"
#include "ultis/listcambien.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Builds the catalogue channels of one device from a key derived from its name, with an empty name
// when it has none. When cambienMapping has positions for the key, each position adds one channel
// from cambiens(). Otherwise a single findCambien entry is added. A key found by neither gives an
// empty list.
QList<SodoCambien> channelsOf(const BleDevice& device) {
    const QString key = deviceNameKey(device.nameOr(QString()), true);
    QList<SodoCambien> out;
    if (auto positions = cambienMapping(key))
        for (int p : *positions) out << SodoCambien::fromCatalogue(device, cambiens()[p]);
    else if (const Cambien* e = findCambien(key))
        out << SodoCambien::fromCatalogue(device, *e);
    return out;
}

// Current and voltage of a combined device, then a temperature sensor.
QList<SodoCambien> liveChannels() {
    // The order matters to the tests: rows 0 and 1 are the combined device's current and voltage,
    // and row 2 is the temperature sensor.
    return channelsOf({"A", QStringLiteral("V&A-SIM1")}) +
           channelsOf({"T", QStringLiteral("Temp-01")});
}

// Records the order in which the list calls its callbacks, so a test can check that "close" comes
// before "select". It also keeps every channel passed to select. The lambdas capture this, so the
// Recorder must outlive any list built with them.
struct Recorder {
    QStringList events;
    QList<CambienHienthi> picked;
    ListviewSodo::CloseAction close() {
        return [this] { events << "close"; };
    }
    ListviewSodo::SelectAction select() {
        return [this](const CambienHienthi& c) {
            events << "select";
            picked << c;
        };
    }
};

// Opens the row's unit menu and triggers every action whose text equals unit; an unmatched unit
// triggers nothing and leaves the row unchanged. A failed QVERIFY here returns only from this
// helper, and the calling test goes on.
void pickUnit(Chonsodo* row, const QString& unit) {
    row->showMenuDonvi();
    QMenu* menu = row->unitMenu();
    QVERIFY(menu);
    QVERIFY(menu->width() >= row->unitButton()->width());  // wider where a unit needs it
    for (QAction* a : menu->actions())
        if (a->text() == unit) a->trigger();
}

}  // namespace

class ChannelListTest : public QObject {
    Q_OBJECT

private slots:

    // A unit picked from the menu becomes the row's unit, its button text and the list's
    // chondonvi. A tap then reports the channel with that unit's scale pair, here 1000 for A to
    // mA, together with its range and resolution.
    void chosenUnitGivesItsPairAndTheTapClosesFirst() {
        Recorder r;
        ListviewSodo list(liveChannels(), nullptr, r.close(), r.select(), {});
        QCOMPARE(list.rows().size(), 3);
        Chonsodo* current = list.rows()[0];
        QCOMPARE(current->unit(), QStringLiteral("A"));
        pickUnit(current, "mA");
        QCOMPARE(current->unit(), QStringLiteral("mA"));
        QCOMPARE(current->unitButton()->text(), QStringLiteral("mA"));
        QCOMPARE(list.chondonvi(), QStringLiteral("mA"));

        // Any point inside the row counts as a tap on it.
        QTest::mouseClick(current, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(r.events, (QStringList{"close", "select"}));
        const CambienHienthi& c = r.picked.value(0);
        QCOMPARE(c.id, QStringLiteral("V&A-SIM1,Dòng điện"));
        QCOMPARE(c.name, QStringLiteral("Dòng điện"));
        QCOMPARE(c.donvi, QStringLiteral("mA"));
        QCOMPARE(c.heso, std::optional<HesoPair>(HesoPair{1000, 0}));
        QCOMPARE(c.daido, std::optional<Range>(Range{-2, 2}));
        QCOMPARE(c.doPhangiai, std::optional<int>(3));
    }

    // With no unit chosen, a tap uses the row's first unit and its identity pair. A chosen unit
    // that the tapped row lacks also falls back to the row's own unit.
    void tapUsesTheRowsUnitWhenNoneOrAForeignOneIsChosen() {
        Recorder r;
        ListviewSodo list(liveChannels(), nullptr, r.close(), r.select(), {});
        list.tapRow(2);  // nothing chosen: the first unit
        QCOMPARE(r.picked.value(0).donvi, QStringLiteral("°C"));
        QCOMPARE(r.picked.value(0).heso, std::optional<HesoPair>(HesoPair{1, 0}));
        QCOMPARE(list.chondonvi(), QStringLiteral("°C"));

        pickUnit(list.rows()[2], "°F");
        list.tapRow(2);
        // The Celsius-to-Fahrenheit pair, applied as value times 1.8 plus 32.
        QCOMPARE(r.picked.value(1).heso, std::optional<HesoPair>(HesoPair{1.8, 32}));
        list.tapRow(1);  // voltage has no "°F"
        QCOMPARE(r.picked.value(2).donvi, QStringLiteral("V"));
        QCOMPARE(r.picked.value(2).heso, std::optional<HesoPair>(HesoPair{1, 0}));
    }

    // The combined device listed twice gives five channels but only three rows. Only the row whose
    // id matches a channel already shown is marked inPane.
    void marksAndDuplicates() {
        QList<SodoCambien> channels = liveChannels();
        channels += channelsOf({"A2", QStringLiteral("V&A-SIM1")});  // reported connected twice
        CambienHienthi shown;
        shown.id = QStringLiteral("V&A-SIM1,Điện áp");
        shown.name = QStringLiteral("Điện áp");
        Recorder r;
        ListviewSodo list(channels, nullptr, r.close(), r.select(), {shown});
        QCOMPARE(list.filteredSodoCambienList().size(), 3);
        QList<bool> marks;
        for (Chonsodo* row : list.rows()) marks << row->data().inPane;
        QCOMPARE(marks, (QList<bool>{false, true, false}));
        QCOMPARE(list.rows()[1]->data().deviceLine, QStringLiteral("V&A-SIM1"));
    }

    // With a stored run the rows follow its entries, not the live channels, one row per entry.
    // Each row offers exactly the stored unit, and a key unknown to the catalogue shows "Unknown"
    // with an empty unit. The shown id "Temp-01,Nhiệt độ" marks the entry "Temp-01".
    void storedRunRows() {
        const auto stored = std::make_shared<const StoredRun>(StoredRun{
            {{"Temp-01", "°F", {1.0}}, {"V&A-SIM1,Điện áp", "V", {}}, {"Mystery-9", "", {}}},
            100,
            1});
        CambienHienthi shown;
        shown.id = QStringLiteral("Temp-01,Nhiệt độ");
        Recorder r;
        ListviewSodo list(liveChannels(), stored.get(), r.close(), r.select(), {shown});
        QVERIFY(list.showsStoredRun());
        QCOMPARE(list.rows().size(), 3);
        QStringList names, lines, units;
        QList<bool> marks;
        for (Chonsodo* row : list.rows()) {
            names << row->data().name;
            lines << row->data().deviceLine;
            units << row->unit();
            marks << row->data().inPane;
            QCOMPARE(row->data().units, QStringList{row->unit()});
        }
        QCOMPARE(names, (QStringList{"Nhiệt độ", "Điện áp", "Unknown"}));
        QCOMPARE(lines, (QStringList{"Temp-01", "V&A-SIM1,Điện áp", "Mystery-9"}));
        QCOMPARE(units, (QStringList{"°F", "V", ""}));
        QCOMPARE(marks, (QList<bool>{true, false, false}));

        // A stored-run pick carries no scale pair, range or resolution. An unknown key still gets
        // an id with a trailing comma.
        list.tapRow(1);
        const CambienHienthi& c = r.picked.value(0);
        QCOMPARE(c.id, QStringLiteral("V&A-SIM1,Điện áp"));
        QCOMPARE(c.name, QStringLiteral("Điện áp"));
        QCOMPARE(c.donvi, QStringLiteral("V"));
        QVERIFY(!c.heso && !c.daido && !c.doPhangiai);
        list.tapRow(2);
        QCOMPARE(r.picked.value(1).id, QStringLiteral("Mystery-9,"));
        QCOMPARE(r.picked.value(1).name, QStringLiteral("Unknown"));
        QCOMPARE(r.picked.value(1).donvi, QString());
    }

    // Each row gives a stored key, whether the last catalogue match is wanted, and the expected
    // sensor name, which is empty when no entry is found.
    void storedRunSensorLookup_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("last");
        QTest::addColumn<QString>("name");
        QTest::newRow("generic key") << "Pressure-7" << false << "Áp suất";
        QTest::newRow("channel key") << "Distance-2,Tốc độ" << false << "Tốc độ";
        QTest::newRow("channel key, unknown sensor")
            << "Zelk-1,P1" << true << "Bộ điều khiển đa kênh";
        QTest::newRow("unknown") << "Widget-1" << false << "";
        QTest::newRow("first of two") << "Temp-Humid" << false << "Nhiệt độ";
        QTest::newRow("last of two") << "Temp-Humid" << true << "Độ ẩm";
    }
    // A null result compares as an empty name.
    void storedRunSensorLookup() {
        QFETCH(QString, key);
        QFETCH(bool, last);
        QFETCH(QString, name);
        const Cambien* e = storedRunSensor(key, last);
        QCOMPARE(e ? e->name : QString(), name);
    }

    // With no channels the pop-up has no rows and only its title label, and it is no wider than 30
    // % of the screen.
    void popupWithoutChannelsShowsOnlyItsTitle() {
        Recorder r;
        PopupChonsodo popup({}, nullptr, r.close(), r.select(), {});
        QVERIFY(popup.list()->rows().isEmpty());
        QVERIFY(popup.findChild<QLabel*>());
        QCOMPARE(popup.findChild<QLabel*>()->text(), QStringLiteral("Chọn Số Đo"));
        QVERIFY(popup.width() <= int(screenSize().width() * 0.30));
    }
};

QTEST_MAIN(ChannelListTest)
#include "popupchonsodo_test.moc"
