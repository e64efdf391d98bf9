// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runhistory.h"

#include <qcorosignal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>

#include "store/keyvaluestore.h"
#include "util/log.h"

namespace dolab {
namespace {

void appendJsonString(std::string& out, const QString& text) {
    out += nlohmann::json(text.toStdString())
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void appendSample(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "\"NaN\"";
    } else if (std::isinf(v)) {
        out += v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    } else {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, r.ptr);
    }
}

void appendInt(std::string& out, int v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

RunHistory::RunHistory(QString filePath, QObject* parent)
    : QObject(parent), path_(std::move(filePath)) {
    worker_ = std::thread([this] { workerLoop(); });
}

RunHistory::~RunHistory() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

QString RunHistory::defaultPath() {
    return QFileInfo(KeyValueStore::defaultPath()).dir().filePath(QStringLiteral("history.json"));
}

void RunHistory::append(StoredRun run) {
    append(std::make_shared<const StoredRun>(std::move(run)));
}

void RunHistory::append(RunPtr run) {
    if (!appendThrows_.empty()) throw std::runtime_error(appendThrows_);
    runs_.push_back(std::move(run));
    enqueue(Job{false, runs_, true});
}

void RunHistory::remove(const std::vector<int>& indexes) {
    const std::set<int> gone(indexes.begin(), indexes.end());
    std::vector<RunPtr> kept;
    kept.reserve(runs_.size());
    for (size_t i = 0; i < runs_.size(); ++i)
        if (!gone.count(int(i))) kept.push_back(runs_[i]);
    runs_ = std::move(kept);
    enqueue(Job{false, runs_, false});
}

void RunHistory::replace(std::vector<RunPtr> runs) {
    runs_ = std::move(runs);
    enqueue(Job{false, runs_, false});
}

void RunHistory::clear() {
    runs_.clear();
    enqueue(Job{true, {}, false});
}

bool RunHistory::load() {
    QFile file(path_);
    if (!file.exists()) {
        runs_.clear();
        return true;
    }
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        if (std::optional<std::vector<RunPtr>> runs = storedRunsFromHistoryJson(bytes)) {
            runs_ = std::move(*runs);
            return true;
        }
        problem = QStringLiteral("không phải danh sách lần đo hợp lệ");
    }
    logLine(QStringLiteral("Không đọc được lịch sử: ") + problem);
    return false;
}

void RunHistory::enqueue(Job job) {
    bool replaced = false;
    {
        std::lock_guard lock(mutex_);
        if (pending_) {
            replaced = true;
            // The newer snapshot holds the saved run too, unless it empties the history.
            if (!job.removeFile) job.announcesSave = job.announcesSave || pending_->announcesSave;
        }
        pending_ = std::move(job);
    }
    if (!replaced) ++outstanding_;
    wake_.notify_one();
}

void RunHistory::workerLoop() {
    for (;;) {
        Job job;
        std::function<void()> hook;
        QString failure;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            job = std::move(*pending_);
            pending_.reset();
            busy_ = true;
            hook = beforeWrite_;
            failure = failure_;
        }
        if (hook) hook();
        bool ok = true;
        QString error;
        if (!failure.isEmpty()) {
            ok = false;
            error = failure;
        } else if (job.removeFile) {
            if (QFile::exists(path_) && !QFile::remove(path_)) {
                ok = false;
                error = QStringLiteral("không xóa được ") + QDir::toNativeSeparators(path_);
            }
        } else {
            ok = writeFile(job.snapshot, &error);
        }
        job.snapshot.clear();
        bool nowIdle = false;
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            nowIdle = !pending_.has_value();
        }
        if (nowIdle) drained_.notify_all();
        if (stopping_) return;
        QMetaObject::invokeMethod(
            this,
            [this, ok, error, announces = job.announcesSave] { onJobDone(ok, error, announces); },
            Qt::QueuedConnection);
    }
}

bool RunHistory::writeFile(const std::vector<RunPtr>& runs, QString* error) {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    bool writeError = false;
    const bool complete = writeJson(runs, [&](const char* data, size_t size) {
        if (stopping_) return false;
        if (file.write(data, qint64(size)) != qint64(size)) {
            writeError = true;
            return false;
        }
        return true;
    });
    if (!complete) {
        *error = writeError ? file.errorString() : QStringLiteral("đã dừng");
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void RunHistory::onJobDone(bool ok, QString error, bool announcesSave) {
    --outstanding_;
    if (ok) {
        if (announcesSave) logLine(QStringLiteral("History saved to storage"));
    } else {
        logLine(QStringLiteral("Không lưu được lịch sử: ") + error);
        emit writeFailed(error);
    }
    if (outstanding_ == 0) emit idle();
}

bool RunHistory::writeJson(const std::vector<RunPtr>& runs,
                           const std::function<bool(const char*, size_t)>& out, size_t pieceBytes) {
    std::string buf;
    buf.reserve(pieceBytes + 256);
    const auto flush = [&] {
        if (buf.empty()) return true;
        const bool ok = out(buf.data(), buf.size());
        buf.clear();
        return ok;
    };
    buf += '[';
    for (size_t r = 0; r < runs.size(); ++r) {
        const StoredRun& run = *runs[r];
        if (r > 0) buf += ',';
        buf += "{\"thietbi\":{";
        for (size_t d = 0; d < run.devices.size(); ++d) {
            const RunEntry& e = run.devices[d];
            if (d > 0) buf += ',';
            appendJsonString(buf, e.name);
            buf += ":{\"donVi\":";
            appendJsonString(buf, e.donVi);
            buf += ",\"data\":[";
            for (size_t i = 0; i < e.data.size(); ++i) {
                if (i > 0) buf += ',';
                appendSample(buf, e.data[i]);
                if (buf.size() >= pieceBytes && !flush()) return false;
            }
            buf += "]}";
        }
        buf += "},\"tansolaymau\":";
        appendInt(buf, run.tansolaymau);
        buf += ",\"time\":";
        appendInt(buf, run.time);
        buf += '}';
        if (buf.size() >= pieceBytes && !flush()) return false;
    }
    buf += ']';
    return flush();
}

QCoro::Task<void> RunHistory::whenIdle() {
    QPointer<RunHistory> self(this);
    while (self && self->outstanding_ > 0) co_await qCoro(this, &RunHistory::idle);
}

bool RunHistory::waitForIdle(int ms) {
    std::unique_lock lock(mutex_);
    return drained_.wait_for(lock, std::chrono::milliseconds(ms),
                             [this] { return !busy_ && !pending_.has_value(); });
}

bool RunHistory::isIdle() const { return outstanding_ == 0; }

void RunHistory::setBeforeWriteForTest(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    beforeWrite_ = std::move(hook);
}

void RunHistory::setWriteFailureForTest(QString reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
}

}  // namespace dolab
