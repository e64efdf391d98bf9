// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "model/rundata.h"
#include "program/commandmodel.h"
#include "program/valuemap.h"
#include "util/clock.h"

namespace dolab::program {

/// How fast a dry run's virtual time goes: virtual milliseconds per real millisecond, or as fast
/// as the event loop allows (one wait of the program per pass of the loop).
enum class DryRunSpeed { x1 = 1, x10 = 10, x100 = 100, fastest = 0 };

/// The readings of a recorded run as a program sees them in time. Every channel of the run that
/// has samples becomes one name: the quantity of its channel key (the name under which a live
/// lesson keeps its reading, "Nhiệt độ"), or its stored name when the quantity is unknown or an
/// earlier channel has it. Sample i of a channel is its reading from i × the run's period on; a
/// channel that has ended keeps its last sample.
class RunReader {
public:
    explicit RunReader(std::shared_ptr<const RunData> run);

    const QStringList& names() const { return names_; }
    /// The run's sampling period in ms; a missing one counts as 1 s.
    int periodMs() const { return periodMs_; }
    /// When the run's last sample (of its longest channel) was taken.
    qint64 endMs() const { return endMs_; }
    /// Sets every name's reading at `ms` in `values` (adding the names it lacks).
    void readInto(qint64 ms, ValueMap& values) const;

private:
    std::shared_ptr<const RunData> run_;
    QStringList names_;
    std::vector<const RunEntry*> entries_;
    int periodMs_ = 1000;
    qint64 endMs_ = 0;
};

/// One SEND of a dry run: when, to which target, and the value the board would have got.
struct DryRunSend {
    qint64 ms = 0;
    int kind = 1;
    QString target;
    qint64 value = 0;

    bool operator==(const DryRunSend&) const = default;
};

/// A block program tried on a recorded run instead of a board. The program goes through the
/// same executor as a real run; only its surroundings differ: its waits run on a virtual clock
/// that this object moves at the chosen speed, its sensor readings come from the run at the
/// virtual time, and every SET or SET SERVO is recorded and listed ("t = 12.300 s  D6 := 25")
/// instead of being sent. Names a program of the lesson may read but the run lacks (the board's
/// ports, sensors the run did not record) read 0.0; those the program actually reads are listed
/// once ("A1: không có trong lần đo").
///
/// The dry run ends when the program does, at STOP, or when virtual time would pass the run's
/// last sample; each is listed. It works on a copy of the variables, so trying a program never
/// changes the values it is saved with. Everything runs on the UI thread; do not delete the
/// object from a slot of its own signals (use `deleteLater`).
class DryRun : public QObject {
    Q_OBJECT
public:
    enum class End { runEnded, stopped, programEnded };

    /// `offeredNames` are the names the lesson offers programs (ports, connected sensors, its
    /// readings); `pace` is the real clock that paces virtual time.
    DryRun(CommandList commands, const ValueMap& variables, std::shared_ptr<const RunData> run,
           const QStringList& offeredNames, Clock& pace = Clock::system(),
           QObject* parent = nullptr);
    /// A dry run still going is stopped (quietly) and its program let end.
    ~DryRun() override;

    /// Starts the program at virtual time 0, the run's first sample. Once only.
    void start(DryRunSpeed speed);
    void setSpeed(DryRunSpeed speed);
    DryRunSpeed speed() const { return speed_; }
    /// STOP: the program ends at once; nothing is sent after it.
    void stop();

    bool isRunning() const { return started_ && !done_; }
    std::optional<End> end() const { return end_; }
    /// Virtual time in ms since the run's first sample (no later than the run's last sample).
    qint64 nowMs() const { return std::min(clock_.nowMs(), reader_.endMs()); }
    const RunReader& reader() const { return reader_; }

    /// Everything listed so far, in order.
    const QStringList& lines() const { return lines_; }
    const std::vector<DryRunSend>& sends() const { return sends_; }
    /// The names the program reads that the run lacks, in the order they were listed.
    const QStringList& missingNames() const { return missing_; }
    const ValueMap& sensorValues() const { return *sensors_; }
    const ValueMap& variables() const { return *variables_; }

    /// "t = 12.300 s": a virtual time as lines show it.
    static QString timeText(qint64 ms);
    /// "D6 := 25" (a servo's angle with "°"): what a SEND set, as lines and marks show it.
    static QString sendText(const DryRunSend& send);

signals:
    void lineAdded(const QString& line);
    void sent(const DryRunSend& send);
    /// A fault the program reported (an evaluation fault, a failed command), as a real run
    /// shows it to the user.
    void message(const QString& text);
    void finished(End end);

private:
    QCoro::Task<void> execute(CommandList commands);
    void schedule();
    void step();
    void drain();
    void addLine(const QString& line);
    void listMissingNames(const CommandList& commands);

    ManualClock clock_;  // the program's virtual time
    Clock& pace_;
    RunReader reader_;
    CommandList commands_;
    std::shared_ptr<ValueMap> sensors_ = std::make_shared<ValueMap>();
    std::shared_ptr<ValueMap> variables_;
    QSet<QString> absent_;  // names offered with 0.0 because the run lacks them
    DryRunSpeed speed_ = DryRunSpeed::x1;
    qint64 anchorReal_ = 0;  // pace time and virtual time when the speed was last set
    qint64 anchorVirtual_ = 0;
    std::unique_ptr<ClockTimer> pacer_;
    std::optional<QCoro::Task<void>> task_;
    bool started_ = false;
    bool stopped_ = false;
    bool done_ = false;
    bool stepping_ = false;
    bool quiet_ = false;
    std::optional<End> end_;
    QStringList lines_;
    QSet<QString> listedMessages_;
    std::vector<DryRunSend> sends_;
    QStringList missing_;
};

}  // namespace dolab::program
