// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runhistory.h"

#include <gtest/gtest.h>
#include <qcorotask.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <future>
#include <limits>

#include "util/log.h"

using namespace dolab;

namespace {

StoredRun makeRun(int time, std::vector<double> data, const QString& name = "Temp-1") {
    StoredRun run;
    run.tansolaymau = 100;
    run.time = time;
    run.devices.push_back(RunEntry{name, "°C", std::move(data)});
    return run;
}

std::vector<StoredRun> values(const std::vector<RunHistory::RunPtr>& runs) {
    std::vector<StoredRun> out;
    for (const auto& r : runs) out.push_back(*r);
    return out;
}

// The runs the file holds, read by a history of its own.
std::vector<StoredRun> fileContent(const QString& path) {
    RunHistory reader(path);
    EXPECT_TRUE(reader.load());
    return values(reader.runs());
}

// NaN never equals itself: compare sample lists bit for bit.
bool sameSamples(const SampleSeries& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::isnan(a[i]) ? !std::isnan(b[i]) : a[i] != b[i]) return false;
    return true;
}

class RunHistoryTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath("history.json"); }
    void settle(RunHistory& h) { QCoro::waitFor(h.whenIdle()); }
    QTemporaryDir dir;
};

}  // namespace

// A slow write followed by a delete and an import: the changes queued behind it collapse into
// the newest, and the file ends up equal to the list in memory, in order.
TEST_F(RunHistoryTest, ChangesBehindASlowWriteEndWithTheFileEqualToMemory) {
    RunHistory history(path());
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    history.setBeforeWriteForTest([&, released] {
        if (!first) return;
        first = false;
        entered.set_value();
        released.wait();
    });
    LogCapture log;
    history.append(makeRun(1, {1, 2}));
    entered.get_future().wait();  // the first write is under way and held
    history.append(makeRun(2, {3}));
    history.append(makeRun(3, {4}));
    history.remove({0, 2, 7});
    EXPECT_EQ(values(history.runs()), std::vector<StoredRun>{makeRun(2, {3})});
    history.replace({std::make_shared<const StoredRun>(makeRun(1, {9}, "Humid-1")),
                     std::make_shared<const StoredRun>(makeRun(2, {8}))});
    EXPECT_FALSE(history.isIdle());
    release.set_value();
    settle(history);
    EXPECT_EQ(fileContent(path()), values(history.runs()));
    EXPECT_EQ(history.runs().size(), 2u);
    EXPECT_EQ(log.lines().count("History saved to storage"), 2);  // the held write, the newest
}

TEST_F(RunHistoryTest, NonFiniteAndExactSamplesSurviveTheFile) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> samples = {
        25.0, 0.1, -3.5, std::nan(""), inf, -inf, 1e-300, 1.7976931348623157e308, -0.0, 123456.789};
    RunHistory history(path());
    history.append(makeRun(1, samples, "V&A-1,Điện áp \"A\""));
    settle(history);
    const std::vector<StoredRun> back = fileContent(path());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].devices[0].name, "V&A-1,Điện áp \"A\"");
    EXPECT_EQ(back[0].devices[0].donVi, "°C");
    EXPECT_TRUE(sameSamples(back[0].devices[0].data, samples));
    EXPECT_EQ(back[0].tansolaymau, 100);
}

// A history file of an earlier version (a JSON list) still reads, null samples as not-a-number,
// and is continued as a journal; a file that is neither is refused and left alone.
TEST_F(RunHistoryTest, AnOlderJsonHistoryReadsAndIsContinuedAsAJournal) {
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            R"([{"thietbi":{"T-1":{"donVi":"C","data":[1,null]}},"tansolaymau":5,"time":1}])");
    }
    {
        RunHistory history(path());
        ASSERT_TRUE(history.load());
        ASSERT_EQ(history.runs().size(), 1u);
        EXPECT_TRUE(std::isnan(history.runs()[0]->devices[0].data[1]));
        history.append(makeRun(2, {7}));
        settle(history);
    }
    const std::vector<StoredRun> back = fileContent(path());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].devices[0].name, "T-1");
    EXPECT_EQ(back[1], makeRun(2, {7}));

    const QString broken = dir.filePath("broken.journal");
    const QByteArray brokenText = "[{\"thietbi\": not json";
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(brokenText);
    }
    LogCapture log;
    RunHistory history(broken);
    EXPECT_FALSE(history.load());
    EXPECT_EQ(log.lines(),
              QStringList{"Không đọc được lịch sử: không phải danh sách lần đo hợp lệ"});
    EXPECT_EQ(QFileInfo(broken).size(), brokenText.size());
}

TEST_F(RunHistoryTest, FailedWriteIsReportedAndLosesNothing) {
    RunHistory history(path());
    history.append(makeRun(1, {1}));
    settle(history);
    history.setWriteFailureForTest("đĩa đầy");
    QStringList reasons;
    QObject::connect(&history, &RunHistory::writeFailed, [&](const QString& r) { reasons << r; });
    LogCapture log;
    history.append(makeRun(2, {2}));
    settle(history);
    EXPECT_EQ(reasons, QStringList{"đĩa đầy"});
    EXPECT_EQ(log.lines(), QStringList{"Không lưu được lịch sử: đĩa đầy"});
    EXPECT_EQ(history.runs().size(), 2u);
    EXPECT_EQ(fileContent(path()).size(), 1u);  // the earlier file is whole

    history.setWriteFailureForTest({});
    history.remove({});
    settle(history);
    EXPECT_EQ(fileContent(path()), values(history.runs()));
}

// Without the seam: a folder that is really a file cannot hold the history, whoever runs the
// program (root included). The reason given is the system's own.
TEST_F(RunHistoryTest, AFolderThatCannotHoldTheFileGivesTheSystemsReason) {
    const QString blocker = dir.filePath("not-a-folder");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RunHistory history(blocker + "/history.json");
    QStringList reasons;
    QObject::connect(&history, &RunHistory::writeFailed, [&](const QString& r) { reasons << r; });
    LogCapture log;
    history.append(makeRun(1, {1}));
    settle(history);
    ASSERT_EQ(reasons.size(), 1);
    EXPECT_FALSE(reasons[0].isEmpty());
    EXPECT_EQ(log.lines(), QStringList{"Không lưu được lịch sử: " + reasons[0]});
    EXPECT_EQ(history.runs().size(), 1u);
}
