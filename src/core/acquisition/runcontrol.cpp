// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/runcontrol.h"

#include <algorithm>

#include "acquisition/decoders.h"
#include "acquisition/frames.h"
#include "acquisition/samplesink.h"
#include "acquisition/stoprule.h"
#include "ble/bleclient.h"
#include "model/channelkey.h"
#include "state/appstate.h"
#include "store/runhistory.h"
#include "ultis/listcambien.h"
#include "util/log.h"

namespace dolab {
namespace {

QString errorText(const std::exception& e) {
    if (const auto* ble = dynamic_cast<const BleError*>(&e)) return ble->message();
    return QString::fromUtf8(e.what());
}

// The first unit of the first connected channel of `deviceId`, "" when it has none.
QString firstUnitOf(const ChannelRegistry& channels, const QString& deviceId) {
    for (const SodoCambien& c : channels.channels()) {
        if (c.bluetoothDevice.deviceId != deviceId) continue;
        return c.donvi && !c.donvi->isEmpty() ? c.donvi->first() : QString();
    }
    return QString();
}

}  // namespace

RunControl::RunControl(BleClient& client, RunHistory& history, AppState& state, Clock& clock,
                       const DeviceProfiles& profiles, QObject* parent)
    : QObject(parent),
      client_(client),
      history_(history),
      channels_(state.channels),
      settings_(state.settings),
      viewing_(state.viewing),
      portCodes_(defaultPortCodes()),
      links_(client),
      profiles_(profiles),
      pump_(stream_, clock),
      meter_(clock) {
    connect(&channels_, &ChannelRegistry::channelsChanged, this, &RunControl::onChannelsChanged);
}

RunControl::~RunControl() = default;

void RunControl::setSelectedPorts(QStringList ports) {
    selectedPorts_ = std::move(ports);
    ++portsVersion_;
}

bool RunControl::pressStart() {
    // Only a start needs channels: a run in progress always ends (and is saved), even when its
    // devices have gone.
    if (!running_ && channels_.isEmpty()) return false;
    viewing_.showLive();
    setRunning(!running_);
    if (!running_) {
        auto task = writeToDevices(stopFrameByUser(), false);
        return true;
    }
    auto task = writeToDevices(
        startFrameForScreen(screenId_, settings_.tanSoLayMau, selectedPorts_, portCodes_), true);
    return true;
}

QString RunControl::reasonText(StopReason reason) {
    switch (reason) {
        case StopReason::Analysis:
            return QStringLiteral("analysis");
        case StopReason::DeviceLost:
            return QStringLiteral("device lost");
        case StopReason::StoredRunShown:
            return QStringLiteral("stored run shown");
        case StopReason::RunsImported:
            return QStringLiteral("runs imported");
    }
    return QString();
}

void RunControl::stop(StopReason reason) {
    if (!running_) return;
    logLine(QStringLiteral("Run stopped: ") + reasonText(reason));
    auto task = writeToDevices(stopFrameByRule(), false);
    setRunning(false);
    emit rebuildRequested();
}

// A run that the stop rule is ending device by device is saved when its last device stops. A
// device lost meanwhile never stops: once every device still connected has stopped, the run is
// complete and is saved now rather than at the next start.
void RunControl::onChannelsChanged() {
    if (!run_ || run_->saved || running_ || run_->stoppedIds.isEmpty()) return;
    for (const BleDevice& d : channels_.distinctDevices())
        if (run_->deviceIds.contains(d.deviceId) && !run_->stoppedIds.contains(d.deviceId)) return;
    saveRun(*run_);
    emit rebuildRequested();
}

void RunControl::setRunning(bool value) {
    if (running_ == value) return;
    running_ = value;
    if (!value) meter_.endRun();
    emit runningChanged(value);
}

void RunControl::postReset() { stream_.post(DulieuCB::reset()); }

void RunControl::beginRun() {
    postReset();
    run_ = std::make_shared<Run>();
    run_->serial = ++runSerial_;
    // The run's data carries its period from the start: the views time its samples by it while
    // the run goes on (the settings cannot change before it ends).
    run_->record->tansolaymau = settings_.tanSoLayMau;
    run_->record->startedAt = wallClock_();
    // A run counts its own samples, whatever a previous run's stop left behind.
    countedSamples_ = 0;
    const QList<BleDevice> devices = channels_.distinctDevices();
    run_->distinctDevices = int(devices.size());
    QList<QPair<QString, QString>> metered;
    for (const BleDevice& d : devices) {
        run_->deviceIds.insert(d.deviceId);
        metered.append({d.deviceId, d.nameOr(QString())});
    }
    meter_.beginRun(metered, settings_.tanSoLayMau, screenId_);
    pump_.follow(run_->record);
    {
        BatchLock::Guard guard(pump_.pending().lock());
        pump_.pending().emptyAll();
    }
    // Sound packets held from the previous run are that run's samples: they must not complete a
    // group of this one. Likewise a motion device's last position: the first velocity of every
    // run is 0, never the jump from where the previous run left the object.
    for (auto& [name, state] : decoderStates_) state.reset();
    startBatchStream();
}

// Bookkeeping of a run (saving, the last batches) must never keep the devices from getting their
// frames: its failures are logged and the devices are still handled.
template <typename Fn>
void RunControl::guardedBookkeeping(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error in writeToDevices: ") + errorText(e));
    }
}

