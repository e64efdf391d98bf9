// SPDX-License-Identifier: GPL-3.0-or-later

// The table view in a run of an hour at 1 kHz: a tick's batches must cost the same as in the
// first minute.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <cmath>

#include "model/cambienstream.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "widget/kieuhienthi/manhinhbang.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

QList<double> wave(qsizetype n, qsizetype start) {
    QList<double> v(n);
    for (qsizetype i = 0; i < n; ++i) v[i] = 25.0 + 3.0 * std::sin(0.001 * double(start + i));
    return v;
}

// A table of three channels already holding `range(0)` rows, scrolled to its end (following the
// run), in a 1000 × 700 viewport. Timed: one tick of the batch timer at 100 ms and 1 kHz, that is
// a 100-sample batch for each of the three channels, with the scroll range's update, and one
// paint of the viewport.
void BM_TableBatch(benchmark::State& state) {
    AppState appState;
    appState.settings.tanSoLayMau = 1;
    const qsizetype preload = state.range(0);
    const QStringList keys{"Temp-01,Nhiệt độ", "Humi-02,Độ ẩm", "Pres-03,Áp suất"};
    QList<CambienHienthi> channels;
    for (const QString& k : keys) {
        CambienHienthi c;
        c.id = k;
        c.name = k.section(',', 1);
        channels.append(c);
    }

    SampleStream stream;
    CambienStream picks;
    TableData table(stream, picks, channels, appState.viewing);
    table.setAttribute(Qt::WA_DontShowOnScreen);
    table.show();
    // The viewport is 1000 × 700 whatever the scroll bar's and the header's sizes.
    const QSize chrome = table.size() - table.viewport()->size();
    table.resize(QSize(1000, 700) + chrome);
    QCoreApplication::processEvents();
    for (const QString& k : keys) stream.post(DulieuCB::batch(k, wave(preload, 0)));
    table.scrollToEnd();

    QImage frame(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    qsizetype next = preload;
    std::vector<QList<double>> batches;
    for (int i = 0; i < 3; ++i) batches.push_back(wave(100, next));
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) stream.post(DulieuCB::batch(keys[i], batches[size_t(i)]));
        table.viewport()->render(&frame);
        next += 100;
    }
    if (table.verticalScrollBar()->value() != table.verticalScrollBar()->maximum())
        state.SkipWithError("the table stopped following the end");
    state.counters["rows"] = double(table.rows().rowCount());
}
BENCHMARK(BM_TableBatch)->Arg(3'600'000)->Unit(benchmark::kMillisecond);

}  // namespace
