// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runjournal.h"

#include <gtest/gtest.h>
#include <qcorotask.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>

#include "store/runhistory.h"

using namespace dolab;

namespace {

StoredRun makeRun(int time, int count, const QString& name = "Temp-1") {
    StoredRun run;
    run.tansolaymau = 10;
    run.time = time;
    std::vector<double> data;
    for (int i = 0; i < count; ++i) data.push_back(time * 1000.0 + i);
    run.devices.push_back(RunEntry{name, "°C", data});
    return run;
}

std::vector<int> numbers(const std::vector<RunHistory::RunPtr>& runs) {
    std::vector<int> out;
    for (const auto& r : runs) out.push_back(r->time);
    return out;
}

journal::Content readBack(const QString& path) {
    journal::Content content;
    QString error;
    EXPECT_TRUE(journal::read(path, &content, &error)) << error.toStdString();
    return content;
}

class RunJournalTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("history.journal"); }
    void settle(RunHistory& h) { QCoro::waitFor(h.whenIdle()); }
    QStringList archived() const {
        return QDir(dir.filePath("archive")).entryList({"*.journal"}, QDir::Files, QDir::Name);
    }
    QTemporaryDir dir;
};

}  // namespace

// A run in progress is in the journal as it grows, in its own entries and with its start time;
// a torn last chunk costs that chunk only, never the run.
TEST_F(RunJournalTest, ARunInProgressIsJournaledAsItGrowsAndATornTailCostsOnlyItsLastChunk) {
    RunHistory history(path());
    auto run = std::make_shared<RunData>();
    run->tansolaymau = 1;
    run->startedAt = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
    const int a = run->entryIndex("Temp-1", "°C");
    const int b = run->entryIndex("V&A-2,Điện áp", "V");
    std::vector<double> samples(100);
    for (int step = 0; step < 2; ++step) {
        for (int e : {a, b}) {
            for (int i = 0; i < 100; ++i) samples[size_t(i)] = e * 1e6 + step * 100 + i;
            run->append(e, samples);
            history.recordGrowth(run, e, size_t(step * 100), size_t(step * 100 + 100));
        }
    }
    history.waitForWrittenForTest();

    const journal::Content content = readBack(path());
    ASSERT_EQ(content.runs.size(), 1u);
    const RunData& back = *content.runs[0];
    EXPECT_TRUE(back.unfinished);
    EXPECT_EQ(back.time, 1);
    EXPECT_EQ(back, (RunData(run->devices, 1, 1)));
    EXPECT_EQ(back.startedAt, run->startedAt);

    // A crash in the middle of the last chunk.
    const QString copy = dir.filePath("torn.journal");
    ASSERT_TRUE(QFile::copy(path(), copy));
    ASSERT_TRUE(QFile(copy).resize(QFileInfo(copy).size() - 5));
    const journal::Content torn = readBack(copy);
    EXPECT_TRUE(torn.torn);
    ASSERT_EQ(torn.runs.size(), 1u);
    EXPECT_EQ(torn.runs[0]->devices[0].data.size(), 200u);
    EXPECT_EQ(torn.runs[0]->devices[1].data.size(), 100u);

    // Finishing the run adds only its end: the samples are there already.
    const qint64 before = QFileInfo(path()).size();
    run->time = 1;
    history.append(std::shared_ptr<const RunData>(run));
    settle(history);
    EXPECT_LT(QFileInfo(path()).size() - before, 64);
    const journal::Content finished = readBack(path());
    ASSERT_EQ(finished.runs.size(), 1u);
    EXPECT_FALSE(finished.runs[0]->unfinished);
    EXPECT_EQ(*finished.runs[0], *run);
}

