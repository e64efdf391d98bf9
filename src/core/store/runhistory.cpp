// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runhistory.h"

#include <qcorosignal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "store/keyvaluestore.h"
#include "util/log.h"

namespace dolab {
namespace {

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Unsynced journal data waits at most this long for its sync (well within a second).
constexpr std::int64_t kSyncEveryMs = 500;

}  // namespace

// The session stamp comes from the wall clock, down to milliseconds, and names archived files.
// Sync timing uses `nowMs_` instead, which defaults to the steady clock. The writer thread starts
// at once and waits on `wake_` until work is queued.
RunHistory::RunHistory(QString filePath, QObject* parent)
    : QObject(parent),
      path_(std::move(filePath)),
      session_(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))),
      nowMs_(steadyMs) {
    // Set before the worker starts, because the worker's first wait measures the sync interval
    // from this value.
    lastSyncMs_ = nowMs_();
    worker_ = std::thread([this] { workerLoop(); });
}

// Queued operations the worker has not yet taken are dropped, so callers that need them written
// must call waitForIdle first. A batch already taken still finishes before the worker sees
// `stopping_` and returns.
RunHistory::~RunHistory() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    worker_.join();
}

QString RunHistory::defaultPath() {
    return QFileInfo(KeyValueStore::defaultPath())
        .dir()
        .filePath(QStringLiteral("history.journal"));
}

QString RunHistory::legacyPath() {
    return QFileInfo(KeyValueStore::defaultPath()).dir().filePath(QStringLiteral("history.json"));
}

QString RunHistory::archiveFolder() const {
    return QFileInfo(path_).dir().filePath(QStringLiteral("archive"));
}

QString RunHistory::leftoverPath() const { return path_ + QStringLiteral(".previous"); }

// Takes the first free name, e.g. "<stamp>.journal", then "<stamp>+k001.journal", then
// "<stamp>+k002.journal", and so on.
QString RunHistory::archiveName(const QString& stamp) const {
    const QDir folder(archiveFolder());
    QString name = folder.filePath(stamp + QStringLiteral(".journal"));
    for (int k = 1; QFile::exists(name); ++k)
        name =
            folder.filePath(stamp + QStringLiteral("+k%1.journal").arg(k, 3, 10, QLatin1Char('0')));
    return name;
}

// A rough size used only for the dead-to-total ratio. For example, 1000 samples over 3 devices
// give 8000 + 192 + 64 = 8256.
std::int64_t RunHistory::estimateBytes(const RunData& run) {
    return std::int64_t(run.sampleCount() * sizeof(double)) +
           std::int64_t(run.devices.size()) * 64 + 64;
}

// Journals a run still being measured, keyed by the run's address. Its first call gives the run a
// journal id. Only `to` matters: each device continues from its own `until` count. Runs already
// handed to append are ignored.
void RunHistory::recordGrowth(const std::shared_ptr<const RunData>& run, int entry,
                              std::size_t /*from*/, std::size_t to) {
    // The journal continues each entry from where it got, whatever stretch is announced.
    if (!run || entry < 0 || std::size_t(entry) >= run->devices.size()) return;
    for (const RunPtr& held : runs_)
        if (held.get() == run.get()) return;
    auto [it, added] = live_.try_emplace(run.get());
    Live& live = it->second;
    if (added) {
        live.run = run;
        live.id = journal::newRunId();
    }
    if (failed_) return;  // sent whole with the rewrite that follows a failure
    Op op;
    if (!live.begun) {
        journal::appendBegin(op.bytes, live.id, *run);
        live.begun = true;
    }
    // Declares every device up to `entry` in index order, each starting at 0 samples. This holds
    // even when a later device grows first.
    while (live.until.size() <= std::size_t(entry)) {
        const std::size_t e = live.until.size();
        journal::appendEntry(op.bytes, live.id, int(e), run->devices[e].name,
                             run->devices[e].donVi);
        live.until.push_back(0);
    }
    const SampleSeries& series = run->devices[std::size_t(entry)].data;
    std::uint64_t& until = live.until[std::size_t(entry)];
    // Example: until 100, to 250, series size 200 gives samples 100 to 199. They may arrive as
    // several spans, each written with its starting index.
    to = std::min(to, series.size());
    if (to > until)
        series.forEachSpan(std::size_t(until), to, [&](std::span<const double> piece) {
            journal::appendSamples(op.bytes, live.id, entry, until, piece);
            until += piece.size();
        });
    // The op is uncounted, so it neither raises `outstanding_` nor forces a sync. It may also be
    // merged with the sample bytes queued before it.
    if (op.bytes.empty()) return;
    bytesOf_[live.id] += std::int64_t(op.bytes.size());
    totalBytes_ += std::int64_t(op.bytes.size());
    enqueue(std::move(op));
}