QCoro::Task<void> RunControl::writeToDevices(QByteArray frame, bool start) {
    QPointer<RunControl> self(this);
    const DeviceLinks::Call call(links_);
    if (start) {
        guardedBookkeeping([this] {
            // A run that a rule stop never finished on every device is still unsaved: it is
            // saved now, before anything of the new run exists.
            if (run_ && !run_->saved) saveRun(*run_);
        });
        beginRun();
    } else {
        guardedBookkeeping([this] {
            if (run_) saveRun(*run_);
        });
        // Samples decoded before the stop belong to this run's displays: post them before the
        // timer stops instead of leaving them for the next run.
        guardedBookkeeping([this] { tick(); });
        if (!self) co_return;
        stopBatchStream();
    }

    // Each call belongs to the run that was current when it began. Once another run has begun
    // (or, for a start, once its run was stopped), it goes no further: no frame, no handler
    // change, no counter reset and no unsubscribe, so a quick Stop then Start never leaves a
    // device stopped, unsubscribed or without its handler in the new run. Checked before every
    // call to a device, that is after every wait.
    const std::shared_ptr<Run> run = run_;
    const auto current = [this, &self, &run, start] {
        return self && run == run_ && !(start && run && run->saved);
    };
    const QList<BleDevice> devices = channels_.distinctDevices();
    for (const BleDevice& device : devices) {
        if (!current()) co_return;
        const QString id = device.deviceId;
        const QString name = device.nameOr(QString());
        try {
            const QList<DeviceLinks::DataPoint> points = co_await links_.dataPoints(id);
            for (const DeviceLinks::DataPoint& point : points) {
                if (!current()) co_return;
                try {
                    co_await links_.hold(id, point.service, point.characteristic);
                } catch (const std::exception& e) {
                    logLine(QStringLiteral("subscribeNotifications failed for ") + name +
                            QLatin1Char(' ') + point.service + QLatin1Char('/') +
                            point.characteristic + QStringLiteral(" : ") + errorText(e));
                }
                if (!current()) co_return;
                if (start && !links_.isListening(id)) {
                    Device* d = &prepareDevice(id, name, firstUnitOf(channels_, id), point.service,
                                               point.characteristic);
                    links_.listen(id, point.characteristic, [this, d](const QByteArray& value) {
                        handleNotification(*d, value);
                    });
                }

                bool written = true;
                try {
                    co_await client_.write(id, point.service, point.characteristic, frame);
                } catch (const std::exception& e) {
                    logLine(QStringLiteral("Error writing to ") + name + QStringLiteral(": ") +
                            errorText(e));
                    written = false;
                }
                if (!current()) co_return;
                if (!written || start) continue;

                links_.stopListening(id);
                countedSamples_ = 0;
                try {
                    co_await links_.release(id, point.service, point.characteristic);
                } catch (const std::exception& e) {
                    logLine(QStringLiteral("unsubscribe error for ") + name + QStringLiteral(": ") +
                            errorText(e));
                }
                if (!current()) co_return;
                emit rebuildRequested();
            }
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error in writeToDevices for ") + name + QStringLiteral(": ") +
                    errorText(e));
        }
    }
}

void RunControl::startBatchStream() {
    const int interval =
        screenId_ == ScreenId::Oscilloscope ? 200 : std::max(settings_.tanSoLayMau, 50);
    pump_.start(interval, [this] { tick(); });
}

void RunControl::stopBatchStream() { pump_.stop(); }

int RunControl::batchIntervalMs() const {
    if (pump_.isActive()) return pump_.intervalMs();
    return screenId_ == ScreenId::Oscilloscope ? 200 : std::max(settings_.tanSoLayMau, 50);
}

