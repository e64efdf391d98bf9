// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "acquisition/batchpump.h"
#include "acquisition/devicelinks.h"
#include "acquisition/deviceprofile.h"
#include "acquisition/linkcapacity.h"
#include "acquisition/linkmeter.h"
#include "acquisition/pendingsamples.h"
#include "model/rundata.h"
#include "model/samplestream.h"
#include "ultis/screenid.h"
#include "util/clock.h"

namespace dolab {

class BleClient;
class RunHistory;
class ChannelRegistry;
class ViewingState;
struct AppState;
struct RunSettings;

/// Why a run was stopped by something other than its Stop button or its stop rule.
enum class StopReason {
    Analysis,        ///< the analysis button was pressed
    DeviceLost,      ///< a device of the run lost its connection
    StoredRunShown,  ///< a stored run is shown instead
    RunsImported,    ///< runs read from a file replace the history
};

/// Run control: starts and ends measurement runs on every connected device, routes each
/// device's notifications through the decoder of its kind (a row of the device profiles) into the
/// run's data, or into the pending samples when no run records them, applies the stop rule, and
/// appends the run to the stored history when it ends. A batch pump announces what arrived on the
/// main sample stream every tick. The main screen owns one and
/// calls it from its Start button, its stop requests and its screen changes; everything
/// runs on the UI thread.
///
/// A run record belongs to the run that started it: notifications that arrive after the run was
/// saved are recorded nowhere, and starting a run first saves a previous run that was never saved.
class RunControl : public QObject {
    Q_OBJECT
public:
    /// Reads the channels and the run settings of `state` and switches its viewing state back
    /// to live data when a run starts; `state` outlives run control.
    /// Batches are timed on `clock`; devices are decoded by the rows of `profiles`, which
    /// outlives run control.
    RunControl(BleClient& client, RunHistory& history, AppState& state,
               Clock& clock = Clock::system(),
               const DeviceProfiles& profiles = DeviceProfiles::builtIn(),
               QObject* parent = nullptr);
    ~RunControl() override;

    SampleStream* stream() { return &stream_; }

    void setScreenId(ScreenId id) { screenId_ = id; }
    ScreenId screenId() const { return screenId_; }
    /// Controller-board ports chosen on the produce-dryer lesson (start frame, board frames).
    void setSelectedPorts(QStringList ports);
    const QStringList& selectedPorts() const { return selectedPorts_; }
    const QHash<QString, int>& portCodes() const { return portCodes_; }
    /// The number the next saved run is stored with.
    int runNumber() const { return runNumber_; }
    /// Runs put back into the history keep their numbers: the next run is numbered after `last`.
    void continueNumberingAfter(int last) { runNumber_ = std::max(runNumber_, last + 1); }

    /// The Start button. Starting with no connected channel does nothing and returns false (the
    /// caller tells the user); otherwise starts a run, or ends the running one, and returns true.
    bool pressStart();
    /// Ends a running run as the stop rule does (the devices get the rule's stop frame), and asks
    /// for a rebuild; nothing when no run is in progress.
    void stop(StopReason reason);

    /// A measurement run is in progress ("đang đo"): from Start until Stop, a stop request or
    /// the stop rule.
    bool isRunning() const { return running_; }
    /// Samples the stop rule has counted in the current run.
    int countedSamples() const { return countedSamples_; }

    /// Posts a reset message: every pane reloads what it shows (live data empties, a stored run
    /// is shown whole).
    void postReset();

    /// Writes `frame` to every connected device, once per device. Starting: saves an unsaved
    /// previous run, posts a reset, starts an empty run, subscribes and starts the batch timer.
    /// Stopping: saves the run, posts what is pending, stops the timer, unsubscribes.
    QCoro::Task<void> writeToDevices(QByteArray frame, bool start);

    void startBatchStream();
    void stopBatchStream();
    /// One batch-timer tick: posts one batch per channel key with new samples, in key order.
    void tick();
    int batchIntervalMs() const;
    bool batchTimerActive() const { return pump_.isActive(); }

    /// Hands the current run to the run history (once per run).
    QCoro::Task<void> saveHistoryToStorage();