// The sync seam: a run that records for five seconds is synced at least once a second, and not
// at every batch.
TEST_F(RunJournalTest, ARecordingRunIsSyncedAtLeastOnceASecond) {
    RunHistory history(path());
    std::atomic<std::int64_t> now = 0;
    std::atomic<int> syncs = 0;
    history.setWriterClockForTest([&] { return now.load(); }, [&] { ++syncs; });
    auto run = std::make_shared<RunData>();
    for (int e = 0; e < 6; ++e) run->entryIndex(QStringLiteral("Temp-%1").arg(e), "°C");
    const std::vector<double> batch(50, 21.5);
    int worstGapMs = 0;
    std::int64_t lastSyncAt = 0;
    int seen = 0;
    for (int tick = 0; tick < 100; ++tick) {  // 50 ms each
        for (int e = 0; e < 6; ++e) {
            run->append(e, batch);
            history.recordGrowth(run, e, size_t(tick * 50), size_t(tick * 50 + 50));
        }
        history.waitForWrittenForTest();
        if (syncs > seen) {
            seen = syncs;
            lastSyncAt = now;
        }
        worstGapMs = std::max(worstGapMs, int(now - lastSyncAt));
        now += 50;
    }
    EXPECT_GE(syncs, 5);
    EXPECT_LE(syncs, 20);
    EXPECT_LT(worstGapMs, 1000);
}

