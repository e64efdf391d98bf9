// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/bluetooth_dialog.h"

#include <qcorotask.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "acquisition/runcontrol.h"
#include "ble/simulatedbleclient.h"
#include "manager/connection_manager.h"
#include "model/samplestream.h"
#include "qtbleclient.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "support/fakebleclient.h"
#include "support/fakeleplatform.h"
#include "support/wait.h"
#include "ultis/listcambien.h"
#include "util/clock.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::ui;

// Registers FakeStack as a metatype, so the data-driven rows of
// onEachStackTheListFollowsTheSensorsAround can carry it through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(dolab::test::FakeStack)

/// The connection rules over a client, as the application sets them up.
struct Rules {
    // Builds the run control from the client, history and state, then the connection manager over
    // the same three plus that run control.
    Rules(BleClient& client, AppState& state, RunHistory& history)
        : run(client, history, state), connections(client, state, history, run) {}
    // Declared before connections on purpose: members are initialised in declaration order, and
    // connections takes a reference to run, so swapping these two would hand it an unconstructed
    // RunControl.
    RunControl run;
    ConnectionManager connections;
};

// Drives the Bluetooth page (CustomDialogContent) over three clients: a scripted FakeBleClient, a
// SimulatedBleClient on a manual clock, and QtBleClient over a FakePlatform. It checks the page's
// rows, notices and spinners, the log lines it writes, and the channels left in AppState.
class BluetoothPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // History store on a file in the temporary directory, so tests can check history.json and the
    // archive folder on disk.
    std::unique_ptr<RunHistory> store;
    std::unique_ptr<test::FakeBleClient> client;
    // Collects log lines from its creation on; tests compare exact lines and count "Error" lines.
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Rules> rules;

    // The page starts its adapter check or scan while being constructed, so a test sees client
    // calls as soon as this returns.
    std::unique_ptr<CustomDialogContent> makePage() {
        return std::make_unique<CustomDialogContent>(*client, rules->connections);
    }
    // Sensor names of the app's channels in order; the tests read which channels a connection
    // added or a disconnect removed from this list.
    QStringList channelNames() const {
        QStringList out;
        for (const SodoCambien& c : state->channels.channels()) out << c.tenCambien;
        return out;
    }
    static QStringList ids(const QList<BleDevice>& devices) {
        QStringList out;
        for (const BleDevice& d : devices) out << d.deviceId;
        return out;
    }
    template <typename Row>
    static QList<Row*> rows(QWidget* page) {
        // Rows replaced by a rebuild are deleted on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Without the flush, rows scheduled for deletion are still children and would be counted,
        // e.g. found.size() would include the rows a rebuild replaced.
        return page->findChildren<Row*>();
    }

    /// The system answers the page's adapter check; the page then starts its scan.
    static bool answerAdapterCheck(test::FakePlatform* platform) {
        // The scripted platform answers the check only once its clock passes adapterCheckMs;
        // qWaitFor then spins the event loop until discovery exists and returns false on its
        // timeout, so the caller's QVERIFY fails instead of hanging.
        platform->clock.advance(platform->adapterCheckMs);
        return QTest::qWaitFor([platform] { return platform->discovery != nullptr; });
    }