void RunHistory::append(StoredRun run) {
    append(std::make_shared<const StoredRun>(std::move(run)));
}

// Finishes a run. If the run was journaled while live, its id, begun flag and per-device progress
// go along, so only the rest is written. Otherwise it gets a fresh id. A non-empty `appendThrows_`
// makes this throw before anything changes.
void RunHistory::append(RunPtr run) {
    if (!appendThrows_.empty()) throw std::runtime_error(appendThrows_);
    Op op;
    op.type = Op::EndRun;
    op.counted = true;
    op.announces = true;
    op.run = run;
    if (const auto it = live_.find(run.get()); it != live_.end()) {
        op.id = it->second.id;
        op.begun = it->second.begun;
        op.from = it->second.until;
        live_.erase(it);
    } else {
        op.id = journal::newRunId();
    }
    const std::int64_t bytes = estimateBytes(*run);
    // The byte count of a live run is swapped for the estimate. For example, 5000 journaled bytes
    // and an estimate of 8256 add 3256 to the total.
    totalBytes_ += bytes - bytesOf_[op.id];
    bytesOf_[op.id] = bytes;
    runs_.push_back(std::move(run));
    ids_.push_back(op.id);
    // After a failed batch, no EndRun is queued. The whole list is rewritten instead, and that
    // rewrite announces success.
    if (failed_) {
        enqueueRewrite(true);
        return;
    }
    enqueue(std::move(op));
}

// Indexes refer to the current list order. Duplicates collapse, and indexes that match no run are
// skipped. A failed state rewrites the list even when nothing was removed.
void RunHistory::remove(const std::vector<int>& indexes) {
    const std::set<int> gone(indexes.begin(), indexes.end());
    std::vector<RunPtr> kept;
    std::vector<journal::RunId> keptIds;
    std::vector<journal::RunId> removed;
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (gone.count(int(i))) {
            removed.push_back(ids_[i]);
        } else {
            kept.push_back(runs_[i]);
            keptIds.push_back(ids_[i]);
        }
    }
    runs_ = std::move(kept);
    ids_ = std::move(keptIds);
    if (failed_) {
        enqueueRewrite(false);
        return;
    }
    if (removed.empty()) return;
    Op op;
    op.counted = true;
    journal::appendRemove(op.bytes, removed);
    totalBytes_ += std::int64_t(op.bytes.size());
    // The remove record counts as file bytes that hold no living run, like the removed runs' own
    // bytes.
    deadBytes_ += std::int64_t(op.bytes.size());
    for (journal::RunId id : removed) {
        deadBytes_ += bytesOf_[id];
        bytesOf_.erase(id);
    }
    enqueue(std::move(op));
    // Mostly deleted runs: the file is rewritten with the living ones only.
    if (deadBytes_ * 2 > totalBytes_) {
        Op compact;
        compact.type = Op::Merge;
        compact.counted = true;
        compact.sources = {path_};
        enqueue(std::move(compact));
        totalBytes_ -= deadBytes_;
        deadBytes_ = 0;
    }
}

// Every run gets a new id and new estimates, and the file is rewritten without a "saved" log line.
void RunHistory::replace(std::vector<RunPtr> runs) {
    runs_ = std::move(runs);
    ids_.clear();
    bytesOf_.clear();
    totalBytes_ = 0;
    deadBytes_ = 0;
    for (const RunPtr& run : runs_) {
        ids_.push_back(journal::newRunId());
        bytesOf_[ids_.back()] = estimateBytes(*run);
        totalBytes_ += bytesOf_[ids_.back()];
    }
    enqueueRewrite(false);
}

