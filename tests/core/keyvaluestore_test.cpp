// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/keyvaluestore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "util/log.h"

using namespace dolab;
using Json = KeyValueStore::Json;

namespace {
// Open results are not checked in these helpers.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}
}  // namespace

TEST(KeyValueStore, RoundTripKeepsKeyOrderAcrossReopen) {
    QTemporaryDir dir;
    // The sub directory does not exist yet, and the first write must still succeed.
    const QString path = dir.filePath("sub/store.json");
    {
        // The store is scoped so that it is closed before the file is reopened.
        KeyValueStore store(path);
        Json run = Json::object();
        run["thietbi"]["Temp-01"] = {{"donVi", "°C"}, {"data", {1.5, 2.25}}};
        run["tansolaymau"] = 100;
        run["time"] = 1;
        ASSERT_TRUE(store.write("history_list", Json::array({run})));
        ASSERT_TRUE(store.write("saved_csv_paths", Json::array({"/tmp/a.csv"})));
    }
    KeyValueStore reopened(path);
    const auto history = reopened.read("history_list");
    ASSERT_TRUE(history.has_value());
    // The dump keeps insertion order, with thietbi before tansolaymau; alphabetical order would
    // put tansolaymau first.
    EXPECT_EQ(
        history->dump(),
        R"([{"thietbi":{"Temp-01":{"donVi":"°C","data":[1.5,2.25]}},"tansolaymau":100,"time":1}])");
    EXPECT_TRUE(reopened.remove("history_list"));
    // Fresh instances read only the file, so they show that the removal reached the disk and left
    // the other key in place.
    EXPECT_FALSE(KeyValueStore(path).contains("history_list"));
    EXPECT_TRUE(KeyValueStore(path).contains("saved_csv_paths"));
}

TEST(KeyValueStore, InterruptedWriteLeavesThePreviousContentWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("store.json");
    KeyValueStore store(path);
    ASSERT_TRUE(store.write("history_list", Json::array({1, 2})));
    const QByteArray before = readAll(path);

    LogCapture log;
    // This test hook fails each save just before the rename. A write and a remove that fail return
    // false, the file bytes stay as before, the in-memory value keeps its two elements, a line is
    // logged, and no temporary file is left next to the store.
    store.setFailBeforeRenameForTest(true);
    EXPECT_FALSE(store.write("history_list", Json::array({1, 2, 3})));
    EXPECT_FALSE(store.remove("history_list"));
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(store.read("history_list")->size(), 2u);  // memory matches the file
    EXPECT_FALSE(log.lines().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"store.json"});  // no temp left
}

TEST(KeyValueStore, CorruptOrForeignFileIsSetAsideAndStoreStartsEmpty) {
    // The three inputs are truncated JSON, a top-level array instead of an object, and bytes that
    // are not valid UTF-8.
    for (const QByteArray& content : {QByteArray("{\"history_list\": [1, 2"), QByteArray("[1, 2]"),
                                      QByteArray("\xff\xfe garbage")}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("store.json");
        writeFile(path, content);
        LogCapture log;
        KeyValueStore store(path);
        EXPECT_FALSE(store.contains("history_list"));
        // Exactly one log line is written, and it names the set-aside copy.
        ASSERT_EQ(log.lines().size(), 1);
        // The unreadable file is renamed to store.json.corrupt-<suffix>, and exactly one such copy
        // is expected.
        const QStringList aside = QDir(dir.path()).entryList({"store.json.corrupt-*"}, QDir::Files);
        ASSERT_EQ(aside.size(), 1) << content.constData();
        EXPECT_EQ(readAll(dir.filePath(aside.first())), content);  // the user's bytes are kept
        EXPECT_TRUE(log.lines().first().contains(aside.first()));
        // After setting the file aside, the store writes a new file that a fresh instance can
        // read.
        EXPECT_TRUE(store.write("k", 1));
        EXPECT_EQ(KeyValueStore(path).read("k"), Json(1));
    }
}
