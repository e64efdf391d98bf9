// The range analysis on the live chart: cursors placed on the visible span, taps that snap to
// sample times, and the results posted per channel.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "chart/chartmodel.h"
#include "ultis/globals.h"
#include "util/log.h"

using namespace dolab;
using namespace dolab::chart;

namespace {

const QString kA = QStringLiteral("A-1,Nhiệt độ");
const QString kB = QStringLiteral("B-1,Nhiệt độ");
constexpr double kWidth = 1070;  // plot from x = 50 to 1050
constexpr int kPeriod = 100;     // 10 samples per second

CambienHienthi channel(const QString& key) {
    return {key, "Nhiệt độ", "°C", HesoPair{1, 0}, Range{-20, 130}, 2, std::nullopt};
}

/// The time of the last sample, and x of time t on a view of samples [0, 199].
const double kEnd = 199 * 0.1;
double xAt(double t) { return 50 + t / kEnd * 1000; }

class ChartAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        globals().resetForTest();
        model.start({channel(kA), channel(kB)});
        std::vector<double> ramp(200), flat(50, 7.0);
        for (int i = 0; i < 200; ++i) ramp[size_t(i)] = i;  // y = 10·t
        model.onNewData(kA, ramp);
        model.onNewData(kB, flat);  // ends at 4.9 s
        connect();
    }
    void TearDown() override { globals().resetForTest(); }

    void connect() {
        QObject::connect(&model, &ChartModel::diemcat,
                         [this](const analysis::Results& r) { posted.push_back(r); });
    }
    void choose(int kind) {
        model.setKieuPhantich(kind);
        model.updateLimitLines(kPeriod);
    }

    ChartModel model;
    std::vector<analysis::Results> posted;
};

}  // namespace

TEST_F(ChartAnalysisTest, SlopeCursorsSitAtTheQuartersAndATapMovesTheNearestOntoASample) {
    ASSERT_EQ(model.visibleRange(), (VisibleRange{0, 199}));
    choose(analysis::kind::doDoc);
    EXPECT_EQ(model.cursorTimes, (QList<double>{kEnd / 4, 3 * kEnd / 4}));
    EXPECT_TRUE(posted.empty());  // results follow the first tap

    LogCapture log;
    model.onTapChart(xAt(13.98), kWidth, kPeriod);  // nearer the right cursor (14.925 s)
    EXPECT_EQ(model.cursorTimes, (QList<double>{kEnd / 4, 140 * 0.1}));
    ASSERT_EQ(posted.size(), 1u);
    // B has no samples between the cursors: only A has a result and a line.
    ASSERT_EQ(posted[0].size(), 1);
    EXPECT_EQ(posted[0][0].key, kA);
    const QVariantMap fit = posted[0][0].result.value("fit").toMap();
    EXPECT_NEAR(fit.value("slope").toDouble(), 10, 1e-9);
    EXPECT_NEAR(fit.value("intercept").toDouble(), 0, 1e-9);
    ASSERT_EQ(model.bestFitLines.size(), 1);
    EXPECT_EQ(model.bestFitLines[0].key, kA);
    EXPECT_NEAR(model.bestFitLines[0].from.y(), 10 * kEnd / 4, 1e-9);
    EXPECT_NEAR(model.bestFitLines[0].to.y(), 140, 1e-9);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("📍 [Phân tích 2] A-1,Nhiệt độ: slope="))
        << qPrintable(log.lines()[0]);

    // Another kind re-places the cursors and drops the line; a cursor past the end of B reads
    // B's last value.
    choose(analysis::kind::chenhLech);
    EXPECT_TRUE(model.bestFitLines.isEmpty());
    model.onTapChart(xAt(0.33), kWidth, kPeriod);
    EXPECT_EQ(model.cursorTimes, (QList<double>{3 * 0.1, 3 * kEnd / 4}));
    ASSERT_EQ(posted.size(), 2u);
    ASSERT_EQ(posted[1].size(), 2);
    EXPECT_EQ(posted[1][1].key, kB);
    const QVariantList b = posted[1][1].result.value("coordinates").toList();
    EXPECT_EQ(b[1].toList()[1].toDouble(), 7.0);
    EXPECT_NEAR(posted[1][0].result.value("deltaY").toDouble(), 149.25 - 3, 1e-9);
}

TEST_F(ChartAnalysisTest, NoKindRemovesTheCursorsAndPostsNothing) {
    LogCapture log;
    choose(analysis::kind::toaDo);
    EXPECT_EQ(model.cursorTimes, (QList<double>{kEnd / 2}));
    model.onTapChart(xAt(2.04), kWidth, kPeriod);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].size(), 2);
    EXPECT_EQ(log.lines(), (QStringList{"📍 [Calc] Sensor=A-1,Nhiệt độ | t=2.0 s → y=20.0",
                                        "📍 [Calc] Sensor=B-1,Nhiệt độ | t=2.0 s → y=7.0"}));

    choose(analysis::kind::none);
    EXPECT_TRUE(model.cursorTimes.isEmpty());
    model.onTapChart(xAt(5), kWidth, kPeriod);
    model.calculateAnalysisPoints(kPeriod);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(ChartAnalysisTest, ResultsOfAnEmptyRangeArePostedEmpty) {
    choose(analysis::kind::rms);
    model.cursorTimes = {15, 10};  // reversed: no sample lies between them
    model.calculateAnalysisPoints(kPeriod);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(posted[0].isEmpty());

    ChartModel empty;
    empty.start({channel(kA)});
    empty.setKieuPhantich(analysis::kind::toaDo);
    empty.updateLimitLines(kPeriod);
    QSignalSpy spy(&empty, &ChartModel::diemcat);
    empty.onTapChart(500, kWidth, kPeriod);  // no sample to snap to
    EXPECT_EQ(spy.count(), 0);
}