void RunControl::tick() {
    QPointer<RunControl> self(this);
    pump_.tick([&self] { return !self.isNull(); });
}

QCoro::Task<void> RunControl::saveHistoryToStorage() {
    if (run_) saveRun(*run_);
    co_return;
}

void RunControl::saveRun(Run& run) {
    if (run.saved) return;
    run.saved = true;
    // The run's data becomes the stored run as it is, not copied: the history writes it on its
    // own thread and logs the save once the file holds it. Nothing appends to it any more.
    // What the run recorded since the last batch is still announced, on the stored run.
    std::vector<DulieuCB> last;
    if (&run == run_.get()) pump_.collectGrowth(last);
    run.record->tansolaymau = settings_.tanSoLayMau;
    run.record->time = runNumber_++;
    std::shared_ptr<const RunData> finished = std::move(run.record);
    lastSaved_ = finished;
    run.record = std::make_shared<RunData>();
    if (&run == run_.get()) pump_.follow(nullptr);
    history_.append(std::move(finished));
    QPointer<RunControl> self(this);
    for (const DulieuCB& m : last) {
        if (!self) return;
        stream_.post(m);
    }
}

const RunData& RunControl::runRecord() const {
    static const RunData empty;
    return run_ ? *run_->record : empty;
}

std::shared_ptr<const RunData> RunControl::runData() const { return run_ ? run_->record : nullptr; }

std::shared_ptr<const RunData> RunControl::latestRun() const {
    if (run_ && !run_->saved) return run_->record;
    return lastSaved_.lock();
}

RunData& RunControl::runRecordForTest() {
    if (!run_) run_ = std::make_shared<Run>();
    return *run_->record;
}

void RunControl::discardRunRecordForTest() {
    if (!run_) return;
    run_->record = std::make_shared<RunData>();
    pump_.follow(run_->record);
    for (auto& [id, device] : devices_) device->recordRun = -1;
}

RunControl::Device& RunControl::prepareDevice(const QString& deviceId, const QString& name,
                                              const QString& donVi, const QString& service,
                                              const QString& characteristic) {
    std::unique_ptr<Device>& slot = devices_[deviceId];
    if (!slot || slot->name != name) {
        slot = std::make_unique<Device>();
        Device& d = *slot;
        d.deviceId = deviceId;
        d.name = name;
        d.profile = &profiles_.forKey(deviceNameKey(name));
        d.state = &decoderStates_[name];
        for (const ChannelProfile& c : d.profile->channels) {
            d.pending.push_back(ChannelSlot{channelKeyOf(name, c)});
            d.storedNames.push_back(storedNameOf(name, c));
        }
        d.units.resize(d.profile->channels.size());
        d.entries.assign(d.profile->channels.size(), -1);
    }
    Device& d = *slot;
    for (size_t i = 0; i < d.units.size(); ++i) d.units[i] = unitOf(d.profile->channels[i], donVi);
    d.service = service;
    d.characteristic = characteristic;
    return d;
}

LinkLoad RunControl::startLinkLoad() const {
    QStringList names;
    for (const BleDevice& d : channels_.distinctDevices()) names << d.nameOr(QString());
    return linkLoadFor(names, settings_.tanSoLayMau, screenId_);
}

int RunControl::meterRow(Device& d) {
    if (d.meterSerial != meter_.serial()) {
        d.meterSerial = meter_.serial();
        d.meterRow = meter_.rowOf(d.deviceId);
    }
    return d.meterRow;
}

namespace {

// Passes a payload's samples on and counts them for the link meter: the sample instants (the
// values of channel 0, which every decoder fills once per instant) and all values.
class CountingSink final : public SampleSink {
public:
    explicit CountingSink(SampleSink& inner) : inner_(inner) {}
    void append(int channel, std::span<const double> samples) override {
        inner_.append(channel, samples);
        values += int(samples.size());
        if (channel == 0) instants += int(samples.size());
    }
    int instants = 0;
    int values = 0;

private:
    SampleSink& inner_;
};

}  // namespace

// Writes a recorded payload straight into the run's data, each channel into its entry.
class RunControl::RecordSink final : public SampleSink {
public:
    RecordSink(RunControl& rc, Device& device) : rc_(rc), device_(device) {}
    void append(int channel, std::span<const double> samples) override {
        const int entry = rc_.recordEntry(device_, channel);
        rc_.run_->record->append(entry, samples);
    }

private:
    RunControl& rc_;
    Device& device_;
};

