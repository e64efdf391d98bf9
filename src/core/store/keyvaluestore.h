// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace dolab {

/// The persistent key–value store: string keys, JSON values (lists and maps, key order kept),
/// all kept in one JSON file. Every write replaces the file atomically (temporary file, flush,
/// rename), so an interrupted write leaves the previous content whole. A file that cannot be read
/// or parsed is moved aside (never deleted), a console line says where, and the store starts
/// empty.
class KeyValueStore {
public:
    using Json = nlohmann::ordered_json;

    /// Opens (or creates on first write) the store kept in `filePath`.
    explicit KeyValueStore(QString filePath);

    /// `store.json` in the user's application-data folder.
    static QString defaultPath();

    /// The store's content from a file's bytes: a JSON object, or nothing with the reason in
    /// `problem` (not JSON, or JSON that is not an object).
    static std::optional<Json> parse(QByteArrayView bytes, QString* problem = nullptr);

    std::optional<Json> read(const QString& key) const;
    bool contains(const QString& key) const;
    /// Sets the key and writes the file; false (and a console line) when the write failed, in
    /// which case the stored file and the store's content are left as they were.
    bool write(const QString& key, Json value);
    /// Removes the key and writes the file; true when nothing needed removing.
    bool remove(const QString& key);

    const QString& filePath() const { return path_; }

    /// Test seam: make the next writes fail after the temporary file is written, before the
    /// rename (as a crash or power cut at that point would).
    void setFailBeforeRenameForTest(bool fail) { failBeforeRename_ = fail; }
    /// Test seam: make the next writes throw `std::runtime_error(what)` (an unexpected failure,
    /// such as running out of memory), or stop doing so with an empty text.
    void setThrowOnWriteForTest(std::string what) { throwOnWrite_ = std::move(what); }

private:
    void load();
    bool persist(const Json& content);

    QString path_;
    Json data_ = Json::object();
    bool failBeforeRename_ = false;
    std::string throwOnWrite_;
};

}  // namespace dolab
