// SPDX-License-Identifier: GPL-3.0-or-later

// The live line chart: one full frame of our painter (grids, labels, axes, names, series) for
// a classroom's worst cases, the same data through Qt Charts for comparison, and the chart's
// batch handler with the sample cap trimming on every batch.
#include <benchmark/benchmark.h>

#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <cmath>
#include <memory>
#include <vector>

#include "chart/chartmodel.h"
#include "state/viewingstate.h"
#include "widget/kieuhienthi/fastchartpainter.h"

using namespace dolab;
using namespace dolab::chart;
using dolab::ui::FastChartPainter;

namespace {

constexpr int kWidth = 1600, kHeight = 800;
constexpr int kChannels = 9;
constexpr int kPeriodMs = 1;

// Channel c (1 … 9), sample i: sin(0.0005 · c · i) + 0.01 · sin(1.7 · i).
double sample(int c, int i) { return std::sin(0.0005 * c * i) + 0.01 * std::sin(1.7 * i); }

CambienHienthi channel(int c) {
    const QString key = QStringLiteral("Sim-%1,Kênh %1").arg(c);
    return {
        key,         QStringLiteral("Kênh %1").arg(c), "", std::nullopt, std::nullopt, std::nullopt,
        std::nullopt};
}

// Nine channels of `samples` samples each, the window `visible` samples wide at the end.
std::unique_ptr<ChartModel> nineChannels(int samples, int visible) {
    auto model = std::make_unique<ChartModel>();
    QList<CambienHienthi> list;
    for (int c = 1; c <= kChannels; ++c) list << channel(c);
    model->start(list);
    for (int c = 1; c <= kChannels; ++c) {
        QList<double> v(samples);
        for (int i = 0; i < samples; ++i) v[i] = sample(c, i);
        model->onMessage(DulieuCB::batch(list[c - 1].id, v));
    }
    ChartView& view = model->viewForTest();
    view.yMin = -1.2;
    view.yMax = 1.2;
    view.yCenter = 0;
    view.followLive = false;
    view.xSpan = visible;
    view.xCenter = samples - 1 - visible / 2.0;
    return model;
}

QImage frameImage() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    return image;
}

void paintFrames(benchmark::State& state, const ChartModel& model) {
    QImage image = frameImage();
    FastChartPainter painter;
    for (auto _ : state) {
        painter.paint(image, model, kPeriodMs);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PainterFrame9x20k(benchmark::State& state) {
    const auto model = nineChannels(20000, 20000);
    paintFrames(state, *model);
}
BENCHMARK(BM_PainterFrame9x20k)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_PainterFrame9x5000(benchmark::State& state) {
    const auto model = nineChannels(20000, 4500);  // every sample drawn, 1.6 px lines
    paintFrames(state, *model);
}
BENCHMARK(BM_PainterFrame9x5000)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_PainterFrameStored3600k(benchmark::State& state) {
    constexpr int kSamples = 3'600'000;  // an hour at 1 kHz
    std::vector<double> values(kSamples);
    for (int i = 0; i < kSamples; ++i) values[std::size_t(i)] = sample(1, i);
    // The run shown from the history, as the panes see it.
    auto run = std::make_shared<StoredRun>();
    run->tansolaymau = 1;
    run->devices.push_back(RunEntry{channel(1).id, QString(), SampleSeries(values)});
    RunSettings settings;
    ViewingState viewing(settings);
    viewing.showStored(run);
    ChartModel model(&viewing);
    model.start({});
    model.pick(channel(1));
    ChartView& view = model.viewForTest();
    view.yMin = -1.2;
    view.yMax = 1.2;
    view.yCenter = 0;
    view.followLive = false;
    view.xSpan = kSamples;
    view.xCenter = kSamples / 2.0;
    paintFrames(state, model);
}
BENCHMARK(BM_PainterFrameStored3600k)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Qt Charts as a live chart would use it: every frame replaces the points of the nine series
// and renders the chart into an image of the same size.
void BM_QtChartsFrame9x20k(benchmark::State& state) {
    QGraphicsScene scene;
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* x = new QValueAxis;
    auto* y = new QValueAxis;
    x->setRange(0, 20);
    y->setRange(-1.2, 1.2);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    std::vector<QList<QPointF>> points(kChannels);
    std::vector<QLineSeries*> series;
    for (int c = 1; c <= kChannels; ++c) {
        auto* s = new QLineSeries;
        chart->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
        series.push_back(s);
        QList<QPointF>& p = points[std::size_t(c - 1)];
        p.reserve(20000);
        for (int i = 0; i < 20000; ++i) p.append(QPointF(i * 0.001, sample(c, i)));
    }
    scene.addItem(chart);
    chart->setGeometry(0, 0, kWidth, kHeight);
    QImage image = frameImage();
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) series[std::size_t(c)]->replace(points[std::size_t(c)]);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, kWidth, kHeight), QRectF(0, 0, kWidth, kHeight));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QtChartsFrame9x20k)->Unit(benchmark::kMillisecond)->Repetitions(3);

// A 100-sample batch through the chart's batch handler (°F pair, cap, follow-live) on a series
// already at its cap, so every batch trims. Arg: the cap.
void BM_ChartAppend100(benchmark::State& state) {
    const auto cap = std::size_t(state.range(0));
    ChartModel model;
    CambienHienthi c = channel(1);
    c.heso = HesoPair{1.8, 32};
    model.start({c});
    model.setCapForTest(cap);
    QList<double> batch(100);
    for (int i = 0; i < 100; ++i) batch[i] = sample(1, i);
    const DulieuCB message = DulieuCB::batch(c.id, batch);
    for (std::size_t filled = 0; filled < cap; filled += 100) model.onMessage(message);
    for (auto _ : state) model.onMessage(message);
    benchmark::DoNotOptimize(model.maxIndex());
}
BENCHMARK(BM_ChartAppend100)->Arg(1000)->Arg(20000);

// The first 40 s of a 1 kHz run on a new chart: 50-sample batches (°F pair) from empty until the
// storage first compacts at twice the 20 000-sample cap.
void BM_ChartFirst40k(benchmark::State& state) {
    CambienHienthi c = channel(1);
    c.heso = HesoPair{1.8, 32};
    QList<double> batch(50);
    for (int i = 0; i < 50; ++i) batch[i] = sample(1, i);
    const DulieuCB message = DulieuCB::batch(c.id, batch);
    for (auto _ : state) {
        ChartModel model;
        model.start({c});
        for (int n = 0; n < 40000; n += 50) model.onMessage(message);
        benchmark::DoNotOptimize(model.maxIndex());
    }
}
BENCHMARK(BM_ChartFirst40k)->Unit(benchmark::kMillisecond);

}  // namespace