// Deletes are journal records that outlive the program; once more than half of the journal is
// deleted runs, it is rewritten with the living ones.
TEST_F(RunJournalTest, DeletesAreKeptAndAMostlyDeletedJournalShrinks) {
    {
        RunHistory history(path());
        for (int n = 1; n <= 4; ++n) history.append(makeRun(n, 20'000));
        history.remove({1});
        settle(history);
    }
    const qint64 full = QFileInfo(path()).size();
    RunHistory history(path());
    ASSERT_TRUE(history.load());
    EXPECT_EQ(numbers(history.runs()), (std::vector<int>{1, 3, 4}));
    history.remove({0, 2});
    settle(history);
    EXPECT_LT(QFileInfo(path()).size(), full / 3);
    const journal::Content content = readBack(path());
    ASSERT_EQ(content.runs.size(), 1u);
    EXPECT_EQ(*content.runs[0], makeRun(3, 20'000));
    EXPECT_EQ(content.deadBytes, 0);
}

// A start finds what the previous one left (finished runs, a run a crash cut off) and sets it
// aside; put back, it comes before the runs made since and keeps its numbers; skipped, it goes to
// the archive as a file that still reads.
TEST_F(RunJournalTest, RunsLeftByTheLastStartAreRestoredInOrderOrArchived) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "Khôi phục" : "Bỏ qua");
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        {
            RunHistory crashed(path());
            crashed.append(makeRun(1, 30));
            crashed.append(makeRun(2, 40));
            auto live = std::make_shared<RunData>();
            live->tansolaymau = 10;
            const int e = live->entryIndex("Temp-1", "°C");
            live->append(e, std::vector<double>{5, 6, 7});
            crashed.recordGrowth(live, e, 0, 3);
            ASSERT_TRUE(crashed.waitForIdle(10'000));
        }  // ends without finishing the run, as a crash would

        RunHistory history(path());
        const std::vector<RunHistory::RunPtr> left = history.setAside();
        ASSERT_EQ(numbers(left), (std::vector<int>{1, 2, 3}));
        EXPECT_FALSE(left[0]->unfinished);
        EXPECT_TRUE(left[2]->unfinished);
        EXPECT_EQ(left[2]->devices[0].data.toVector(), (std::vector<double>{5, 6, 7}));
        EXPECT_TRUE(history.isEmpty());
        history.append(makeRun(4, 10));  // a run made before the answer
        if (restore)
            history.restoreSetAside();
        else
            history.archiveSetAside();
        settle(history);

        RunHistory next(path());
        ASSERT_TRUE(next.load());
        if (restore) {
            EXPECT_EQ(numbers(history.runs()), (std::vector<int>{1, 2, 3, 4}));
            EXPECT_EQ(numbers(next.runs()), (std::vector<int>{1, 2, 3, 4}));
            EXPECT_TRUE(next.runs()[2]->unfinished);
            EXPECT_EQ(*next.runs()[1], makeRun(2, 40));
            EXPECT_TRUE(archived().isEmpty());
        } else {
            EXPECT_EQ(numbers(next.runs()), (std::vector<int>{4}));
            ASSERT_EQ(archived().size(), 1);
            const journal::Content kept =
                readBack(QDir(dir.filePath("archive")).filePath(archived()[0]));
            EXPECT_EQ(kept.runs.size(), 3u);
        }
        EXPECT_FALSE(QFile::exists(path() + ".previous"));
    }
}

// A history file of an earlier version is offered once, like the runs of a previous start.
TEST_F(RunJournalTest, AHistoryFileOfAnEarlierVersionIsOfferedOnce) {
    const QString legacy = dir.filePath("history.json");
    {
        QFile file(legacy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"thietbi":{"T-1":{"donVi":"C","data":[1,2]}},"tansolaymau":5,"time":7}])");
    }
    {
        RunHistory history(path());
        const auto left = history.setAside(legacy);
        ASSERT_EQ(numbers(left), std::vector<int>{7});
        EXPECT_FALSE(QFile::exists(legacy));
        history.archiveSetAside();
        settle(history);
    }
    RunHistory history(path());
    EXPECT_TRUE(history.setAside(legacy).empty());
    EXPECT_EQ(archived().size(), 1);
}

// A connection moves the history into the archive; "Hoàn tác" puts it back before the runs made
// since, and once forgotten it stays archived.
TEST_F(RunJournalTest, ArchivedRunsComeBackBeforeNewerOnesUntilForgotten) {
    RunHistory history(path());
    history.append(makeRun(1, 10));
    history.append(makeRun(2, 10));
    EXPECT_EQ(history.archive(), 2);
    EXPECT_TRUE(history.isEmpty());
    history.append(makeRun(3, 10));
    settle(history);
    EXPECT_EQ(archived().size(), 1);
    history.undoArchive();
    settle(history);
    EXPECT_EQ(numbers(history.runs()), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(archived().isEmpty());
    {
        RunHistory reader(path());
        ASSERT_TRUE(reader.load());
        EXPECT_EQ(numbers(reader.runs()), (std::vector<int>{1, 2, 3}));
    }

    EXPECT_EQ(history.archive(), 3);
    history.forgetArchived();
    history.undoArchive();  // too late: nothing comes back
    settle(history);
    EXPECT_TRUE(history.isEmpty());
    RunHistory reader(path());
    ASSERT_TRUE(reader.load());
    EXPECT_TRUE(reader.runs().empty());
    ASSERT_EQ(archived().size(), 1);
    EXPECT_EQ(readBack(QDir(dir.filePath("archive")).filePath(archived()[0])).runs.size(), 3u);
}

// The archive keeps the runs of the last twenty starts and 2 GB at most (bounds scaled down
// here), the oldest going first and the newest always kept.
TEST(RunArchive, KeepsTheNewestStartsWithinItsBounds) {
    struct Case {
        const char* name;
        int starts;  // starts in the folder, oldest first
        int filesPerStart;
        int bytesPerFile;
        int maxStarts;
        qint64 maxBytes;
        int keptStarts;
        int keptFiles;
    };
    const Case cases[] = {
        {"within bounds", 3, 1, 10, 20, 1000, 3, 3},
        {"too many starts", 25, 1, 10, 20, 1'000'000, 20, 20},
        {"several files per start count once", 22, 2, 10, 20, 1'000'000, 20, 40},
        {"too many bytes", 5, 1, 100, 20, 250, 2, 2},
        {"the newest stays even alone above the bound", 3, 1, 500, 20, 100, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (int s = 0; s < c.starts; ++s)
            for (int f = 0; f < c.filesPerStart; ++f) {
                QString name =
                    QStringLiteral("20260101-0000%1-000").arg(s, 2, 10, QLatin1Char('0'));
                if (f > 0) name += QStringLiteral("+%1").arg(f, 3, 10, QLatin1Char('0'));
                QFile file(dir.filePath(name + ".journal"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(c.bytesPerFile, 'x'));
            }
        journal::pruneArchive(dir.path(), c.maxStarts, c.maxBytes);
        const QStringList left = QDir(dir.path()).entryList({"*.journal"}, QDir::Files, QDir::Name);
        EXPECT_EQ(left.size(), c.keptFiles);
        QSet<QString> starts;
        for (const QString& f : left) starts.insert(f.left(19));
        EXPECT_EQ(starts.size(), c.keptStarts);
        ASSERT_FALSE(left.isEmpty());
        EXPECT_TRUE(left.last().startsWith(
            QStringLiteral("20260101-0000%1-000").arg(c.starts - 1, 2, 10, QLatin1Char('0'))));
    }
}
