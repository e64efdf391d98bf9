// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QFile>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/storedrun.h"
#include "store/runjournal.h"

namespace dolab {

/// The run history: the finished runs, oldest first. The list in memory is the truth; its file
/// is an append-only journal (`history.journal` beside the key–value store) that one writer
/// thread extends in order. The samples of the run in progress go into it as they arrive
/// (`recordGrowth`), so that a crash loses at most the last second of it; finishing a run, a
/// delete or an import adds a record, and the journal is synced to the disk at least once a
/// second while anything is unsynced. When more than half of the file is deleted runs it is
/// rewritten with the living ones only.
///
/// Runs are never dropped without a trace: the runs an earlier start left are set aside at
/// start-up to be put back or archived, and a new connection moves the history into the archive
/// folder (beside the store), from which it can still be put back. Results come back to the UI
/// thread, which logs them.
class RunHistory : public QObject {
    Q_OBJECT
public:
    using RunPtr = std::shared_ptr<const StoredRun>;

    /// The archive keeps the runs of at most this many starts and this many bytes in all.
    static constexpr int kArchiveStarts = 20;
    static constexpr std::int64_t kArchiveBytes = std::int64_t(2) << 30;

    explicit RunHistory(QString filePath, QObject* parent = nullptr);
    /// Abandons what is still queued. Call `waitForIdle` first to let it finish.
    ~RunHistory() override;

    /// `history.journal` beside the key–value store's file.
    static QString defaultPath();
    /// `history.json` beside the key–value store's file: where an earlier version kept runs.
    static QString legacyPath();
    /// The folder beside the journal where archived runs are kept, one file per start or clear.
    QString archiveFolder() const;

    const std::vector<RunPtr>& runs() const { return runs_; }
    bool isEmpty() const { return runs_.empty(); }

    /// Samples [from, to) of entry `entry` of `run` (a run in progress, which only the UI thread
    /// appends to) arrived: they are copied into the journal. Growth of a run the history
    /// already holds is ignored.
    void recordGrowth(const std::shared_ptr<const RunData>& run, int entry, std::size_t from,
                      std::size_t to);

    /// Appends a finished run (handed over, not copied) and journals what of it was not journaled
    /// yet; "History saved to storage" is logged once the file holds it.
    void append(StoredRun run);
    /// Keeps a finished run as it is, shared: its samples are not copied.
    void append(RunPtr run);
    /// Removes the runs at `indexes` (any order, duplicates and unknown indexes ignored), keeping
    /// the others in order.
    void remove(const std::vector<int>& indexes);
    /// Replaces the whole list (an import).
    void replace(std::vector<RunPtr> runs);
    /// Reads the journal into the list and continues it; a torn last record is dropped. An older
    /// history file (a JSON list) is read too and rewritten as a journal. False (and a console
    /// line) when the file cannot be read.
    bool load();

    /// Start-up: the runs an earlier start left (its journal, a run it was cutting off, one it
    /// set aside and never answered for, a history file of an earlier version at
    /// `legacyFile`) are moved out of the way into one file and returned; the history starts
    /// empty. Then either `restoreSetAside` or `archiveSetAside`.
    std::vector<RunPtr> setAside(const QString& legacyFile = QString());
    /// Puts the runs set aside back in front of the list, in order.
    void restoreSetAside();
    /// Moves the runs set aside into the archive.
    void archiveSetAside();

    /// Moves every run into the archive and empties the list; returns how many. Until
    /// `undoArchive` or `forgetArchived`, they can be put back.
    int archive();
    /// Puts the runs archived last back, before any run made since.
    void undoArchive();
    /// The runs archived last stay in the archive only.
    void forgetArchived();
    bool canUndoArchive() const { return undo_.has_value(); }

    /// Completes once every queued change is in the file and synced.
    QCoro::Task<void> whenIdle();
    /// Blocks up to `ms` milliseconds (negative: as long as it takes) until everything queued is
    /// written and synced; true when it was.
    bool waitForIdle(int ms);
    /// Blocks until everything queued so far is written (not necessarily synced).
    void waitForWrittenForTest();
    bool isIdle() const;
    /// The last write failed and nothing has written the journal whole since.
    bool hasFailed() const { return failed_; }
    /// Writes the whole history anew (after a failed write).
    void retry();