// The op carries copies of the list and ids, so the worker never touches `runs_`. Clearing
// `failed_` lets the following ops go out normally.
void RunHistory::enqueueRewrite(bool announces) {
    Op op;
    op.type = Op::Rewrite;
    op.counted = true;
    op.announces = announces;
    op.runs = runs_;
    op.ids = ids_;
    failed_ = false;
    enqueue(std::move(op));
    rejournalLiveRuns();
}

// The journal was started anew: a run in progress is written into it again from its start.
void RunHistory::rejournalLiveRuns() {
    for (auto& [address, live] : live_) {
        live.begun = false;
        live.until.clear();
    }
}

// Rewrites the current list after a failure. Afterwards, appends and removals are journaled
// incrementally again.
void RunHistory::retry() { enqueueRewrite(false); }

// Returns false only when the file cannot be read or a non-journal file is not a valid JSON run
// list. A JSON list is converted by replace, which queues a rewrite in journal form.
bool RunHistory::load() {
    journal::Content content;
    QString error;
    if (!journal::read(path_, &content, &error)) {
        logLine(QStringLiteral("Không đọc được lịch sử: ") + error);
        return false;
    }
    if (content.validBytes == 0 && QFileInfo(path_).size() > 0) {
        // Not a journal: a history file of an earlier version, a JSON list of runs.
        QFile file(path_);
        std::optional<std::vector<RunPtr>> runs;
        if (file.open(QIODevice::ReadOnly)) runs = storedRunsFromHistoryJson(file.readAll());
        if (!runs) {
            logLine(QStringLiteral("Không đọc được lịch sử: ") +
                    QStringLiteral("không phải danh sách lần đo hợp lệ"));
            return false;
        }
        replace(std::move(*runs));
        return true;
    }
    // A torn last record is what a crash left mid-write: it is cut off before appending.
    if (content.torn) QFile(path_).resize(content.validBytes);
    runs_ = std::move(content.runs);
    ids_ = std::move(content.ids);
    bytesOf_.clear();
    // Per-run sizes are estimates, while the total is the actual valid file size.
    for (size_t i = 0; i < runs_.size(); ++i) bytesOf_[ids_[i]] = estimateBytes(*runs_[i]);
    totalBytes_ = content.validBytes;
    deadBytes_ = content.deadBytes;
    return true;
}

// Must run before anything is queued. It moves the journal to the ".previous" file, adding its
// runs after any left there earlier. It also appends a JSON history file's runs, then reads the
// result. Found runs wait in `aside_` until restoreSetAside or archiveSetAside; none found deletes
// the file.
std::vector<RunHistory::RunPtr> RunHistory::setAside(const QString& legacyFile) {
    const QString left = leftoverPath();
    QString error;
    // Nothing is queued yet: the writer has not opened the journal, so its files may be moved.
    if (QFileInfo(path_).size() > 0) {
        if (QFile::exists(left)) {
            // An earlier start set runs aside and ended before it was answered: they go first.
            if (journal::merge({left, path_}, left, &error, 2))
                QFile::remove(path_);
            else
                logLine(QStringLiteral("Không đọc được lịch sử: ") + error);
        } else if (!QFile::rename(path_, left)) {
            logLine(QStringLiteral("Không đọc được lịch sử: không chuyển được ") +
                    QDir::toNativeSeparators(path_));
        }
    }
    if (!legacyFile.isEmpty() && QFile::exists(legacyFile)) {
        QFile file(legacyFile);
        std::optional<std::vector<RunPtr>> runs;
        if (file.open(QIODevice::ReadOnly)) runs = storedRunsFromHistoryJson(file.readAll());
        file.close();
        if (runs) {
            std::string bytes;
            // The session record goes in only when the file is new or empty, so it comes first in
            // the file.
            if (QFileInfo(left).size() == 0) journal::appendSession(bytes, session_);
            for (const RunPtr& run : *runs)
                journal::appendRunRest(bytes, journal::newRunId(), *run, false, {});
            QFile out(left);
            if (out.open(QIODevice::WriteOnly | QIODevice::Append) &&
                out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) &&
                out.flush() && journal::syncToDisk(out.handle())) {
                // The JSON file is deleted only after its runs are written and synced. On any
                // failure it stays in place.
                out.close();
                QFile::remove(legacyFile);
            }
        } else {
            logLine(QStringLiteral("Không đọc được lịch sử: ") +
                    QStringLiteral("không phải danh sách lần đo hợp lệ"));
        }
    }
    journal::Content content;
    if (!journal::read(left, &content, &error)) {
        logLine(QStringLiteral("Không đọc được lịch sử: ") + error);
        return {};
    }
    if (content.runs.empty()) {
        QFile::remove(left);
        return {};
    }
    aside_ = Aside{content.runs, content.ids, left, content.validBytes};
    // Without a session record, the file's modification time, in the same format, names the
    // archive.
    asideSession_ =
        content.session.isEmpty()
            ? QFileInfo(left).lastModified().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))
            : content.session;
    return content.runs;
}