private slots:
    // Runs before each test slot, so every test gets a new directory, store, client, state and
    // rules. The log capture is made last, so the first captured line comes from the test itself,
    // such as the page's ">>> MAIN START" line.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<RunHistory>(dir->filePath("history.json"));
        client = std::make_unique<test::FakeBleClient>();
        state = std::make_unique<AppState>();
        rules = std::make_unique<Rules>(*client, *state, *store);
        log = std::make_unique<LogCapture>();
    }
    // Rules goes before the client and the store because run and connections were built with
    // references to them; the directory stays until the next init replaces it.
    void cleanup() {
        log.reset();
        rules.reset();
        client.reset();
        store.reset();
        state.reset();
    }

    // Constructing the page is enough to stop and restart the scan. The scan filter's name
    // prefixes are the catalogue's scanFilter() followed by "Car".
    void scansWithTheCatalogueFiltersAndTheCar() {
        auto page = makePage();
        QCOMPARE(log->lines().value(0),
                 QStringLiteral(">>> MAIN START: SodoCambienList length = 0"));
        QCOMPARE(client->calls, (QStringList{"stopScan:", "startScan:"}));
        QVERIFY(client->scanning);
        QCOMPARE(client->lastScanFilter->services, serviceUuid());
        QStringList prefixes = scanFilter();
        prefixes << "Car";
        QCOMPARE(client->lastScanFilter->namePrefixes, prefixes);
    }

    // Ids 1 and 2 are dropped for having no name or an empty one, 4 for matching nothing in the
    // catalogue. The second report of 3 adds no second entry, and the list keeps first-seen order
    // 3, 5, 6.
    void listsOnlyNamedCatalogueDevicesOnce() {
        auto page = makePage();
        client->emitScan("1", std::nullopt);
        client->emitScan("2", QString());
        client->emitScan("3", "Temp-01");
        client->emitScan("3", "Temp-01");  // reported again
        client->emitScan("4", "Foo-01");
        client->emitScan("5", "Car-SIM1");
        client->emitScan("6", "xxHumid");  // contains a key: listed, key unknown
        QCOMPARE(ids(page->foundDevices()), (QStringList{"3", "5", "6"}));
        QVERIFY(log->lines().contains("Temp-01 found!"));
        QVERIFY(log->lines().contains("Car-SIM1 found!"));

        const auto found = rows<FoundDevice>(page.get());
        QCOMPARE(found.size(), 3);
        QStringList names;
        for (FoundDevice* r : found) names << r->catalogueName();
        // The third row is "xxHumid", which the scan lists but whose row shows "Unknown" as its
        // catalogue name.
        QCOMPARE(names, (QStringList{"Nhiệt độ", "Robot thi đấu", "Unknown"}));
    }

    // A combined V&A sensor gives two channels from one device, and removing it takes both away.
    void combinedDeviceGivesTwoChannelsAndDisconnectRemovesBoth() {
        auto page = makePage();
        client->emitScan("A", "V&A-SIM1");
        auto found = rows<FoundDevice>(page.get());
        QCOMPARE(found.size(), 1);
        // calls.mid(2) in the next check skips the stopScan/startScan pair the page made on
        // opening.
        QTest::mouseClick(found[0]->textArea(), Qt::LeftButton);

        // The spinner stays while the link is being made: the MTU step waits for it.
        QCOMPARE(client->calls.mid(2), (QStringList{"connect:A", "mtu:A"}));
        // Lets queued events run so the spinner can appear before it is checked.
        QCoreApplication::processEvents();
        QVERIFY(page->progressShowing());
        QVERIFY(log->lines().contains("🔹 Connecting to A"));
        QVERIFY(!log->lines().contains("✅ connect request sent for A"));

        // Only the connection coming up hides the spinner. The "connect request sent" line appears
        // later through the event loop, hence QTRY_VERIFY.
        client->emitConnection("A", true);
        QVERIFY(!page->progressShowing());
        QVERIFY(log->lines().contains("onConnectionChange: A => true (err: )"));
        QTRY_VERIFY(log->lines().contains("✅ connect request sent for A"));
        for (const QString& line : log->lines())
            QVERIFY2(!line.startsWith("Error"), qPrintable(line));
        // The current channel comes first. It is checked for units A, mA and uA, a doPhangiai of 3
        // and no tanso.
        QCOMPARE(channelNames(), (QStringList{"Dòng điện", "Điện áp"}));
        const SodoCambien& current = state->channels.channels()[0];
        QCOMPARE(current.bluetoothDevice, (BleDevice{"A", QStringLiteral("V&A-SIM1")}));
        QCOMPARE(current.donvi, (QStringList{"A", "mA", "uA"}));
        QCOMPARE(current.doPhangiai, 3);
        QVERIFY(!current.tanso.has_value());
        QVERIFY(page->foundDevices().isEmpty());
        QCOMPARE(ids(page->connectedDevices()), QStringList{"A"});

        // The scan reporting it again does not list it under the devices around.
        client->emitScan("A", "V&A-SIM1");
        QVERIFY(page->foundDevices().isEmpty());

        // Clicking the remove button both calls disconnect on the client and clears both of the
        // device's channels and its row.
        auto connected = rows<ConnectedDevice>(page.get());
        QCOMPARE(connected.size(), 1);
        QCOMPARE(connected[0]->catalogueName(), QStringLiteral("Cảm biến dòng áp"));
        QTest::mouseClick(connected[0]->removeButton(), Qt::LeftButton);
        QVERIFY(client->calls.contains("disconnect:A"));
        QVERIFY(state->channels.channels().isEmpty());
        QVERIFY(page->connectedDevices().isEmpty());
        QVERIFY(rows<ConnectedDevice>(page.get()).isEmpty());
    }

    // Car is listed through the extra "Car" prefix and gives the single "Robot thi đấu" channel.
    void robotCarIsListedAndConnects() {
        auto page = makePage();
        client->emitScan("C", "Car-SIM1");
        QTest::mouseClick(rows<FoundDevice>(page.get())[0]->textArea(), Qt::LeftButton);
        client->emitConnection("C", true);
        QCOMPARE(channelNames(), QStringList{"Robot thi đấu"});
        QCOMPARE(ids(page->connectedDevices()), QStringList{"C"});
    }

    // Z was never scanned, so it is shown as "Unknown" and adds no channels. Repeated "connected"
    // events for T and Z add no rows or channels, and the list keeps first-connection order Z, T.
    void unknownConnectionIsShownWithoutChannelsAndRepeatsChangeNothing() {
        auto page = makePage();
        client->emitConnection("Z", true);
        QCOMPARE(page->connectedDevices(), (QList<BleDevice>{{"Z", QStringLiteral("Unknown")}}));
        QVERIFY(state->channels.channels().isEmpty());

        client->emitScan("T", "Temp-01");
        client->emitConnection("T", true);
        client->emitConnection("T", true);
        client->emitConnection("Z", true);
        QCOMPARE(ids(page->connectedDevices()), (QStringList{"Z", "T"}));
        QCOMPARE(channelNames(), QStringList{"Nhiệt độ"});
    }

    void connectingLeavesAStoredRunAndArchivesTheHistory() {
        // Puts one run in the store and waits until it is written, so history.json exists before
        // the page opens.
        store->append(StoredRun{});
        QCoro::waitFor(store->whenIdle());
        QVERIFY(QFile::exists(dir->filePath("history.json")));
        state->viewing.showStored(std::make_shared<const StoredRun>());
        // Counts only stream messages with datLai set; exactly one must come from the connection.
        int resets = 0;
        connect(rules->run.stream(), &SampleStream::message, this,
                [&](const DulieuCB& m) { resets += m.datLai ? 1 : 0; });

        auto page = makePage();
        // A connection while a stored run is shown leaves that view, sends one reset and empties
        // the store. Once idle, history.json is gone and exactly one file sits in the archive
        // folder.
        client->emitConnection("T", true);
        QVERIFY(!state->viewing.showsStoredRun());
        QCOMPARE(resets, 1);
        QVERIFY(store->isEmpty());
        QCoro::waitFor(store->whenIdle());
        QVERIFY(!QFile::exists(dir->filePath("history.json")));
        QCOMPARE(QDir(dir->filePath("archive")).entryList(QDir::Files).size(), 1);
    }

    void connectionFailingWhileBeingMadeHidesTheSpinnerAndIsLogged() {
        auto page = makePage();
        client->emitScan("A", "Temp-01");
        // The returned task is kept, so the failure below can be delivered while the connect is
        // still pending.
        auto connecting = page->connectBluetooth(page->foundDevices()[0]);
        QVERIFY(page->progressShowing());
        // A failed connection event with an error text ends the pending connect. waitFor then
        // finishes the task, rethrowing anything it threw.
        client->emitConnection("A", false, "Connection timed out");
        test::waitFor(std::move(connecting));
        QVERIFY(!page->progressShowing());
        QVERIFY(log->lines().contains("Error connecting: Connection timed out"));
        QVERIFY(state->channels.channels().isEmpty());
    }

    // With a manual clock and a 400 ms connect delay, the spinner must still show at 399 ms and be
    // gone at exactly 400 ms.
    void connectingASimulatedSensorKeepsTheSpinnerUntilTheLinkIsUp() {
        SimulatedBleClient sim(SimulatedBleClient::Clock::Manual);
        sim.setManualConnectDelay(400);
        Rules simRules(sim, *state, *store);
        CustomDialogContent page(sim, simRules.connections);
        sim::SimDevice* humid = sim.deviceNamed("Humid-SIM1");
        QVERIFY(humid);
        // The simulated sensor is listed without any scan event being emitted by the test.
        QVERIFY(std::any_of(page.foundDevices().begin(), page.foundDevices().end(),
                            [&](const BleDevice& d) { return d.deviceId == humid->id(); }));
        auto connecting = page.connectBluetooth(BleDevice{humid->id(), humid->name()});
        sim.advance(399);
        QCoreApplication::processEvents();
        QVERIFY(page.progressShowing());
        sim.advance(1);
        QVERIFY(!page.progressShowing());
        test::waitFor(std::move(connecting));
        QVERIFY(log->lines().contains("✅ connect request sent for " + humid->id()));
        for (const QString& line : log->lines())
            QVERIFY2(!line.startsWith("Error"), qPrintable(line));
        QCOMPARE(channelNames(), QStringList{"Độ ẩm"});
    }

    // A sensor that refuses the first two attempts: each is logged and closes the spinner, the
    // device stays listed, and the third attempt connects it once.
    void simulatedSensorConnectsOnceItsFaultsStop() {
        SimulatedBleClient sim(SimulatedBleClient::Clock::Manual);
        Rules simRules(sim, *state, *store);
        CustomDialogContent page(sim, simRules.connections);
        sim::SimDevice* humid = sim.deviceNamed("Humid-SIM1");
        QVERIFY(humid);
        const BleDevice device{humid->id(), humid->name()};
        sim.failNext("connect", humid->id(), 2, "Connection timed out");
        for (int attempt = 0; attempt < 2; ++attempt) {
            test::waitFor(page.connectBluetooth(device));
            QVERIFY(!page.progressShowing());
            QVERIFY(ids(page.foundDevices()).contains(humid->id()));
            QVERIFY(page.connectedDevices().isEmpty());
        }
        QCOMPARE(log->lines().count("Error connecting: Connection timed out"), 2);
        test::waitFor(page.connectBluetooth(device));
        QVERIFY(!page.progressShowing());
        QVERIFY(sim.isConnected(humid->id()));
        QCOMPARE(ids(page.connectedDevices()), QStringList{humid->id()});
        QVERIFY(!ids(page.foundDevices()).contains(humid->id()));
        QCOMPARE(channelNames(), QStringList{"Độ ẩm"});
        QCOMPARE(log->lines().count("Error connecting: Connection timed out"), 2);
    }

    // The same page on the platform client over a scripted stack.
    void onThePlatformClientAScannedSensorConnectsAndDisconnects() {
        // Ownership passes to QtBleClient below; the raw pointer is kept to drive the platform and
        // is valid only while qt lives.
        auto* platform = new test::FakePlatform;
        QtBleClient qt{std::unique_ptr<le::Platform>(platform)};
        Rules qtRules(qt, *state, *store);
        CustomDialogContent page(qt, qtRules.connections);
        // No discovery exists until the adapter check is answered, so devices can only be reported
        // after this.
        QVERIFY(answerAdapterCheck(platform));
        const QString id = "C4:5B:BE:11:22:33";
        emit platform->discovery->deviceFound(test::leDevice(id, "Humid-0042"));
        // "Phone" matches no catalogue prefix and must not be listed.
        emit platform->discovery->deviceFound(test::leDevice("00:00:00:00:00:09", "Phone"));
        QCOMPARE(ids(page.foundDevices()), QStringList{id});

        QTest::mouseClick(rows<FoundDevice>(&page)[0]->textArea(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(page.progressShowing());
        // The central's connected signal is what ends the spinner on this client.
        emit platform->central()->connected();
        QVERIFY(!page.progressShowing());
        QTRY_VERIFY(log->lines().contains("✅ connect request sent for " + id));
        QCOMPARE(channelNames(), QStringList{"Độ ẩm"});
        for (const QString& line : log->lines())
            QVERIFY2(!line.startsWith("Error"), qPrintable(line));

        // On this client the channels go only after the disconnect is processed through the event
        // loop, hence QTRY_VERIFY.
        QTest::mouseClick(rows<ConnectedDevice>(&page)[0]->removeButton(), Qt::LeftButton);
        QTRY_VERIFY(state->channels.channels().isEmpty());
        QVERIFY(page.connectedDevices().isEmpty());
    }

    void onThePlatformClientAConnectThatNeverComesUpClosesTheSpinner() {
        auto* platform = new test::FakePlatform;
        QtBleClient qt{std::unique_ptr<le::Platform>(platform)};
        Rules qtRules(qt, *state, *store);
        CustomDialogContent page(qt, qtRules.connections);
        QVERIFY(answerAdapterCheck(platform));
        const QString id = "C4:5B:BE:11:22:33";
        emit platform->discovery->deviceFound(test::leDevice(id, "Temp-0042"));
        auto connecting = page.connectBluetooth(page.foundDevices()[0]);
        // One millisecond short of kConnectTimeoutMs the spinner still shows; the last millisecond
        // fires the timeout, which is logged both by the client and as the page's connect error.
        platform->clock.advance(QtBleClient::kConnectTimeoutMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(page.progressShowing());
        platform->clock.advance(1);
        QVERIFY(!page.progressShowing());
        test::waitFor(std::move(connecting));
        QVERIFY(log->lines().contains("Connect timed out for " + id));
        QVERIFY(log->lines().contains("Error connecting: Connect timed out for " + id));
        // A timed-out device stays in the found list so it can be tried again.
        QCOMPARE(ids(page.foundDevices()), QStringList{id});
        QVERIFY(state->channels.channels().isEmpty());
    }

    void failedConnectionHidesTheSpinner() {
        // The scripted client fails every connect with "timeout". The absent "mtu:A" call shows
        // the MTU step runs only after a successful connect.
        client->failures["connect"] = "timeout";
        auto page = makePage();
        client->emitScan("A", "Temp-01");
        test::waitFor(page->connectBluetooth(page->foundDevices()[0]));
        QVERIFY(!page->progressShowing());
        QVERIFY(log->lines().contains("Error connecting: timeout"));
        QVERIFY(!client->calls.contains("mtu:A"));
        QCOMPARE(ids(page->foundDevices()), QStringList{"A"});
    }

    void failedDisconnectDropsTheDeviceHere() {
        auto page = makePage();
        client->emitScan("A", "Distance-1");
        client->emitConnection("A", true);
        QCOMPARE(channelNames(), (QStringList{"Vị trí", "Tốc độ"}));
        // Even when the client reports the disconnect failed, the page drops the device and the
        // connection rules drop its two channels.
        client->failures["disconnect"] = "not connected";
        test::waitFor(page->disconnectBluetooth(page->connectedDevices()[0]));
        QVERIFY(log->lines().contains("Error disconnect: not connected"));
        QVERIFY(state->channels.channels().isEmpty());
        QVERIFY(page->connectedDevices().isEmpty());
    }

    // Every stack: the scan is off while a link is made and once the page is closed, sensors
    // around stay listed however long the page is open, remembered ones are never listed and a
    // sensor that falls silent leaves the list.
    void onEachStackTheListFollowsTheSensorsAround_data() {
        // One row per scripted stack, named by stackName.
        QTest::addColumn<test::FakeStack>("stack");
        for (auto stack :
             {test::FakeStack::Plain, test::FakeStack::BlueZ, test::FakeStack::Windows})
            QTest::newRow(test::stackName(stack)) << stack;
    }
    // The cached "Temp-05" is known to the platform but never advertises; its absence from every
    // found list checks that remembered devices are not listed.
    void onEachStackTheListFollowsTheSensorsAround() {
        QFETCH(test::FakeStack, stack);
        auto* platform = new test::FakePlatform(stack);
        const QString present = "C4:5B:BE:11:22:33", silent = "C4:5B:BE:11:22:44";
        platform->cache.insert("00:00:00:00:00:05",
                               test::leDevice("00:00:00:00:00:05", "Temp-05"));  // switched off
        QtBleClient qt{std::unique_ptr<le::Platform>(platform)};
        // A separate clock handed to the page, so its forgetting can be moved in step with the
        // platform's clock.
        ManualClock clock;
        Rules qtRules(qt, *state, *store);
        auto page = std::make_unique<CustomDialogContent>(qt, qtRules.connections, nullptr, &clock);
        QVERIFY(answerAdapterCheck(platform));
        // Both clocks move together, a second at a time; the present sensor advertises throughout.
        auto wait = [&](int seconds) {
            // Advertises the present sensor on even seconds only, so it is seen every two seconds
            // while the silent one is never seen again.
            for (int i = 0; i < seconds; ++i) {
                platform->clock.advance(1000);
                clock.advance(1000);
                if (i % 2 == 0) platform->advertise(test::leDevice(present, "Humid-0042"));
            }
        };
        platform->advertise(test::leDevice(present, "Humid-0042"));
        platform->advertise(test::leDevice(silent, "Temp-0007"));
        QCOMPARE(ids(page->foundDevices()), (QStringList{present, silent}));
        // One second before kForgetMs the silent sensor is still listed; the next second removes
        // it and its row.
        wait(CustomDialogContent::kForgetMs / 1000 - 1);
        QCOMPARE(ids(page->foundDevices()), (QStringList{present, silent}));
        wait(1);
        QCOMPARE(ids(page->foundDevices()), QStringList{present});
        QCOMPARE(rows<FoundDevice>(page.get()).size(), 1);
        // The present sensor survives two more forget periods because its adverts keep renewing
        // it.
        wait(2 * CustomDialogContent::kForgetMs / 1000);
        QCOMPARE(ids(page->foundDevices()), QStringList{present});

        (void)page->connectBluetooth(page->foundDevices()[0]);
        QCoreApplication::processEvents();
        // The scripted discovery stops the radio only after kStopLagMs, so the clock is moved that
        // far before checking.
        platform->clock.advance(test::FakeDiscovery::kStopLagMs);
        QVERIFY2(!platform->radioScanning, "no scan while a link is being made");
        emit platform->central()->connected();
        QTRY_VERIFY(!page->progressShowing());
        // After the link is up the scan comes back within two simulated seconds.
        wait(2);
        QVERIFY(platform->radioScanning);
        page.reset();
        // Destroying the page stops the radio after the stop lag. Five restart periods later it is
        // still off, so nothing restarts the scan for a closed page.
        platform->clock.advance(test::FakeDiscovery::kStopLagMs);
        QVERIFY2(!platform->radioScanning, "the page closed");
        platform->clock.advance(5 * QtBleClient::kScanRestartMs);
        QVERIFY(!platform->radioScanning);
    }

    // The page is given the run control here, which is how it learns about runs. pressStart
    // toggles the run: the first call starts it, since a channel exists, and the next ends it.
    void noScanWhileAMeasurementRuns() {
        RunControl& run = rules->run;
        state->channels.addChannels(SodoCambien::forDevice(BleDevice{"A", QString("Temp-01")}));
        auto page = std::make_unique<CustomDialogContent>(*client, rules->connections, &run);
        QVERIFY(client->scanning);
        QVERIFY(page->searching());
        QVERIFY(run.pressStart());
        QVERIFY(!client->scanning);
        QVERIFY(!page->searching());
        QCOMPARE(page->adapterNotice(), CustomDialogContent::runningNotice());

        // A page opened during the run does not scan either.
        page.reset();
        page = std::make_unique<CustomDialogContent>(*client, rules->connections, &run);
        QVERIFY(!client->scanning);
        QCOMPARE(page->adapterNotice(), CustomDialogContent::runningNotice());
        QVERIFY(run.pressStart());  // the run ends
        // The scan resumes through the event loop when the run ends, hence QTRY_VERIFY.
        QTRY_VERIFY(client->scanning);
        QVERIFY(page->searching());
        QCOMPARE(page->adapterNotice(), QString());

        // A page closed during the run does not start a scan when the run ends.
        QVERIFY(run.pressStart());
        page.reset();
        QVERIFY(run.pressStart());
        QCoreApplication::processEvents();
        QVERIFY(!client->scanning);
    }

    // An outside listener on connectionChanged must keep hearing events after the page closes,
    // while the closed page logs nothing.
    void closingRemovesOnlyOwnListenersAndReopeningRestoresTheList() {
        QStringList elsewhere;
        connect(client.get(), &BleClient::connectionChanged, this,
                [&](const BleConnectionChange& c) { elsewhere << c.deviceId; });
        {
            auto page = makePage();
            client->emitScan("A", "V&A-SIM1");
            client->emitScan("B", "Temp-02");
            client->emitConnection("A", true);
            client->emitConnection("B", true);
        }
        // Leaving the scope destroyed the page, which stopped the scan.
        QVERIFY(!client->scanning);
        log->clear();
        client->emitConnection("B", false, {}, /*requested=*/true);
        QCOMPARE(elsewhere, (QStringList{"A", "B", "B"}));
        QVERIFY(log->lines().isEmpty());  // the closed page heard nothing
        // The connection manager took B's channels; the page had nothing more to do.
        QCOMPARE(state->channels.channels().size(), 2);

        // Reopened, the page lists the devices that still have channels.
        auto again = makePage();
        // The reopened page logs the two remaining channels and rebuilds its connected list from
        // them, showing A only.
        QCOMPARE(log->lines().value(0),
                 QStringLiteral(">>> MAIN START: SodoCambienList length = 2"));
        QCOMPARE(ids(again->connectedDevices()), QStringList{"A"});
        QCOMPARE(rows<ConnectedDevice>(again.get()).size(), 1);
    }

    void scanFailureIsLogged() {
        // A failing startScan is logged with the client's error text.
        client->failures["startScan"] = "adapter off";
        auto page = makePage();
        QVERIFY(log->lines().contains("startScan error: adapter off"));
    }

    // One notice line, the first that applies: simulated sensors, no adapter, adapter off, paused
    // for a run, a scan error. The search indicator turns, and the empty found list says that the
    // page is searching, only while a scan runs.
    void noticeFollowsItsPrecedence_data() {
        // Each row sets the adapter, simulator, powered-off state, a scan error and a run, then
        // expects one notice line and whether the page searches.
        QTest::addColumn<bool>("adapter");
        QTest::addColumn<bool>("simulated");
        QTest::addColumn<bool>("off");
        QTest::addColumn<QString>("scanError");  // a running scan that then fails
        QTest::addColumn<bool>("running");       // a run that then starts
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("searching");
        const QString demo = QStringLiteral("Đang dùng cảm biến mô phỏng");
        const QString none = QStringLiteral("Không tìm thấy bộ điều hợp Bluetooth");
        const QString off = QStringLiteral("Bluetooth đang tắt");
        const QString paused = CustomDialogContent::runningNotice();
        const QString error = QStringLiteral("Input/output error");
        QTest::newRow("scanning") << true << false << false << QString() << false << QString()
                                  << true;
        QTest::newRow("demo") << true << true << false << QString() << false << demo << true;
        QTest::newRow("demo outranks paused")
            << true << true << false << QString() << true << demo << false;
        // Without an adapter but with the simulator, the notice combines both texts and the page
        // still searches.
        QTest::newRow("simulator stands in")
            << false << true << false << QString() << false
            << none + QStringLiteral(" – đang dùng cảm biến mô phỏng") << true;
        QTest::newRow("no adapter")
            << false << false << false << QString() << false << none << false;
        QTest::newRow("no adapter outranks off")
            << false << false << true << QString() << false << none << false;
        QTest::newRow("off") << true << false << true << QString() << false << off << false;
        QTest::newRow("off outranks paused")
            << true << false << true << QString() << true << off << false;
        QTest::newRow("paused") << true << false << false << QString() << true << paused << false;
        QTest::newRow("paused outranks an error")
            << true << false << false << error << true << paused << false;
        QTest::newRow("error") << true << false << false << error << false << error << false;
    }
    // Adapter flags are set before the page exists; the scan error and the run are applied after,
    // as events reaching an open page.
    void noticeFollowsItsPrecedence() {
        QFETCH(bool, adapter);
        QFETCH(bool, simulated);
        QFETCH(bool, off);
        QFETCH(QString, scanError);
        QFETCH(bool, running);
        QFETCH(QString, line);
        QFETCH(bool, searching);
        client->adapter = adapter;
        client->simulated = simulated;
        if (off) client->adapterStateValue = AdapterState::Off;
        RunControl& run = rules->run;
        auto page = std::make_unique<CustomDialogContent>(*client, rules->connections, &run);
        if (!scanError.isEmpty()) client->failScan(scanError);
        if (running) {
            // A channel is added first so that pressStart has something to run.
            state->channels.addChannels(SodoCambien::forDevice(BleDevice{"A", QString("Temp-01")}));
            QVERIFY(run.pressStart());
        }
        QCOMPARE(page->adapterNotice(), line);
        auto* label = page->findChild<QLabel*>("AdapterNotice");
        QVERIFY(label);
        // The notice label is hidden exactly when the expected line is empty and otherwise shows
        // that line.
        QCOMPARE(label->isHidden(), line.isEmpty());
        QCOMPARE(label->text(), line);

        QCOMPARE(page->searching(), searching);
        // Both the spinner and the found-list hint are visible only while searching; the hint text
        // stays searchingHint() either way.
        QCOMPARE(page->findChild<QWidget*>("SearchSpinner")->isHidden(), !searching);
        auto* hint = page->findChild<QLabel*>("FoundHint");
        QCOMPARE(hint->isHidden(), !searching);
        QCOMPARE(hint->text(), CustomDialogContent::searchingHint());
        // Ends the run this row started before the fixtures are torn down.
        if (running) QVERIFY(run.pressStart());  // the run ends
    }

    // Each empty list says so; the lines go as rows come and come back as the lists empty.
    void hintsFollowTheLists() {
        auto page = makePage();
        auto* connectedHint = page->findChild<QLabel*>("ConnectedHint");
        auto* foundHint = page->findChild<QLabel*>("FoundHint");
        QVERIFY(connectedHint && foundHint);
        QCOMPARE(connectedHint->text(), QStringLiteral("Chưa có cảm biến nào được kết nối"));
        QCOMPARE(foundHint->text(),
                 QStringLiteral("Đang tìm cảm biến… Hãy bật cảm biến và để gần máy"));
        // Visibility pairs of the connected-list and found-list hints, in that order.
        auto shown = [&] {
            return QList<bool>{!connectedHint->isHidden(), !foundHint->isHidden()};
        };
        QCOMPARE(shown(), (QList<bool>{true, true}));

        client->emitScan("A", "Temp-01");
        QCOMPARE(shown(), (QList<bool>{true, false}));
        // The connection moves A from found to connected, so the connected hint hides and the
        // found hint returns.
        client->emitConnection("A", true);  // moves from the found list to the connected one
        QCOMPARE(shown(), (QList<bool>{false, true}));
        client->emitScan("B", "Temp-02");
        QCOMPARE(shown(), (QList<bool>{false, false}));
        // A requested disconnect empties the connected list again; B keeps the found hint hidden.
        client->emitConnection("A", false, {}, /*requested=*/true);
        QCOMPARE(shown(), (QList<bool>{true, false}));

        // A page opened with a device already connected lists it at once.
        client->emitConnection("B", true);
        // Replacing the page destroys the old one first. The new one, opened with B connected,
        // must hide the connected hint immediately.
        page = makePage();
        QVERIFY(page->findChild<QLabel*>("ConnectedHint")->isHidden());
    }

    // Opening the page asks the system about the adapter first, with the spinner; an adapter
    // unplugged since start-up is reported and nothing scans. The simulator is never checked.
    void opensWithAnAdapterCheck_data() {
        // The adapter state is stored as int and cast back in the test, so the column needs no
        // AdapterState metatype.
        QTest::addColumn<int>("system");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("scans");
        QTest::newRow("present") << int(AdapterState::On) << QString() << true;
        QTest::newRow("unplugged")
            << int(AdapterState::None) << QStringLiteral("Không tìm thấy bộ điều hợp Bluetooth")
            << false;
        QTest::newRow("off") << int(AdapterState::Off) << QStringLiteral("Bluetooth đang tắt")
                             << false;
    }
    void opensWithAnAdapterCheck() {
        QFETCH(int, system);
        QFETCH(QString, line);
        QFETCH(bool, scans);
        client->systemAdapter = AdapterState(system);
        // Keeps the adapter check pending until answerAdapterChecks. Until then only the check
        // spinner shows, exactly one check is made and no scan call happens.
        client->holdAdapterChecks = true;
        auto page = makePage();
        auto* spinner = page->findChild<QWidget*>("AdapterCheckSpinner");
        QVERIFY(spinner);
        QVERIFY(!spinner->isHidden());
        QCOMPARE(client->adapterChecks, 1);
        QVERIFY(client->calls.isEmpty());

        client->answerAdapterChecks();
        // The answer arrives through the event loop. Afterwards startScan is called exactly once
        // when the adapter is present and never otherwise.
        QTRY_VERIFY(spinner->isHidden());
        QCOMPARE(page->adapterNotice(), line);
        QCOMPARE(client->scanning, scans);
        QCOMPARE(client->calls.count("startScan:"), scans ? 1 : 0);
    }
    void aPageClosedDuringTheCheckStartsNothing() {
        client->holdAdapterChecks = true;
        auto page = makePage();
        page.reset();
        client->answerAdapterChecks();
        // Lets any continuation of the answered check run; the destroyed page must not start a
        // scan from it.
        QCoreApplication::processEvents();
        QVERIFY(!client->scanning);
        QVERIFY(!client->calls.contains("startScan:"));
    }
    void theSimulatorIsNeverChecked() {
        // Even with checks held, a simulated client is not asked: no check, no check spinner, and
        // the scan starts at once.
        client->simulated = true;
        client->holdAdapterChecks = true;
        auto page = makePage();
        QCOMPARE(client->adapterChecks, 0);
        QVERIFY(page->findChild<QWidget*>("AdapterCheckSpinner")->isHidden());
        QVERIFY(client->scanning);
    }

    void noticeFollowsTheAdapterAndTheScan() {
        // Reads the notice as the user sees it: empty when the label is hidden.
        auto notice = [](QWidget* page) {
            auto* label = page->findChild<QLabel*>("AdapterNotice");
            return label->isHidden() ? QString() : label->text();
        };
        client->adapterStateValue = AdapterState::Off;
        // Powered off with a failing startScan, the notice shows the off text rather than the scan
        // error.
        client->failures["startScan"] = "PoweredOffError";
        auto page = makePage();
        QCOMPARE(notice(page.get()), QStringLiteral("Bluetooth đang tắt"));

        // Switched on while the page is open: the notice goes and the scan starts again.
        client->failures.clear();
        client->calls.clear();
        QVERIFY(!page->searching());
        // Switching the adapter on clears the notice and restarts the scan with a stop then a
        // start.
        client->setAdapterState(AdapterState::On);
        QCOMPARE(notice(page.get()), QString());
        QCOMPARE(client->calls, (QStringList{"stopScan:", "startScan:"}));
        QVERIFY(client->scanning);
        QVERIFY(page->searching());

        // A scan that dies later says why.
        client->failScan("Input/output error");
        QCOMPARE(notice(page.get()), QStringLiteral("Input/output error"));
        // A scan error shows until the adapter goes off, whose notice then replaces it.
        client->setAdapterState(AdapterState::Off);
        QCOMPARE(notice(page.get()), QStringLiteral("Bluetooth đang tắt"));

        // A new page looks again.
        page.reset();
        client->adapterStateValue = AdapterState::On;
        client->failures["startScan"] = "Operation not permitted";
        // A new page makes its own scan attempt and shows that attempt's error.
        page = makePage();
        QCOMPARE(notice(page.get()), QStringLiteral("Operation not permitted"));
    }
};

// Creates the application object and runs every private slot, with init and cleanup around each.
// The moc include is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(BluetoothPageTest)
#include "bluetooth_dialog_test.moc"