    /// The samples of the current run (empty before the first start and once it is saved).
    const RunData& runRecord() const;
    /// The current run's data, shared (null before the first start).
    std::shared_ptr<const RunData> runData() const;
    /// The run whose samples the live panes show: the current one while it is unsaved, else the
    /// one saved last while the history keeps it (null otherwise).
    std::shared_ptr<const RunData> latestRun() const;
    /// Test seam: where a run's start time is read (the local wall clock by default).
    void setWallClockForTest(std::function<QDateTime()> now) { wallClock_ = std::move(now); }
    /// Test and benchmark seam: drops the samples recorded so far in the current run, so that
    /// long loops keep their memory bounded.
    void discardRunRecordForTest();
    /// Test and benchmark seam: the current run's record, to fill without notifications.
    RunData& runRecordForTest();

    // What run control holds on the devices' behalf; all three are 0 once every device has
    // stopped or gone and no call to the devices is still under way.
    /// Devices whose notifications reach the decoders.
    int handlerCount() const { return links_.handlerCount(); }
    /// Client subscriptions taken and not yet given back.
    int heldSubscriptionCount() const { return links_.heldSubscriptionCount(); }
    /// Calls to the devices (starts, stops) still waiting on the client.
    int pendingDeviceCalls() const { return links_.pendingCalls(); }

    /// What each device's link carries while a run goes.
    LinkMeter& linkMeter() { return meter_; }
    /// How a start now would load the links of the connected devices (each device once) at the
    /// chosen sampling period on the current screen.
    LinkLoad startLinkLoad() const;

signals:
    /// `isRunning()` changed.
    void runningChanged(bool running);
    /// The main screen should rebuild (a device left the run, a stop request was handled).
    void rebuildRequested();

private:
    struct Run {
        int serial = 0;
        std::shared_ptr<RunData> record = std::make_shared<RunData>();
        bool saved = false;
        int distinctDevices = 0;
        int stoppedDevices = 0;
        QSet<QString> deviceIds;   // the devices the run started on
        QSet<QString> stoppedIds;  // those the stop rule has ended
    };

    // What the handler needs about one device, worked out once when it is subscribed.
    struct Device {
        QString deviceId;
        QString name;
        QString service;
        QString characteristic;
        const DeviceProfile* profile = nullptr;
        DecoderState* state = nullptr;  // shared by the devices of one name
        // Per channel, in the decoder's order: its pending list (when the run does not record
        // it), its stored name and unit, and its entry in the run `recordRun`'s data.
        std::vector<ChannelSlot> pending;
        std::vector<QString> storedNames;
        std::vector<QString> units;
        std::vector<int> entries;
        int recordRun = -1;
        // A controller board's selected ports on a lesson screen, as of `portsVersion`.
        std::vector<ChannelSlot> portSlots;
        int portsVersion = -1;
        // The device's row of the link meter, as of the meter's run `meterSerial`.
        int meterRow = -1;
        int meterSerial = -1;
    };

    void onChannelsChanged();
    void setRunning(bool value);
    static QString reasonText(StopReason reason);
    void beginRun();
    template <typename Fn>
    void guardedBookkeeping(Fn&& fn);
    void saveRun(Run& run);
    Device& prepareDevice(const QString& deviceId, const QString& name, const QString& donVi,
                          const QString& service, const QString& characteristic);
    void handleNotification(Device& device, const QByteArray& payload);
    int meterRow(Device& device);
    class RecordSink;
    int recordEntry(Device& device, int channel);
    QCoro::Task<void> stopDeviceByRule(QString deviceId, QString name, QString service,
                                       QString characteristic, std::shared_ptr<Run> run);

    BleClient& client_;
    RunHistory& history_;
    ChannelRegistry& channels_;
    const RunSettings& settings_;
    ViewingState& viewing_;
    bool running_ = false;
    int countedSamples_ = 0;
    SampleStream stream_;
    ScreenId screenId_ = ScreenId::Home;
    QStringList selectedPorts_;
    int portsVersion_ = 0;
    QHash<QString, int> portCodes_;
    DeviceLinks links_;
    int runNumber_ = 1;
    int runSerial_ = 0;
    std::shared_ptr<Run> run_;
    // Not owned: the run goes when the history lets it go.
    std::weak_ptr<const RunData> lastSaved_;
    std::function<QDateTime()> wallClock_ = [] { return QDateTime::currentDateTime(); };
    const DeviceProfiles& profiles_;
    BatchPump pump_;
    LinkMeter meter_;
    std::unordered_map<QString, std::unique_ptr<Device>> devices_;
    std::map<QString, DecoderState> decoderStates_;
};

}  // namespace dolab