// Puts `aside`'s runs back in front of the list and merges its file into the journal.
void RunHistory::putBack(std::optional<Aside>& aside, int closed) {
    runs_.insert(runs_.begin(), aside->runs.begin(), aside->runs.end());
    ids_.insert(ids_.begin(), aside->ids.begin(), aside->ids.end());
    for (size_t i = 0; i < aside->runs.size(); ++i)
        bytesOf_[aside->ids[i]] = estimateBytes(*aside->runs[i]);
    totalBytes_ += aside->bytes;
    Op op;
    op.type = Op::Merge;
    op.counted = true;
    op.sources = {aside->file, path_};
    op.closed = closed;
    op.fromFile = aside->file;
    aside.reset();
    enqueue(std::move(op));
}

void RunHistory::restoreSetAside() {
    if (aside_) putBack(aside_, 1);
}

// The runs are not added to the list. Their file is moved into the archive under its own session
// name.
void RunHistory::archiveSetAside() {
    if (!aside_) return;
    Op op;
    op.type = Op::Move;
    op.counted = true;
    op.fromFile = aside_->file;
    op.toFile = archiveName(asideSession_);
    aside_.reset();
    enqueue(std::move(op));
}

// The current journal is moved to "<session>+NNN.journal", where NNN counts archives this session;
// the third gives "+003". Its runs are kept in `undo_` until undoArchive or forgetArchived. The
// next write starts a new journal, so runs still being measured are journaled again from their
// start.
int RunHistory::archive() {
    if (runs_.empty()) return 0;
    const int count = int(runs_.size());
    Op op;
    op.type = Op::Move;
    op.counted = true;
    op.toFile =
        archiveName(session_ + QStringLiteral("+%1").arg(++archived_, 3, 10, QLatin1Char('0')));
    undo_ = Aside{std::move(runs_), std::move(ids_), op.toFile, totalBytes_};
    runs_.clear();
    ids_.clear();
    bytesOf_.clear();
    totalBytes_ = 0;
    deadBytes_ = 0;
    enqueue(std::move(op));
    rejournalLiveRuns();
    return count;
}

// Merges the archived file back in front of the current journal and deletes it, restoring the runs
// at the list's head.
void RunHistory::undoArchive() {
    if (undo_) putBack(undo_, 0);
}

// After this, undoArchive does nothing until the next archive.
void RunHistory::forgetArchived() { undo_.reset(); }

// `outstanding_` is only touched on the owner thread. It rises here for counted ops and falls in
// onBatchDone.
void RunHistory::enqueue(Op op) {
    if (op.counted) ++outstanding_;
    {
        std::lock_guard lock(mutex_);
        // Samples queued behind a busy writer go out in one write with those before them.
        if (op.type == Op::Bytes && !op.counted && !queue_.empty() &&
            queue_.back().type == Op::Bytes && !queue_.back().counted) {
            queue_.back().bytes += op.bytes;
            return;
        }
        queue_.push_back(std::move(op));
    }
    wake_.notify_one();
}