void RunControl::handleNotification(Device& d, const QByteArray& payload) {
    const bool lesson = isLessonScreen(screenId_);
    const DeviceProfile& profile = *d.profile;
    const int period = settings_.tanSoLayMau;
    PendingSamples& pending = pump_.pending();
    const int row = meterRow(d);
    meter_.notification(row, payload);
    switch (profile.route) {
        case PayloadRoute::Text: {
            const QString text = QString::fromLatin1(payload);
            logLine(QStringLiteral("🚗 Car Device Data: ") + text);
            stream_.post(DulieuCB::carText(d.deviceId, text));
            return;
        }
        case PayloadRoute::BoardFrames:
            if (!lesson) break;
            if (d.portsVersion != portsVersion_) {
                d.portSlots.clear();
                for (const QString& port : std::as_const(selectedPorts_))
                    d.portSlots.push_back(ChannelSlot{ChannelKey{d.name, port}.text()});
                d.portsVersion = portsVersion_;
            }
            {
                PendingSink ports(pending, d.portSlots);
                CountingSink counted(ports);
                dispatchPayload(profile, *d.state, payload, counted, lesson, period,
                                int(d.portSlots.size()));
                meter_.samples(row, counted.instants, 0);
            }
            return;
        case PayloadRoute::Samples:
            break;
    }
    // Outside a run (or once it is saved) a payload is shown at most, never counted or recorded.
    if (!run_ || run_->saved) {
        PendingSink shown(pending, d.pending);
        CountingSink counted(shown);
        dispatchPayload(profile, *d.state, payload, counted, lesson, period);
        meter_.samples(row, counted.instants, 0);
        return;
    }
    // The stop rule looks only at the count before this payload, so whether the run takes the
    // payload is known before it is decoded: a payload it takes goes straight into the run's
    // data; one that meets the rule is shown but not recorded, and stops the device.
    if (!stopRuleCarriesOn(settings_, countedSamples_)) {
        std::optional<int> k;
        {
            PendingSink shown(pending, d.pending);
            CountingSink counted(shown);
            k = dispatchPayload(profile, *d.state, payload, counted, lesson, period);
            meter_.samples(row, counted.instants, 0);
        }
        if (k) {
            auto task = stopDeviceByRule(d.deviceId, d.name, d.service, d.characteristic, run_);
        }
        return;
    }
    RecordSink recordSink(*this, d);
    CountingSink recorded(recordSink);
    const std::optional<int> k =
        dispatchPayload(profile, *d.state, payload, recorded, lesson, period);
    meter_.samples(row, recorded.instants, recorded.values);
    if (!k) return;
    // A payload that reached the stop rule gives each of the device's channels its entry, even
    // when it carried no samples.
    for (int i = 0; i < int(d.entries.size()); ++i) recordEntry(d, i);
    countedSamples_ += *k;
}

// The entry of the run's data that `channel` of `d` is recorded in, created (and from then on
// announced on the stream) when the channel first reports in this run.
int RunControl::recordEntry(Device& d, int channel) {
    Run& run = *run_;
    if (d.recordRun != run.serial) {
        d.recordRun = run.serial;
        std::fill(d.entries.begin(), d.entries.end(), -1);
    }
    int& entry = d.entries[size_t(channel)];
    if (entry >= 0) return entry;
    entry = run.record->entryIndex(d.storedNames[size_t(channel)], d.units[size_t(channel)]);
    pump_.announce(entry, d.pending[size_t(channel)].key);
    return entry;
}

QCoro::Task<void> RunControl::stopDeviceByRule(QString deviceId, QString name, QString service,
                                               QString characteristic, std::shared_ptr<Run> run) {
    QPointer<RunControl> self(this);
    const DeviceLinks::Call call(links_);
    // Once another run has begun, this stop goes no further (see writeToDevices).
    const auto current = [this, &self, &run] { return self && run == run_; };
    try {
        links_.stopListening(deviceId);
        setRunning(false);
        countedSamples_ = 0;
        try {
            co_await client_.write(deviceId, service, characteristic, stopFrameByRule());
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error writing stopData to ") + name + QStringLiteral(": ") +
                    errorText(e));
        }
        if (!current()) co_return;
        try {
            co_await links_.release(deviceId, service, characteristic);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("unsubscribe failed for ") + name + QStringLiteral(": ") +
                    errorText(e));
        }
        if (!current()) co_return;
        ++run->stoppedDevices;
        run->stoppedIds.insert(deviceId);
        if (run->stoppedDevices >= run->distinctDevices) saveRun(*run);
        emit rebuildRequested();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error writing stopData to ") + name + QStringLiteral(": ") +
                errorText(e));
    }
}

}  // namespace dolab
