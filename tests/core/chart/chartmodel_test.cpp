// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/chartmodel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cmath>
#include <limits>
#include <vector>

#include "model/storedrun.h"
#include "state/viewingstate.h"
#include "ultis/listcambien.h"

using namespace dolab;
using namespace dolab::chart;

namespace {

CambienHienthi temp(const QString& device = "Temp-01", const QString& unit = "°C",
                    HesoPair heso = {1, 0}) {
    return {device + ",Nhiệt độ", "Nhiệt độ", unit, heso, Range{-20, 130}, 2, std::nullopt};
}

CambienHienthi named(const QString& key, const QString& name) {
    return {key, name, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

QList<double> ramp(int from, int count) {
    QList<double> v;
    for (int i = 0; i < count; ++i) v << from + i;
    return v;
}

class ChartModelTest : public ::testing::Test {
protected:
};

const PlotGeometry kArea{1070, 640};  // plot 1000 × 600

}  // namespace

TEST_F(ChartModelTest, NoChannelShowsMinusOneToOneAndNoSensors) {
    ChartModel m;
    m.start({});
    EXPECT_EQ(m.seriesCount(), 0);
    EXPECT_EQ(m.view().yMin, -1);
    EXPECT_EQ(m.view().yMax, 1);
    EXPECT_EQ(m.maxIndex(), 0);
    EXPECT_EQ(m.visibleRange(), (VisibleRange{0, 0}));
}

TEST_F(ChartModelTest, ValueRangeFollowsTheLastChannelsCatalogueEntry) {
    ChartModel m;
    QSignalSpy legend(&m, &ChartModel::legendUpdate);
    m.start({});
    m.pick(temp());
    EXPECT_EQ(m.view().yMin, -20);
    EXPECT_EQ(m.view().yMax, 130);
    EXPECT_EQ(m.view().yCenter, 55);

    m.pick(named("Humid-1,Độ ẩm", "độ ẩm"));  // name compared without case
    EXPECT_EQ(m.view().yMax, 100);
    m.pick(named("Humid-1,Độ ẩm", "độ ẩm"));  // removed again: back to the first channel
    EXPECT_EQ(m.view().yMin, -20);
    EXPECT_EQ(m.view().yMax, 130);

    m.pick(named("X-1,Bí ẩn", "Bí ẩn"));  // no catalogue entry
    EXPECT_EQ(m.view().yMin, -1);
    EXPECT_EQ(m.view().yMax, 1);
    EXPECT_EQ(m.view().yCenter, 0);

    // The legend sees shown entries with a colour and removals without one.
    ASSERT_EQ(legend.count(), 4);
    EXPECT_TRUE(legend[0][0].value<CambienHienthi>().mau.has_value());
    EXPECT_FALSE(legend[2][0].value<CambienHienthi>().mau.has_value());
}

TEST_F(ChartModelTest, ColoursAreTheFirstUnusedOfThePalette) {
    ChartModel m;
    CambienHienthi own = temp("Temp-00");
    own.mau = listMamau()[1];  // a channel arriving with its own colour keeps it
    m.start({own});
    m.pick(temp("Temp-01"));
    m.pick(temp("Temp-02"));
    EXPECT_EQ(m.channel("Temp-00,Nhiệt độ")->colour, listMamau()[1]);
    EXPECT_EQ(m.channel("Temp-01,Nhiệt độ")->colour, listMamau()[0]);
    EXPECT_EQ(m.channel("Temp-02,Nhiệt độ")->colour, listMamau()[2]);

    m.pick(temp("Temp-01"));  // removed: its colour is free again
    m.pick(temp("Temp-03"));
    EXPECT_EQ(m.channel("Temp-03,Nhiệt độ")->colour, listMamau()[0]);

    // With the whole palette in use: palette[n mod 9].
    for (int i = 4; i < 12; ++i) m.pick(temp(QString("Temp-%1").arg(i, 2, 10, QChar('0'))));
    EXPECT_EQ(m.seriesCount(), 11);
    EXPECT_EQ(m.channel("Temp-11,Nhiệt độ")->colour, listMamau()[10 % 9]);
}

TEST_F(ChartModelTest, BatchesConvertUnitsKeepTheCapAndFollowLive) {
    ChartModel m;
    m.start({});
    m.pick(temp("Temp-01", "°F", {1.8, 32}));
    m.onMessage(DulieuCB::batch("Other-1,Nhiệt độ", {1, 2}));  // not shown: ignored
    m.onMessage(DulieuCB::batch("Temp-01,Nhiệt độ", {0, 100}));
    ASSERT_EQ(m.endIndex(), 2u);
    EXPECT_EQ(m.channel("Temp-01,Nhiệt độ")->data.at(1), 212);

    // Follow-live: 3 000 samples, span 1 000 → centre 2 499, samples 1 999 … 2 999 shown.
    m.onMessage(DulieuCB::batch("Temp-01,Nhiệt độ", ramp(0, 2998)));
    EXPECT_EQ(m.maxIndex(), 2999);
    EXPECT_EQ(m.view().xCenter, 2499);
    EXPECT_EQ(m.visibleRange(), (VisibleRange{1999, 2999}));

    // 20 001 samples: the series holds samples 2 … 20 001.
    ChartModel c;
    c.start({named("A-1,a", "a")});
    c.onMessage(DulieuCB::batch("A-1,a", ramp(1, 20001)));
    const auto v = c.channel("A-1,a")->data.copy(0, 20001);
    ASSERT_EQ(v.size(), 20000u);
    EXPECT_EQ(v.front(), 2);
    EXPECT_EQ(v.back(), 20001);
    // The dropped sample still counts: the newest has run index 20 000.
    EXPECT_EQ(c.channel("A-1,a")->data.firstIndex(), 1u);
    EXPECT_EQ(c.maxIndex(), 20000);
    // Samples of shown channels are counted before the cap drops any.
    EXPECT_EQ(c.samplesAppended(), 20001);
    EXPECT_EQ(m.samplesAppended(), 2 + 2998);

    // Fewer samples than half a span: the view starts at 0.
    ChartModel few;
    few.start({named("A-1,a", "a")});
    few.onMessage(DulieuCB::batch("A-1,a", ramp(0, 300)));
    EXPECT_EQ(few.view().xCenter, 0);
    EXPECT_EQ(few.visibleRange().first, 0);
}

TEST_F(ChartModelTest, ResetInLiveModeEmptiesSeriesButKeepsChannelsAndColours) {
    ChartModel m;
    m.start({});
    m.pick(temp("Temp-01"));
    m.pick(temp("Temp-02"));
    m.onMessage(DulieuCB::batch("Temp-01,Nhiệt độ", ramp(0, 2000)));
    m.wheel(100, {500, 300}, kArea);
    const double span = m.view().xSpan;
    const quint32 colour = m.channel("Temp-02,Nhiệt độ")->colour;
    QSignalSpy legend(&m, &ChartModel::legendUpdate);
    m.onMessage(DulieuCB::reset());
    EXPECT_EQ(m.seriesCount(), 2);
    EXPECT_EQ(m.endIndex(), 0u);
    EXPECT_EQ(m.channel("Temp-02,Nhiệt độ")->colour, colour);
    EXPECT_EQ(m.view().xCenter, 0);
    EXPECT_EQ(m.view().xSpan, span);
    EXPECT_EQ(legend.count(), 0);
}

TEST_F(ChartModelTest, StoredRunLoadsWholeOnPickAndOnResetWithoutACopy) {
    auto run = std::make_shared<StoredRun>();
    run->tansolaymau = 1;
    std::vector<double> values(50000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = double(i);
    run->devices.push_back({"Temp-01", "°C", values});
    const SampleSeries* samples = &run->devices[0].data;
    RunSettings settings;
    ViewingState viewing(settings);

    ChartModel m(&viewing);  // reads the shown run from the viewing state
    m.start({named("Temp-01", "Nhiệt độ")});
    m.onMessage(DulieuCB::reset());  // live data: nothing to load
    EXPECT_EQ(m.endIndex(), 0u);

    viewing.showStored(run);
    m.onMessage(DulieuCB::reset());
    EXPECT_EQ(m.endIndex(), 50000u);  // no cap for a stored run
    EXPECT_EQ(m.channel("Temp-01")->data.storedSeries(), samples);
    EXPECT_EQ(m.channel("Temp-01")->data.runPeriodMs(), 1);  // the stored run's own period
    EXPECT_EQ(m.view().xCenter, 49999.0 / 2);
    EXPECT_EQ(m.view().xSpan, 49999);
    EXPECT_EQ(m.visibleRange(), (VisibleRange{0, 49999}));
    EXPECT_EQ(m.view().yMin, -20);  // range of the channel's catalogue entry

    m.pick(named("Temp-01", "Nhiệt độ"));  // removed
    m.pick(named("Temp-01", "Nhiệt độ"));  // picked again: loaded whole, without coefficients
    EXPECT_EQ(m.endIndex(), 50000u);
    EXPECT_EQ(m.channel("Temp-01")->data.storedSeries(), samples);

    // The run stays alive while the chart shows it, even when the viewing state lets it go.
    viewing.showLive();
    run.reset();
    EXPECT_EQ(m.channel("Temp-01")->data.at(49999), 49999);
}

TEST_F(ChartModelTest, ResetViewAndFitAll) {
    ChartModel m;
    m.start({named("A-1,a", "a")});
    m.resetView();  // no data: the empty range 0 … 0
    EXPECT_EQ(m.visibleRange(), (VisibleRange{0, 0}));
    EXPECT_TRUE(m.view().followLive);

    // Fit-all on constant data: the value in the middle, 0.1 above and below it.
    m.onMessage(DulieuCB::batch("A-1,a", QList<double>(500, 7.0)));
    m.zoomFitAll();
    const ChartView& v = m.view();
    EXPECT_FALSE(v.followLive);
    EXPECT_DOUBLE_EQ(v.centreValue(), 7);
    EXPECT_NEAR(v.centreValue() + v.halfRange(), 7.1, 1e-12);  // d replaced by 1: pad 0.1
    EXPECT_NEAR(v.centreValue() - v.halfRange(), 6.9, 1e-12);
    EXPECT_EQ(v.xSpan, 500);
    EXPECT_EQ(v.xCenter, 249.5);

    // Non-finite samples are skipped by fit-all.
    m.onMessage(DulieuCB::batch("A-1,a", {std::numeric_limits<double>::quiet_NaN(), 3e38, 9.0}));
    m.zoomFitAll();
    EXPECT_GT(m.view().halfRange(), 1e37);

    m.resetView();
    EXPECT_EQ(m.view().xSpan, 1000);
    EXPECT_EQ(m.view().yZoom, 1);
    EXPECT_EQ(m.view().xCenter, m.maxIndex() - 500);
}

TEST_F(ChartModelTest, WheelStepsStayWithinTheirLimits) {
    ChartView v;
    v.mode = Mode::zoomX;
    // Four notches up in one event are four single steps (never one negative factor).
    v.wheel(ChartView::wheelDelta(480, 0), {535, 300}, kArea, 100000);
    EXPECT_FALSE(v.followLive);
    EXPECT_NEAR(v.xSpan, 1000 / std::pow(0.7, 4), 1e-6);
    for (int i = 0; i < 20; ++i) v.wheel(ChartView::wheelDelta(-120, 0), {535, 300}, kArea, 1e5);
    EXPECT_EQ(v.xSpan, 100);  // never below 100 …
    v.wheel(ChartView::wheelDelta(12000, 0), {535, 300}, kArea, 1e5);
    EXPECT_EQ(v.xSpan, 20000);                       // … nor above 20 000
    EXPECT_EQ(ChartView::wheelDelta(120, 35), -35);  // pixel deltas win

    // Zooming around the pointer keeps the sample under it in place.
    ChartView a;
    a.mode = Mode::zoomX;
    a.xCenter = 5000;
    a.wheel(100, {50 + 250, 300}, kArea, 1e5);  // pointer at a quarter of the plot
    EXPECT_NEAR(a.xCenter - a.xSpan / 4, 5000 - 1000.0 / 4, 1e-9);
    a.xCenter = 10;
    a.wheel(-100, {1050, 300}, kArea, 1e5);
    EXPECT_GE(a.xCenter, 0);

    // zoomY: the value under the pointer stays; zoom within [0.01, 10].
    ChartView y;
    y.mode = Mode::zoomY;
    y.yMin = 0, y.yMax = 100;
    const double valueAtPointer = y.centreValue() + y.halfRange() * 0.5;  // b = 0.5
    y.wheel(100, {500, 160}, kArea, 0);
    EXPECT_NEAR(y.centreValue() + y.halfRange() * 0.5, valueAtPointer, 1e-9);
    for (int i = 0; i < 40; ++i) y.wheel(100, {500, 160}, kArea, 0);
    EXPECT_EQ(y.yZoom, 0.01);

    // pan: 10 × dy samples per pixel-width share.
    ChartView p;
    p.xCenter = 500;
    p.wheel(100, {0, 0}, kArea, 1e5);
    EXPECT_NEAR(p.xCenter, 500 + 100 * 10 * (1000.0 / 1070), 1e-9);
    p.wheel(-1e6, {0, 0}, kArea, 1e5);
    EXPECT_EQ(p.xCenter, 0);
}

TEST_F(ChartModelTest, DragAndPinchInTheThreeModes) {
    ChartView v;
    v.xCenter = 5000;
    v.scaleUpdate({10, 10}, 1, kArea, 1e5);  // no drag started: nothing
    EXPECT_EQ(v.xCenter, 5000);

    v.scaleStart({500, 300});
    EXPECT_FALSE(v.followLive);
    v.scaleUpdate({600, 360}, 1, kArea, 1e5);  // the curve follows the pointer
    EXPECT_NEAR(v.xCenter, 5000 - 100 * (1000.0 / 1070), 1e-9);
    EXPECT_NEAR(v.centreValue(), 0 + 60.0 / 600 * 2, 1e-12);
    v.scaleEnd();
    EXPECT_FALSE(v.lastFocalPoint.has_value());

    // zoomX: a drag to the right narrows the window; a fast leftward step widens it to the limit.
    ChartView x;
    x.mode = Mode::zoomX;
    x.xCenter = 50000;
    x.scaleStart({500, 300});
    x.scaleUpdate({510, 300}, 1, kArea, 1e5);
    EXPECT_NEAR(x.xSpan, 1000 / 1.3, 1e-9);
    x.scaleUpdate({410, 300}, 1, kArea, 1e5);  // factor 1 − 3 < 0
    EXPECT_EQ(x.xSpan, 20000);
    // A pinch divides by the scale change since the previous step.
    x.scaleStart({500, 300});
    x.scaleUpdate({500, 300}, 2, kArea, 1e5);
    EXPECT_EQ(x.xSpan, 10000);
    x.scaleUpdate({500, 300}, 4, kArea, 1e5);
    EXPECT_EQ(x.xSpan, 5000);

    // zoomY: a drag downwards narrows the value range; spreading two fingers widens it.
    ChartView y;
    y.mode = Mode::zoomY;
    y.scaleStart({500, 310});
    y.scaleUpdate({500, 320}, 1, kArea, 0);
    EXPECT_NEAR(y.yZoom, 0.7, 1e-12);
    y.scaleStart({500, 310});
    y.scaleUpdate({500, 310}, 2, kArea, 0);
    EXPECT_NEAR(y.yZoom, 1.4, 1e-12);
}

TEST_F(ChartModelTest, PressBecomesADragOnlyPastTheDragDistance) {
    PressTracker t(10);
    t.press({100, 100});
    EXPECT_EQ(t.move({104, 103}), PressTracker::Event::none);
    EXPECT_TRUE(t.release());  // a tap
    t.press({100, 100});
    EXPECT_EQ(t.move({108, 104}), PressTracker::Event::dragStarted);
    EXPECT_EQ(t.move({100, 100}), PressTracker::Event::dragMoved);
    EXPECT_FALSE(t.release());
    EXPECT_EQ(t.move({200, 200}), PressTracker::Event::none);  // no button held
}

// The keyboard's view steps: panning by a share of the window that is shown (also where the
// window has slid left of xCenter at the newest sample), zooming about its middle within the
// span limits, and following the newest sample through a zoom.
TEST_F(ChartModelTest, KeyboardPanAndZoomMoveTheShownWindow) {
    ChartView v;
    v.followLive = false;
    v.xCenter = 5000;
    v.panBySpans(0.1, 1e5);
    EXPECT_EQ(v.visibleRange(1e5), (VisibleRange{4600, 5600}));
    v.panBySpans(-1, 1e5);  // Shift: a whole span back
    EXPECT_EQ(v.visibleRange(1e5), (VisibleRange{3600, 4600}));
    v.panBySpans(-100, 1e5);
    EXPECT_EQ(v.xCenter, 0);

    // xCenter past the newest sample: the shown window is 9000 … 10000, and a step back moves
    // it at once instead of first walking xCenter down to 9500.
    ChartView slid;
    slid.xCenter = 9990;
    slid.panBySpans(-0.1, 10000);
    EXPECT_FALSE(slid.followLive);
    EXPECT_EQ(slid.visibleRange(10000), (VisibleRange{8900, 9900}));
    slid.panBySpans(100, 10000);
    EXPECT_EQ(slid.xCenter, 10000);

    // Zoom about the middle, 1.25× a step, within 100 … 20 000 samples.
    ChartView z;
    z.followLive = false;
    z.xCenter = 5000;
    z.zoomTime(1.25, 1e5);
    EXPECT_EQ(z.xSpan, 800);
    EXPECT_EQ(z.visibleRange(1e5), (VisibleRange{4600, 5400}));
    for (int i = 0; i < 30; ++i) z.zoomTime(1.25, 1e5);
    EXPECT_EQ(z.xSpan, 100);
    for (int i = 0; i < 60; ++i) z.zoomTime(1 / 1.25, 1e5);
    EXPECT_EQ(z.xSpan, 20000);
    EXPECT_FALSE(z.followLive);

    // Following: the newest sample stays at the right edge.
    ChartView live;
    live.xCenter = 2499;
    live.zoomTime(1.25, 2999);
    EXPECT_TRUE(live.followLive);
    EXPECT_EQ(live.visibleRange(2999), (VisibleRange{2199, 2999}));
}

// While a run is previewed the live chart keeps receiving its samples, resets and picks; the
// preview follows the live channels, and ending it gives the live chart back as it is by then.
TEST_F(ChartModelTest, PreviewKeepsTheLiveChartGoingAndGivesItBack) {
    ChartModel m;
    m.start({});
    m.pick(temp());
    const QString key = temp().id;
    m.onMessage(DulieuCB::batch(key, {20, 21}));
    RunEntry entry{"Temp-01", "°C", {}};
    entry.data.append(std::vector<double>(10, 30.0));
    m.showPreview(std::make_shared<const RunData>(std::vector<RunEntry>{entry}, 200, 1));
    ASSERT_TRUE(m.previewing());
    EXPECT_EQ(m.periodMs(1000), 200);
    EXPECT_EQ(m.channel(key)->data.size(), 10u);
    m.addMark({0.4, "D6 := 25"});

    m.pick(named("Hum-01,Độ ẩm", "Độ ẩm"));  // the run lacks it: shown empty
    ASSERT_EQ(m.seriesCount(), 2);
    EXPECT_TRUE(m.channel("Hum-01,Độ ẩm")->data.empty());
    m.onMessage(DulieuCB::batch(key, {22}));
    m.onMessage(DulieuCB::reset());
    m.onMessage(DulieuCB::batch(key, {5, 6}));
    EXPECT_EQ(m.channel(key)->data.size(), 10u);
    EXPECT_EQ(m.marks(), (QList<EventMark>{{0.4, "D6 := 25"}}));

    m.endPreview();
    EXPECT_FALSE(m.previewing());
    EXPECT_EQ(m.periodMs(1000), 1000);
    EXPECT_TRUE(m.marks().isEmpty());
    ASSERT_EQ(m.seriesCount(), 2);
    EXPECT_EQ(m.channel(key)->data.copy(0, 2), (std::vector<double>{5, 6}));
    m.addMark({1, "D6 := 0"});  // no preview: no mark
    EXPECT_TRUE(m.marks().isEmpty());
}
