// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/storedrun.h"

namespace dolab {

/// The run history: the finished runs of this session, oldest first. The list in memory is the
/// truth; every change is also written to its own file (`history.json` beside the key–value
/// store) by one writer thread, in order, so that saving a long run never blocks the window and a
/// settings write never rewrites runs. Runs are shared, immutable, by pointer: a write takes a
/// snapshot of the list (one pointer per run) and streams the samples from it. Changes queued
/// behind a running write collapse into the newest. Results come back to the UI thread, which
/// logs them.
class RunHistory : public QObject {
    Q_OBJECT
public:
    using RunPtr = std::shared_ptr<const StoredRun>;

    explicit RunHistory(QString filePath, QObject* parent = nullptr);
    /// Abandons what is still queued and stops a running write at its next piece, leaving the
    /// previous file whole. Call `waitForIdle` first to let it finish.
    ~RunHistory() override;

    /// `history.json` beside the key–value store's file.
    static QString defaultPath();

    const std::vector<RunPtr>& runs() const { return runs_; }
    bool isEmpty() const { return runs_.empty(); }

    /// Appends a finished run (handed over, not copied) and writes the history; "History saved to
    /// storage" is logged once the file holds it.
    void append(StoredRun run);
    /// Keeps a finished run as it is, shared: its samples are not copied.
    void append(RunPtr run);
    /// Removes the runs at `indexes` (any order, duplicates and unknown indexes ignored), keeping
    /// the others in order.
    void remove(const std::vector<int>& indexes);
    /// Replaces the whole list (an import).
    void replace(std::vector<RunPtr> runs);
    /// Empties the list and deletes the file, without reading it (start-up, a new connection).
    void clear();
    /// Reads the file into the list; false (and a console line) when it cannot be read.
    bool load();

    /// Completes once every queued change is in the file.
    QCoro::Task<void> whenIdle();
    /// Blocks up to `ms` milliseconds for the queue to drain (after the event loop has ended);
    /// true when it did.
    bool waitForIdle(int ms);
    bool isIdle() const;

    /// Test seam: runs on the writer thread before each write, so that a test can hold it.
    void setBeforeWriteForTest(std::function<void()> hook);
    /// Test seam: writes fail before their file is committed, with this reason (empty: normal).
    void setWriteFailureForTest(QString reason);
    /// Test seam: `append` throws `std::runtime_error(what)` (empty: normal), as running out of
    /// memory would.
    void setAppendThrowsForTest(std::string what) { appendThrows_ = std::move(what); }

    /// Streams the history file's text for `runs` into `out` piece by piece (each piece at most
    /// about `pieceBytes`); `out` returns false to stop. Numbers in shortest round-trip form,
    /// not-a-number and the infinities as the strings "NaN", "Infinity", "-Infinity".
    static bool writeJson(const std::vector<RunPtr>& runs,
                          const std::function<bool(const char*, size_t)>& out,
                          size_t pieceBytes = 1 << 20);

signals:
    /// A write failed; `reason` says why. Nothing in memory is lost.
    void writeFailed(const QString& reason);
    /// Every queued change is in the file.
    void idle();

private:
    struct Job {
        bool removeFile = false;
        std::vector<RunPtr> snapshot;
        bool announcesSave = false;
    };
    void enqueue(Job job);
    void workerLoop();
    bool writeFile(const std::vector<RunPtr>& runs, QString* error);
    void onJobDone(bool ok, QString error, bool announcesSave);

    QString path_;
    std::vector<RunPtr> runs_;
    int outstanding_ = 0;  // jobs handed to the writer and not yet reported (UI thread)
    std::string appendThrows_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::optional<Job> pending_;  // the next job; a newer one replaces it
    bool busy_ = false;           // a job is being carried out
    std::atomic<bool> stopping_ = false;
    std::function<void()> beforeWrite_;
    QString failure_;
    std::thread worker_;
};

}  // namespace dolab
