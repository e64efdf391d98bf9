// SPDX-License-Identifier: GPL-3.0-or-later

// A process killed while it records must lose at most the last second of the run in progress.
// The recording helper (`run_recorder`) is killed with SIGKILL at seeded random moments, fifty
// times over one folder; after every kill the journal must read back, every finished run whole,
// the cut-off run whole up to at least a second before the kill, and the next start of the helper
// must offer exactly those runs.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <random>

#include "saver/recordedruns.h"
#include "store/runjournal.h"

using namespace dolab;

namespace {

std::int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Progress {
    std::int64_t at = 0;
    int run = 0;
    int samples = 0;
};

// The helper's "at MS RUN N" lines.
std::vector<Progress> progressLines(const QByteArray& output) {
    std::vector<Progress> out;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "at")
            out.push_back({f[1].toLongLong(), f[2].toInt(), f[3].toInt()});
    }
    return out;
}

}  // namespace

TEST(KilledRecorder, EveryKillLosesAtMostTheLastSecondOfTheRunInProgress) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString journalPath = dir.filePath("history.journal");
    const QString leftPath = journalPath + ".previous";
    const QString mergedPath = dir.filePath("check.journal");

    std::mt19937 random(20261215);
    // Most kills come soon after the start; every fifth comes late enough that samples older
    // than a second exist and must have survived.
    std::uniform_int_distribution<int> killSoonMs(30, 600);
    std::uniform_int_distribution<int> killLateMs(1100, 1500);
    int secondsChecked = 0;
    int expectedOffer = 0;
    int cutOffRuns = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess recorder;
        recorder.start(DOLAB_RUN_RECORDER, {dir.path()});
        ASSERT_TRUE(recorder.waitForStarted(10'000)) << recorder.errorString().toStdString();
        ASSERT_TRUE(recorder.waitForReadyRead(30'000))
            << recorder.readAllStandardError().toStdString();
        QByteArray output = recorder.readAllStandardOutput();
        while (!output.contains('\n') && recorder.waitForReadyRead(10'000))
            output += recorder.readAllStandardOutput();
        // The start offers exactly what the previous kill left.
        ASSERT_TRUE(output.startsWith("ready " + QByteArray::number(expectedOffer) + "\n"))
            << output.left(40).toStdString();

        QThread::msleep(unsigned(round % 5 == 4 ? killLateMs(random) : killSoonMs(random)));
        const std::int64_t killedAt = monotonicMs();
        recorder.kill();
        ASSERT_TRUE(recorder.waitForFinished(10'000));
        output += recorder.readAllStandardOutput();

        // What a start would find: runs it set aside and never answered for, then the journal.
        QString error;
        ASSERT_TRUE(journal::merge({leftPath, journalPath}, mergedPath, &error, 1))
            << error.toStdString();
        journal::Content content;
        ASSERT_TRUE(journal::read(mergedPath, &content, &error)) << error.toStdString();
        const auto& runs = content.runs;

        // What the helper had recorded a second before the kill.
        Progress secured;
        for (const Progress& p : progressLines(output))
            if (p.at <= killedAt - 1000) secured = p;

        for (size_t i = 0; i < runs.size(); ++i) {
            const RunData& run = *runs[i];
            ASSERT_EQ(run.time, int(i) + 1);
            // Runs cut off by earlier kills were put back as they were; of the runs made since,
            // only the last can be cut off.
            if (run.unfinished) ASSERT_TRUE(int(i) < expectedOffer || i + 1 == runs.size());
            const int whole = test::recordedTicks(run.time) * test::kSamplesPerTick;
            // A run cut off as it began may hold only its first channels.
            if (run.unfinished)
                ASSERT_LE(int(run.devices.size()), test::kRecordedEntries) << run.time;
            else
                ASSERT_EQ(int(run.devices.size()), test::kRecordedEntries) << run.time;
            for (int e = 0; e < int(run.devices.size()); ++e) {
                const SampleSeries& data = run.devices[size_t(e)].data;
                ASSERT_EQ(run.devices[size_t(e)].name, test::recordedName(e));
                if (!run.unfinished) ASSERT_EQ(int(data.size()), whole) << run.time;
                ASSERT_LE(int(data.size()), whole);
                for (size_t j = 0; j < data.size(); ++j)
                    ASSERT_EQ(data[j], test::recordedSample(run.time, e, int(j))) << run.time;
            }
        }
        // Whatever the helper had recorded a second before the kill is there.
        if (secured.run > 0) {
            ASSERT_GE(int(runs.size()), secured.run);
            const RunData& run = *runs[size_t(secured.run - 1)];
            ASSERT_EQ(int(run.devices.size()), test::kRecordedEntries);
            for (const RunEntry& entry : run.devices)
                ASSERT_GE(int(entry.data.size()), secured.samples);
            ++secondsChecked;
        }
        if (int(runs.size()) > expectedOffer && runs.back()->unfinished) ++cutOffRuns;
        expectedOffer = int(runs.size());
    }
    EXPECT_GT(expectedOffer, 5);
    EXPECT_GT(cutOffRuns, 10);
    EXPECT_GE(secondsChecked, 5);
    RecordProperty("runs", expectedOffer);
}
