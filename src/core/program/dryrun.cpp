// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/dryrun.h"

#include <algorithm>
#include <cmath>

#include "model/channelkey.h"
#include "program/executor.h"
#include "program/expression.h"

namespace dolab::program {

RunReader::RunReader(std::shared_ptr<const RunData> run) : run_(std::move(run)) {
    if (!run_) return;
    if (run_->tansolaymau > 0) periodMs_ = run_->tansolaymau;
    std::size_t longest = 0;
    for (const RunEntry& entry : run_->devices) {
        if (entry.data.empty()) continue;
        QString name = ChannelKey::fromStoredName(entry.name).quantity;
        if (name.isEmpty() || names_.contains(name)) name = entry.name;
        if (names_.contains(name)) continue;  // the same stored name twice: the first counts
        names_ << name;
        entries_.push_back(&entry);
        longest = std::max(longest, entry.data.size());
    }
    endMs_ = longest > 0 ? qint64(longest - 1) * periodMs_ : 0;
}

void RunReader::readInto(qint64 ms, ValueMap& values) const {
    const qint64 index = std::max<qint64>(ms, 0) / periodMs_;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const SampleSeries& data = entries_[i]->data;
        values.set(names_[qsizetype(i)],
                   data[std::min<std::size_t>(std::size_t(index), data.size() - 1)]);
    }
}

namespace {

// Every expression of `commands` and of the commands nested in them.
template <typename Fn>
void forEachExpression(const CommandList& commands, const Fn& fn) {
    for (const CommandPtr& c : commands) {
        for (const TokenList* t : {&c->expressionTokens, &c->servoTokens, &c->initTokens,
                                   &c->condLeftTokens, &c->condRightTokens, &c->stepTokens})
            fn(*t);
        for (const ConditionPtr& condition : c->conditions) {
            fn(condition->leftTokens);
            fn(condition->rightTokens);
        }
        forEachExpression(c->thenActions, fn);
        forEachExpression(c->elseActions, fn);
    }
}

}  // namespace

DryRun::DryRun(CommandList commands, const ValueMap& variables, std::shared_ptr<const RunData> run,
               const QStringList& offeredNames, Clock& pace, QObject* parent)
    : QObject(parent),
      pace_(pace),
      reader_(std::move(run)),
      commands_(std::move(commands)),
      variables_(std::make_shared<ValueMap>(variables)) {
    reader_.readInto(0, *sensors_);
    // A name the run has under another spelling ("nhiet do" for "Nhiệt độ") is the run's: only
    // names that would not find a reading of the run are added.
    for (const QString& name : offeredNames) {
        if (sensors_->contains(name) || sensors_->indexOfNormalized(normalize(name)) >= 0) continue;
        sensors_->set(name, 0.0);
        absent_.insert(name);
    }
}

DryRun::~DryRun() {
    if (started_ && !done_) {
        quiet_ = true;
        stopped_ = true;
        drain();
    }
}

QString DryRun::timeText(qint64 ms) {
    const qint64 whole = ms / 1000;
    const qint64 rest = ms % 1000;
    return QStringLiteral("t = %1.%2 s").arg(whole).arg(rest, 3, 10, QLatin1Char('0'));
}

void DryRun::addLine(const QString& line) {
    lines_ << line;
    if (!quiet_) emit lineAdded(line);
}

void DryRun::listMissingNames(const CommandList& commands) {
    forEachExpression(commands, [this](const TokenList& tokens) {
        for (const qsizetype i : sensorsRead(tokens, *sensors_, *variables_)) {
            const QString& name = sensors_->keyAt(i);
            if (absent_.contains(name) && !missing_.contains(name)) missing_ << name;
        }
    });
    for (const QString& name : missing_)
        addLine(name + QString::fromUtf8(": không có trong lần đo"));
}

void DryRun::start(DryRunSpeed speed) {
    if (started_) return;
    started_ = true;
    speed_ = speed;
    anchorReal_ = pace_.nowMs();
    anchorVirtual_ = 0;
    listMissingNames(commands_);
    task_.emplace(execute(commands_));
    schedule();
}

