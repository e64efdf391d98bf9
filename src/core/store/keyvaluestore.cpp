// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/keyvaluestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "util/log.h"

namespace dolab {

// A missing file leaves the store as an empty object; the file appears on the first successful
// write.
KeyValueStore::KeyValueStore(QString filePath) : path_(std::move(filePath)) { load(); }

QString KeyValueStore::defaultPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Fallback for when Qt reports no writable application-data location.
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.local/share/DoLab");
    return dir + QStringLiteral("/store.json");
}

std::optional<KeyValueStore::Json> KeyValueStore::parse(QByteArrayView bytes, QString* problem) {
    // With exceptions off, invalid JSON comes back as a discarded value instead of throwing. The
    // reason below uses that to tell it apart from valid JSON that is not an object, such as an
    // array.
    Json parsed = Json::parse(bytes.data(), bytes.data() + bytes.size(), nullptr,
                              /*allow_exceptions=*/false);
    if (parsed.is_object()) return parsed;
    if (problem)
        *problem = parsed.is_discarded() ? QStringLiteral("không phải JSON hợp lệ")
                                         : QStringLiteral("không phải một bảng khóa–giá trị");
    return std::nullopt;
}

void KeyValueStore::load() {
    QFile file(path_);
    // An absent file is not damage, so nothing is moved aside.
    if (!file.exists()) return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened is treated like a damaged one and moved aside, with the
        // open error as the reason.
        problem = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        file.close();
        if (std::optional<Json> parsed = parse(bytes, &problem)) {
            data_ = std::move(*parsed);
            return;
        }
    }
    // Keep the user's file: move it aside under a name that says when and why.
    const QString aside = path_ + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Either way data_ stays the empty object, so the store starts empty.
    if (QFile::rename(path_, aside)) {
        logLine(QStringLiteral("⚠️ Kho dữ liệu hỏng (") + problem +
                QStringLiteral("), đã chuyển sang ") + aside +
                QStringLiteral("; bắt đầu với kho trống"));
    } else {
        logLine(QStringLiteral("⚠️ Kho dữ liệu hỏng (") + problem +
                QStringLiteral("), không chuyển được tệp ") + path_ +
                QStringLiteral("; bắt đầu với kho trống"));
    }
}

std::optional<KeyValueStore::Json> KeyValueStore::read(const QString& key) const {
    const auto it = data_.find(key.toStdString());
    if (it == data_.end()) return std::nullopt;
    return *it;
}

bool KeyValueStore::contains(const QString& key) const { return data_.contains(key.toStdString()); }

bool KeyValueStore::write(const QString& key, Json value) {
    // The test throw comes before any change, so data_ and the file stay as they were.
    if (!throwOnWrite_.empty()) throw std::runtime_error(throwOnWrite_);
    // Work on a copy and adopt it only after the file is written; this is how a failed write
    // leaves the content unchanged. Each write copies and rewrites the whole store.
    Json next = data_;
    next[key.toStdString()] = std::move(value);
    if (!persist(next)) return false;
    data_ = std::move(next);
    return true;
}

bool KeyValueStore::remove(const QString& key) {
    // An absent key needs no file write.
    if (!contains(key)) return true;
    Json next = data_;
    next.erase(key.toStdString());
    if (!persist(next)) return false;
    data_ = std::move(next);
    return true;
}

bool KeyValueStore::persist(const Json& content) {
    const QFileInfo info(path_);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        logLine(QStringLiteral("❌ Không tạo được thư mục ") + info.absolutePath());
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        logLine(QStringLiteral("❌ Không ghi được kho dữ liệu: ") + file.errorString());
        return false;
    }
    const std::string text = content.dump();
    file.write(text.data(), qint64(text.size()));
    if (failBeforeRename_) {
        // Discards the temporary file, leaving the previous file whole.
        file.cancelWriting();
        logLine(QStringLiteral("❌ Không ghi được kho dữ liệu: ghi bị ngắt"));
        return false;
    }
    // commit moves the temporary file over path_; until it does, the old file is untouched.
    if (!file.commit()) {
        logLine(QStringLiteral("❌ Không ghi được kho dữ liệu: ") + file.errorString());
        return false;
    }
    return true;
}

}  // namespace dolab
