// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "acquisition/linkcapacity.h"
#include "ultis/screenid.h"

namespace dolab {

class Clock;
class ClockTimer;

/// What one device's link carried lately, as the link panel shows it.
struct LinkReading {
    QString deviceId;
    QString name;
    /// Values per sample instant (two for a combined device).
    int channels = 1;
    /// Sample instants per second the run expects (per channel); 0: the device sends no stream.
    double expectedPerSecond = 0;
    /// Sample instants per second received (per channel).
    double receivedPerSecond = 0;
    double notificationsPerSecond = 0;
    double bytesPerSecond = 0;
    /// Breaks in the packet numbering seen since the run started; none when the protocol does
    /// not number its packets.
    std::optional<int> gaps;
    /// Bytes the run's data grows by per minute at the current pace (8 per recorded value).
    double storedBytesPerMinute = 0;
    /// Past the first seconds of the run, when the window is not yet full.
    bool judged = false;
    /// Received below `kShortFraction` of the expected rate for `kShortForMs` or longer.
    bool falling = false;
};

/// Measures each device's link during a run: sample instants expected (from the sampling choice,
/// or a device's own fixed rate) and received, notifications, payload bytes, gaps in numbered
/// packets and the growth of the run's data, all over a sliding 1 s window kept as counters in
/// 10 ms slots (nothing is allocated per notification). The first seconds of a run are not
/// judged; after them a device whose received rate stays below 95 % of the expected one for 3 s
/// is marked as falling behind. Readings are worked out on a timer of the `Clock` while a run
/// goes. Run control feeds it; the link panel only shows it. Everything runs on the UI thread.
class LinkMeter : public QObject {
    Q_OBJECT
public:
    static constexpr int kWindowMs = 1000;
    static constexpr int kSlotMs = 10;
    static constexpr int kGraceMs = 2000;
    static constexpr int kShortForMs = 3000;
    static constexpr double kShortFraction = 0.95;
    static constexpr int kEvaluateMs = 100;

    explicit LinkMeter(Clock& clock, QObject* parent = nullptr);
    ~LinkMeter() override;

    /// A run starts on these devices (id, advertised name) at period `tanSoLayMau` on `screen`:
    /// the rows are laid out afresh and judged from `kGraceMs` on.
    void beginRun(const QList<QPair<QString, QString>>& devices, int tanSoLayMau, ScreenId screen);
    /// The run ended: readings go on falling to zero, nothing is judged any more.
    void endRun();
    bool running() const { return running_; }

    /// Changes with every `beginRun`, so that a caller can tell whether a row it kept is current.
    int serial() const { return serial_; }
    /// The row of `deviceId` in this run, or -1.
    int rowOf(const QString& deviceId) const;

    /// A notification of row `row` arrived (ignored for -1).
    void notification(int row, QByteArrayView payload);
    /// Row `row` decoded `instants` sample instants, `recordedValues` of whose values went into
    /// the run's data.
    void samples(int row, int instants, int recordedValues);

    /// Works the readings out now (the timer does so every `kEvaluateMs` while a run goes).
    void evaluate();
    const std::vector<LinkReading>& readings() const { return readings_; }
    /// The whole run's data growth per minute.
    double storedBytesPerMinute() const;

signals:
    /// The readings were worked out again.
    void updated();

private:
    static constexpr int kSlots = kWindowMs / kSlotMs;
    struct Slot {
        qint64 index = -1;
        int notifications = 0;
        int bytes = 0;
        int instants = 0;
        int recorded = 0;
    };
    struct Row {
        PacketNumberFn packetNumber = nullptr;
        std::optional<int> lastPacket;
        int gaps = 0;
        std::optional<qint64> shortSince;
        std::array<Slot, kSlots> window;
    };
    static qint64 slotIndex(qint64 ms);
    Slot& slotNow(Row& row);

    Clock& clock_;
    std::unique_ptr<ClockTimer> timer_;
    bool running_ = false;
    int serial_ = 0;
    qint64 startMs_ = 0;
    std::vector<Row> rows_;
    std::vector<LinkReading> readings_;
};

}  // namespace dolab