void DryRun::setSpeed(DryRunSpeed speed) {
    speed_ = speed;
    anchorReal_ = pace_.nowMs();
    anchorVirtual_ = clock_.nowMs();
    if (!stepping_) schedule();
}

void DryRun::stop() {
    if (!started_ || done_ || stopped_) return;
    stopped_ = true;
    end_ = End::stopped;
    addLine(timeText(clock_.nowMs()) + QString::fromUtf8("  Đã dừng"));
    if (!stepping_) drain();
}

QString DryRun::sendText(const DryRunSend& send) {
    return send.target + QStringLiteral(" := ") + QString::number(send.value) +
           (send.kind == kSendServo ? QString::fromUtf8("°") : QString());
}

QCoro::Task<void> DryRun::execute(CommandList commands) {
    SendFn send = [this](int kind, const QString& target, double value) {
        if (stopped_) return;  // as on a board: nothing goes after STOP
        const DryRunSend s{clock_.nowMs(), kind, target, truncateForSend(value)};
        sends_.push_back(s);
        addLine(timeText(s.ms) + QStringLiteral("  ") + sendText(s));
        if (!quiet_) emit sent(s);
    };
    LogFn log = [this](const QString& text) {
        if (quiet_) return;
        // A loop that keeps failing repeats its message every pass: the list keeps the first.
        if (!listedMessages_.contains(text)) {
            listedMessages_.insert(text);
            addLine(timeText(clock_.nowMs()) + QStringLiteral("  ") + text);
        }
        emit message(text);
    };
    StopFn shouldStop = [this] { return stopped_; };
    try {
        co_await executeCommands(std::move(commands), sensors_, variables_, std::move(send),
                                 std::move(log), std::move(shouldStop), &clock_);
    } catch (const std::exception& e) {
        if (!quiet_) addLine(QString::fromUtf8(e.what()));
    }
    done_ = true;
    pacer_.reset();
    if (!end_) {
        end_ = End::programEnded;
        addLine(timeText(clock_.nowMs()) + QString::fromUtf8("  Chương trình kết thúc"));
    }
    if (!quiet_) emit finished(*end_);
}

// Waits on the pace clock until the program's next wait is due in virtual time.
void DryRun::schedule() {
    if (!started_ || done_ || stopped_) return;
    const std::optional<qint64> due = clock_.nextDueMs();
    if (!due) return;
    int wait = 0;
    if (speed_ != DryRunSpeed::fastest) {
        const double real =
            double(anchorReal_) + double(*due - anchorVirtual_) / double(int(speed_));
        wait = int(std::clamp<double>(std::ceil(real - double(pace_.nowMs())), 0.0, 1e9));
    }
    pacer_ = pace_.start(wait, false, [this] { step(); });
}

// Moves virtual time to the program's next wait and lets it go on from there with the readings
// of that moment. Past the run's last sample the dry run ends instead.
void DryRun::step() {
    stepping_ = true;
    if (const std::optional<qint64> due = clock_.nextDueMs()) {
        if (!stopped_ && *due > reader_.endMs()) {
            stopped_ = true;
            end_ = End::runEnded;
            addLine(timeText(reader_.endMs()) + QString::fromUtf8("  Hết lần đo"));
        } else if (!stopped_) {
            reader_.readInto(*due, *sensors_);
            clock_.advance(*due - clock_.nowMs());
        }
    }
    stepping_ = false;
    if (stopped_) {
        drain();
    } else {
        schedule();
    }
}

// After a stop: every wait of the program ends at once, so that it notices the stop and ends.
// Each wait of the executor is followed by a stop check, so this takes a pass or two.
void DryRun::drain() {
    pacer_.reset();
    for (int pass = 0; pass < 1000 && !done_; ++pass) {
        const std::optional<qint64> due = clock_.nextDueMs();
        if (!due) break;
        clock_.advance(*due - clock_.nowMs());
    }
}

}  // namespace dolab::program