    /// Test seam: runs on the writer thread before each batch of writes, so that a test can hold
    /// it.
    void setBeforeWriteForTest(std::function<void()> hook);
    /// Test seam: writes fail, with this reason (empty: normal).
    void setWriteFailureForTest(QString reason);
    /// Test seam: `append` throws `std::runtime_error(what)` (empty: normal), as running out of
    /// memory would.
    void setAppendThrowsForTest(std::string what) { appendThrows_ = std::move(what); }
    /// Test seam: the writer's clock in ms (steady by default) and a call after every sync, both
    /// on the writer thread.
    void setWriterClockForTest(std::function<std::int64_t()> nowMs,
                               std::function<void()> afterSync);
    /// The writer thread (benchmarks read its CPU time).
    std::thread::native_handle_type writerThreadHandle() { return worker_.native_handle(); }


signals:
    /// A write failed; `reason` says why. Nothing in memory is lost.
    void writeFailed(const QString& reason);
    /// Every queued change is in the file.
    void idle();

private:
    struct Op {
        enum Type { Bytes, EndRun, Rewrite, Move, Merge } type = Bytes;
        bool counted = false;    // reported back to the UI thread
        bool announces = false;  // a run joined the history
        std::string bytes;
        // EndRun: the run, its id, whether begun, how far each entry was journaled.
        RunPtr run;
        journal::RunId id = 0;
        bool begun = false;
        std::vector<std::uint64_t> from;
        // Rewrite: the whole history.
        std::vector<RunPtr> runs;
        std::vector<journal::RunId> ids;
        // Move: `from` file to `to` (the current journal when `from` is empty).
        // Merge: `sources` into the current journal; `closed` as for `journal::merge`.
        QString fromFile;
        QString toFile;
        QStringList sources;
        int closed = 0;
    };
    struct Live {
        std::shared_ptr<const RunData> run;
        journal::RunId id = 0;
        bool begun = false;
        std::vector<std::uint64_t> until;
    };
    struct Aside {
        std::vector<RunPtr> runs;
        std::vector<journal::RunId> ids;
        QString file;
        std::int64_t bytes = 0;
    };
    void putBack(std::optional<Aside>& aside, int closed);

    void enqueue(Op op);
    void enqueueRewrite(bool announces);
    void rejournalLiveRuns();
    static std::int64_t estimateBytes(const RunData& run);
    void workerLoop();
    bool carryOut(Op& op, QString* error);
    bool openJournal(QString* error);
    void closeJournal();
    bool writeBytes(const std::string& bytes, QString* error);
    bool syncNow(QString* error);
    void onBatchDone(bool ok, QString error, bool announces, int counted);
    QString leftoverPath() const;
    QString archiveName(const QString& stamp) const;

    QString path_;
    QString session_;
    std::vector<RunPtr> runs_;
    std::vector<journal::RunId> ids_;
    std::unordered_map<const RunData*, Live> live_;
    std::optional<Aside> aside_;
    QString asideSession_;
    std::unordered_map<journal::RunId, std::int64_t> bytesOf_;
    std::optional<Aside> undo_;
    int archived_ = 0;  // archive files made by this start
    std::int64_t totalBytes_ = 0;
    std::int64_t deadBytes_ = 0;
    int outstanding_ = 0;  // counted ops handed to the writer and not yet reported (UI thread)
    bool failed_ = false;
    std::string appendThrows_;

    // Shared with the writer thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<Op> queue_;
    bool busy_ = false;
    bool dirty_ = false;  // written, not yet synced
    bool flushNow_ = false;
    bool stopping_ = false;
    std::function<void()> beforeWrite_;
    QString failure_;
    std::function<std::int64_t()> nowMs_;
    std::function<void()> afterSync_;

    // The writer thread's own.
    std::unique_ptr<QFile> file_;
    bool broken_ = false;  // a write failed: appends wait for a rewrite
    std::int64_t lastSyncMs_ = 0;

    std::thread worker_;
};

}  // namespace dolab
