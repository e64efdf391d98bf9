// SPDX-License-Identifier: GPL-3.0-or-later

// A process killed while it saves must leave files that read back whole. The saving helper
// (`history_saver`) is killed with SIGKILL at seeded random moments, fifty times over one folder;
// after every kill the history and the key–value store must read back completely, holding every
// save the helper announced and at most the one it had not announced yet.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <random>

#include "saver/savedruns.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "util/log.h"

using namespace dolab;

namespace {

// The last "saved N" line in the helper's output, or `previous` when there is none.
int lastAnnounced(const QByteArray& output, int previous) {
    int last = previous;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("saved ")) last = line.mid(6).toInt();
    return last;
}

}  // namespace

TEST(KilledSaver, EveryKillLeavesAHistoryAndAStoreThatReadBackWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString historyPath = dir.filePath("history.json");
    const QString storePath = dir.filePath("store.json");

    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> killAfterMs(0, 250);
    int announced = 0;  // the highest save any helper announced
    int saves = 0;      // runs in the history after the previous kill
    int killedMidWay = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess saver;
        saver.setProcessChannelMode(QProcess::SeparateChannels);
        saver.start(DOLAB_HISTORY_SAVER, {dir.path()});
        ASSERT_TRUE(saver.waitForStarted(10'000)) << saver.errorString().toStdString();
        // The moment counts from the end of its start-up, so that it falls among the saves
        // however fast the machine (or a sanitizer build) is.
        ASSERT_TRUE(saver.waitForReadyRead(30'000)) << saver.readAllStandardError().toStdString();
        QThread::msleep(unsigned(killAfterMs(random)));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(10'000));
        // A helper that stopped by itself failed to load or save: say what it printed.
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit)
            << "exit code " << saver.exitCode() << ": "
            << saver.readAllStandardError().toStdString();
        const int nowAnnounced = lastAnnounced(saver.readAllStandardOutput(), announced);
        ASSERT_GE(nowAnnounced, announced);
        announced = nowAnnounced;

        // The history: runs 1…n, each whole, with n the last save known to be in place (announced,
        // or found after the previous kill) or the one after it.
        const int known = std::max(announced, saves);
        LogCapture log;
        RunHistory history(historyPath);
        ASSERT_TRUE(history.load()) << log.lines().join('\n').toStdString();
        const auto& runs = history.runs();
        // A run cut off mid-write reads back as far as it got, marked unfinished; it is the
        // last one, and the next save (the helper continues the history) follows it.
        const int n = int(runs.size());
        ASSERT_GE(n, known);
        ASSERT_LE(n, known + 1);
        for (int i = 0; i < n; ++i) {
            const StoredRun& run = *runs[size_t(i)];
            const StoredRun whole = test::savedRun(i + 1);
            if (!run.unfinished) {
                ASSERT_EQ(run, whole) << i + 1;
                continue;
            }
            ASSERT_EQ(i, n - 1) << "only the last run may be cut off";
            ASSERT_LE(run.devices.size(), whole.devices.size());
            for (size_t e = 0; e < run.devices.size(); ++e) {
                const SampleSeries& got = run.devices[e].data;
                ASSERT_LE(got.size(), whole.devices[e].data.size());
                for (size_t j = 0; j < got.size(); ++j)
                    ASSERT_EQ(got[j], whole.devices[e].data[j]) << i + 1;
            }
        }
        if (n > known) ++killedMidWay;
        const bool cutOff = n > 0 && runs.back()->unfinished;

        // The store: a whole JSON object whose mark is the announced save or the one after it,
        // never ahead of the history.
        if (QFile::exists(storePath)) {
            QFile file(storePath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QString problem;
            const auto content = KeyValueStore::parse(file.readAll(), &problem);
            ASSERT_TRUE(content.has_value()) << problem.toStdString();
            const int mark = (*content)["lastSavedRun"]["run"].get<int>();
            EXPECT_GE(mark, announced);
            EXPECT_LE(mark, n);
        } else {
            EXPECT_EQ(announced, 0);
        }
        saves = n;
        if (cutOff) {
            // The helper continues the history as it finds it: the cut-off run is deleted first,
            // so that the runs stay numbered 1…n.
            history.remove({n - 1});
            ASSERT_TRUE(history.waitForIdle(30'000));
            --saves;
        }
    }
    // The moments must really fall among the saves, not only before the first one.
    EXPECT_GT(announced, 50);
    RecordProperty("saves", announced);
    RecordProperty("killedBetweenRenameAndAnnouncement", killedMidWay);
}