// Wakes for queued ops, or for written but unsynced data whose sync is due, polling every 50 ms
// while data is unsynced. It takes the whole queue as one batch and copies the test hooks under
// the lock. It then reports to the owner thread through a queued call.
void RunHistory::workerLoop() {
    for (;;) {
        std::deque<Op> batch;
        std::function<void()> hook;
        QString failure;
        std::function<std::int64_t()> now;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopping_) return;
                if (!queue_.empty()) break;
                if (dirty_ && (flushNow_ || nowMs_() - lastSyncMs_ >= kSyncEveryMs)) break;
                if (dirty_)
                    wake_.wait_for(lock, std::chrono::milliseconds(50));
                else
                    wake_.wait(lock);
            }
            batch.swap(queue_);
            busy_ = true;
            hook = beforeWrite_;
            failure = failure_;
            now = nowMs_;
        }
        if (hook && !batch.empty()) hook();
        bool ok = true;
        QString error;
        bool announces = false;
        bool mustSync = false;
        int counted = 0;
        for (Op& op : batch) {
            if (op.counted) {
                ++counted;
                mustSync = true;
            }
            announces = announces || op.announces;
            // After the first failure, the rest of the batch is skipped but still counted, so
            // `outstanding_` can return to zero.
            if (!ok) continue;
            if (!failure.isEmpty()) {
                ok = false;
                error = failure;
                broken_ = true;
                continue;
            }
            // After a failed write the journal has a gap: only a rewrite mends it.
            if (broken_ && (op.type == Op::Bytes || op.type == Op::EndRun)) continue;
            ok = carryOut(op, &error);
            if (!ok) broken_ = true;
        }
        batch.clear();
        bool syncDue = false;
        {
            std::lock_guard lock(mutex_);
            // Any counted op syncs at once. Plain sample bytes wait up to kSyncEveryMs unless
            // waitForIdle asked for a flush.
            syncDue = dirty_ && (mustSync || flushNow_ || now() - lastSyncMs_ >= kSyncEveryMs);
        }
        if (syncDue) {
            QString syncError;
            if (!syncNow(&syncError) && ok) {
                ok = false;
                error = syncError;
            }
        }
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            // The flush request stays until nothing is queued and nothing is unsynced.
            if (queue_.empty() && !dirty_) flushNow_ = false;
        }
        drained_.notify_all();
        // Successful sample-only batches send nothing to the owner thread.
        if (counted > 0 || !ok)
            QMetaObject::invokeMethod(
                this,
                [this, ok, error, announces, counted] {
                    onBatchDone(ok, error, announces, counted);
                },
                Qt::QueuedConnection);
    }
}

// Opens lazily in unbuffered append mode. A new or empty file gets the session record before
// anything else.
bool RunHistory::openJournal(QString* error) {
    if (file_ && file_->isOpen()) return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = file_->errorString();
        file_.reset();
        return false;
    }
    if (file_->size() == 0) {
        std::string session;
        journal::appendSession(session, session_);
        return writeBytes(session, error);
    }
    return true;
}

// Clearing `dirty_` leaves no sync pending for the closed file.
void RunHistory::closeJournal() {
    if (!file_) return;
    file_->close();
    file_.reset();
    std::lock_guard lock(mutex_);
    dirty_ = false;
}

// A short write counts as a failure. A full one marks the file unsynced, so a sync follows.
bool RunHistory::writeBytes(const std::string& bytes, QString* error) {
    if (file_->write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        *error = file_->errorString();
        return false;
    }
    std::lock_guard lock(mutex_);
    dirty_ = true;
    return true;
}

// `dirty_` is cleared and the interval restarts even when the sync fails. The test hook runs
// outside the lock.
bool RunHistory::syncNow(QString* error) {
    bool ok = true;
    if (file_ && file_->isOpen() && !journal::syncToDisk(int(file_->handle()))) {
        *error = QStringLiteral("không ghi được xuống đĩa");
        ok = false;
    }
    std::function<void()> after;
    {
        std::lock_guard lock(mutex_);
        dirty_ = false;
        lastSyncMs_ = nowMs_();
        after = afterSync_;
    }
    if (after) after();
    return ok;
}

bool RunHistory::carryOut(Op& op, QString* error) {
    switch (op.type) {
        case Op::Bytes:
            return openJournal(error) && writeBytes(op.bytes, error);
        case Op::EndRun: {
            std::string bytes;
            journal::appendRunRest(bytes, op.id, *op.run, op.begun, op.from);
            return openJournal(error) && writeBytes(bytes, error);
        }
        // Builds the new journal beside the old one, writing each run as soon as it is encoded.
        // The session record goes out with the first run.
        case Op::Rewrite: {
            closeJournal();
            const QString temporary = path_ + QStringLiteral(".tmp");
            QDir().mkpath(QFileInfo(path_).absolutePath());
            QFile out(temporary);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                *error = out.errorString();
                return false;
            }
            std::string bytes;
            journal::appendSession(bytes, session_);
            bool ok = true;
            for (size_t i = 0; i < op.runs.size() && ok; ++i) {
                journal::appendRunRest(bytes, op.ids[i], *op.runs[i], false, {});
                ok = out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
                bytes.clear();
            }
            // With no runs, the session record is still pending here and is written alone.
            if (ok && !bytes.empty())
                ok = out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
            if (!ok) *error = out.errorString();
            if (ok && !(out.flush() && journal::syncToDisk(int(out.handle())))) {
                *error = QStringLiteral("không ghi được xuống đĩa");
                ok = false;
            }
            out.close();
            if (ok) {
                // Replaces the journal in one step: a crash leaves the old one or the new one.
                std::error_code ec;
                std::filesystem::rename(temporary.toStdU16String(), path_.toStdU16String(), ec);
                if (ec) {
                    *error = QString::fromStdString(ec.message());
                    ok = false;
                }
            }
            if (!ok) {
                QFile::remove(temporary);
                return false;
            }
            broken_ = false;
            return true;
        }
        // An empty `fromFile` means the journal itself, which is closed first. A missing source
        // counts as done, and the archive folder is pruned after each move.
        case Op::Move: {
            const QString from = op.fromFile.isEmpty() ? path_ : op.fromFile;
            if (op.fromFile.isEmpty()) closeJournal();
            if (!QFile::exists(from)) return true;
            QDir().mkpath(QFileInfo(op.toFile).absolutePath());
            if (!QFile::rename(from, op.toFile)) {
                *error = QStringLiteral("không chuyển được ") + QDir::toNativeSeparators(from);
                return false;
            }
            journal::pruneArchive(QFileInfo(op.toFile).absolutePath(), kArchiveStarts,
                                  kArchiveBytes);
            if (op.fromFile.isEmpty()) broken_ = false;
            return true;
        }
        // The journal is the merge target, so it is closed first. The next write reopens it.
        case Op::Merge: {
            closeJournal();
            if (!journal::merge(op.sources, path_, error, op.closed)) return false;
            if (!op.fromFile.isEmpty()) QFile::remove(op.fromFile);
            return true;
        }
    }
    return false;
}

// Runs on the owner thread. Setting `failed_` makes the next append, remove or rewrite send the
// whole list again.
void RunHistory::onBatchDone(bool ok, QString error, bool announces, int counted) {
    outstanding_ -= counted;
    if (ok) {
        if (announces) logLine(QStringLiteral("History saved to storage"));
    } else {
        failed_ = true;
        logLine(QStringLiteral("Không lưu được lịch sử: ") + error);
        emit writeFailed(error);
    }
    if (outstanding_ == 0) emit idle();
}


// Finishes when no counted op is outstanding, or when the object is destroyed while waiting.
QCoro::Task<void> RunHistory::whenIdle() {
    QPointer<RunHistory> self(this);
    while (self && self->outstanding_ > 0) co_await qCoro(this, &RunHistory::idle);
}

// Blocks the calling thread until everything is written and synced, with the flush forcing an
// early sync. A negative `ms` waits without limit, and a timeout returns false. Batch results
// still reach the owner thread only through its event loop.
bool RunHistory::waitForIdle(int ms) {
    std::unique_lock lock(mutex_);
    flushNow_ = true;
    wake_.notify_all();
    const auto done = [this] { return queue_.empty() && !busy_ && !dirty_; };
    if (ms < 0) {
        drained_.wait(lock, done);
        return true;
    }
    return drained_.wait_for(lock, std::chrono::milliseconds(ms), done);
}

// Waits for writes only, not for their sync.
void RunHistory::waitForWrittenForTest() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

// Counts batches whose result has not yet reached the owner thread, even when the worker has
// finished them.
bool RunHistory::isIdle() const { return outstanding_ == 0; }

void RunHistory::setBeforeWriteForTest(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    beforeWrite_ = std::move(hook);
}

void RunHistory::setWriteFailureForTest(QString reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
}

// Restarts the sync interval from the new clock, so already unsynced data is measured from now.
void RunHistory::setWriterClockForTest(std::function<std::int64_t()> nowMs,
                                       std::function<void()> afterSync) {
    std::lock_guard lock(mutex_);
    nowMs_ = std::move(nowMs);
    afterSync_ = std::move(afterSync);
    lastSyncMs_ = nowMs_();
}

}  // namespace dolab
