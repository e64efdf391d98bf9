// SPDX-License-Identifier: GPL-3.0-or-later

#include "chart/chartmodel.h"

#include <algorithm>
#include <exception>

#include "ultis/listcambien.h"
#include "util/log.h"

namespace dolab::chart {

StoredSamples storedSamplesOf(const std::shared_ptr<const StoredRun>& run, const QString& id) {
    // A missing run, or a run without this id, gives a null StoredSamples; callers test isNull
    // before loading.
    if (!run) return {};
    const RunEntry* entry = run->find(id);
    if (!entry) return {};
    // Shares ownership of the whole run: the samples are never copied to be shown.
    return StoredSamples(run, int(entry - run->devices.data()));
}

ChartModel::ChartModel(const ViewingState* viewing, QObject* parent)
    : QObject(parent), viewing_(viewing) {}

std::shared_ptr<const StoredRun> ChartModel::shownRun() const {
    // Without viewing state no stored run is ever shown.
    return viewing_ ? viewing_->storedRunShared() : nullptr;
}

StoredSamples ChartModel::storedSamples(const QString& id) const {
    return storedSamplesOf(shownRun(), id);
}

ChartModel::Channel* ChartModel::find(const QString& key) {
    for (Channel& c : channels_) {
        if (c.key == key) return &c;
    }
    return nullptr;
}

const ChartModel::Channel* ChartModel::channel(const QString& key) const {
    // `find` does not modify anything, so casting away const only reuses the lookup.
    return const_cast<ChartModel*>(this)->find(key);
}

quint32 ChartModel::findFirstUnusedColor() const {
    const QList<quint32>& palette = listMamau();
    // The first palette colour no channel uses. When all are taken, colours repeat by channel
    // count: with 8 colours and 10 channels, palette[2].
    for (quint32 colour : palette) {
        const bool used = std::any_of(channels_.begin(), channels_.end(),
                                      [&](const Channel& c) { return c.colour == colour; });
        if (!used) return colour;
    }
    return palette[qsizetype(channels_.size() % std::size_t(palette.size()))];
}

void ChartModel::addChannel(const CambienHienthi& c, quint32 colour) {
    // Adding a key already present does not duplicate it: the channel's samples are cleared and
    // its sensor and colour replaced.
    if (Channel* existing = find(c.id)) {
        existing->data.clear();
        existing->sensor = c;
        existing->colour = colour;
    } else {
        channels_.push_back({c.id, SeriesBuffer(cap_), colour, c});
    }
}

void ChartModel::start(const QList<CambienHienthi>& initial) {
    // A sensor's own colour wins over the first unused palette colour.
    for (const CambienHienthi& c : initial) addChannel(c, c.mau ? *c.mau : findFirstUnusedColor());
    updateYAxisRange();
    view_.xCenter = 0;
}

void ChartModel::showComparison(const std::vector<comparison::Series>& series, int basePeriodMs) {
    // Every current channel is announced without a colour, as pickLive announces a removed
    // channel, before all are dropped for the comparison.
    for (const Channel& c : channels_) {
        CambienHienthi gone;
        gone.id = c.key;
        gone.name = c.sensor.name;
        gone.donvi = c.sensor.donvi;
        emit legendUpdate(gone);
    }
    channels_.clear();
    // At least 1 ms, so the stride division below cannot divide by zero.
    comparePeriodMs_ = std::max(1, basePeriodMs);
    const QList<quint32>& palette = listMamau();
    for (const comparison::Series& s : series) {
        // Compared series take palette colours by position, cycling when there are more series
        // than colours.
        Channel c{s.key, SeriesBuffer(cap_), palette[qsizetype(channels_.size()) % palette.size()],
                  CambienHienthi{}};
        c.sensor.id = s.key;
        c.sensor.name = s.key;
        c.sensor.donvi = s.unit;
        c.sensor.mau = c.colour;
        // The stride is the number of shared-grid indices one of the series' own samples spans. A
        // 100 ms series over a 20 ms base gives stride 5. A series faster than the base gives 0,
        // raised to 1.
        c.stride = std::size_t(std::max(1, s.periodMs / comparePeriodMs_));
        c.dash = s.runIndex;
        c.data.loadStored(s.source);
        channels_.push_back(std::move(c));
        // The legend's second line names the device of the channel.
        CambienHienthi shown = channels_.back().sensor;
        shown.id = s.channelKey;
        emit legendUpdate(shown);
    }
    // Analysis results on show belonged to the previous channels, so they are cleared.
    bestFitLines.clear();
    tangentLines.clear();
    areaShades.clear();
    curveLines.clear();
    curveShown_ = false;
    // A comparison is shown whole rather than following live data.
    view_.followLive = false;
    view_.fitAll(maxIndex(), allValues(), double(firstIndex()));
    emit changed();
    emit diemcat({});
}

ChartModel::ChannelFrame ChartModel::frameOf(const Channel& c, VisibleRange r,
                                             double plotWidth) const {
    if (!comparing()) {
        // Every channel on the shared index grid; a shorter one runs on flat at its last value.
        return {planSeries(r, endIndex(), plotWidth), IndexMapping{r.first, r.last, plotWidth}};
    }
    // The range in the channel's own samples, one more sample on the right so that the line
    // reaches the edge; a run stops where its samples end.
    const double s = double(c.stride);
    // Example: stride 5 and visible range [10, 60] give own samples [2, 13], the extra sample
    // being the one on the right.
    const VisibleRange own{r.first / s, r.last / s + 1};
    return {planSeries(own, c.data.endIndex(), plotWidth),
            IndexMapping{r.first / s, r.last / s, plotWidth}};
}

void ChartModel::pick(const CambienHienthi& c) {
    // While comparing, the channel set is the compared series and picks are ignored.
    if (comparing()) return;
    if (preview_) {
        // The pick belongs to the live chart; the preview follows its channels.
        onLive([&] { pickLive(c); });
        // The preview's channels are rebuilt from the live set the pick just changed, with the
        // previewed run's samples.
        loadPreviewChannels();
        updateYAxisRange();
        emit changed();
        return;
    }
    pickLive(c);
}

void ChartModel::pickLive(const CambienHienthi& c) {
    // Picking toggles the channel: a shown one is removed, a missing one is added.
    auto it = std::find_if(channels_.begin(), channels_.end(),
                           [&](const Channel& ch) { return ch.key == c.id; });
    if (it != channels_.end()) {
        channels_.erase(it);
        CambienHienthi gone;
        gone.id = c.id;
        gone.name = c.name;
        gone.donvi = c.donvi;
        emit legendUpdate(gone);
    } else {
        const quint32 colour = findFirstUnusedColor();
        addChannel(c, colour);
        // When a stored run is being viewed, the new channel starts with its stored samples.
        if (const StoredSamples s = storedSamples(c.id); !s.isNull())
            find(c.id)->data.loadStored(s);
        CambienHienthi shown;
        shown.id = c.id;
        shown.name = c.name;
        shown.donvi = c.donvi;
        shown.mau = colour;
        emit legendUpdate(shown);
    }
    updateYAxisRange();
    // The view is normalised against the possibly changed last index.
    view_.normalizeCenterAfterChange(maxIndex());
    emit changed();
}

void ChartModel::updateYAxisRange() {
    // With no channels the axis falls back to −1 … 1.
    if (channels_.empty()) {
        view_.yMin = -1;
        view_.yMax = 1;
        return;
    }
    // The value range follows the most recently added channel, looked up in the sensor catalogue
    // by name without regard to case.
    const CambienHienthi& last = channels_.back().sensor;
    const QList<Cambien>& catalogue = cambiens();
    const auto entry = std::find_if(catalogue.begin(), catalogue.end(), [&](const Cambien& e) {
        return e.name.compare(last.name, Qt::CaseInsensitive) == 0;
    });
    // A sensor missing from the catalogue, or one without a range, gets −1 … 1 centred on 0.
    if (entry == catalogue.end() || !entry->daido) {
        view_.yMin = -1;
        view_.yMax = 1;
        view_.yCenter = 0;
        return;
    }
    const auto [lo, hi] = *entry->daido;
    // An unchanged range leaves yCenter alone, so the current vertical position is kept.
    if (lo == view_.yMin && hi == view_.yMax) return;
    view_.yMin = lo;
    view_.yMax = hi;
    view_.yCenter = (lo + hi) / 2;
}

void ChartModel::onMessage(const DulieuCB& m) {
    if (comparing()) return;  // the compared runs are complete; live data is not theirs
    onLive([&] {
        try {
            if (m.datLai) {
                handleReset();
            } else {
                onNewData(m.id, m.giatri);
            }
        } catch (const std::exception&) {
            // The batch is dropped; the chart keeps what it had.
        }
    });
}

template <typename F>
void ChartModel::onLive(F f) {
    if (!preview_) {
        f();
        return;
    }
    // During a preview, the live channels and view are swapped in so that `f` updates the live
    // chart, then swapped back.
    std::swap(channels_, preview_->liveChannels);
    std::swap(view_, preview_->liveView);
    f();  // catches its own failures: the swap below must happen
    std::swap(channels_, preview_->liveChannels);
    std::swap(view_, preview_->liveView);
    // What `f` announced was the live chart's state; the toolbar reads the preview's again.
    emit changed();
}

int ChartModel::previewPeriodMs() const {
    // A run without a period counts one second between samples, as the program reading it does.
    const int period = preview_ ? preview_->run->tansolaymau : 0;
    return period > 0 ? period : 1000;
}

void ChartModel::loadPreviewChannels() {
    // Each preview channel keeps the live channel's key, colour and sensor but holds the previewed
    // run's samples. It stays empty when the run lacks that key.
    channels_.clear();
    for (const Channel& live : preview_->liveChannels) {
        Channel c{live.key, SeriesBuffer(cap_), live.colour, live.sensor};
        if (const StoredSamples s = storedSamplesOf(preview_->run, live.key); !s.isNull())
            c.data.loadStored(s);
        channels_.push_back(std::move(c));
    }
}

void ChartModel::clearAnalysisLines() {
    bestFitLines.clear();
    tangentLines.clear();
    areaShades.clear();
    curveLines.clear();
    curveShown_ = false;
}

void ChartModel::showPreview(std::shared_ptr<const RunData> run) {
    if (comparing() || !run) return;
    // Only the first preview saves the live state. Showing another run while previewing replaces
    // the run but keeps the saved live state.
    if (!preview_) {
        preview_ = std::make_unique<Preview>();
        preview_->liveChannels = std::move(channels_);
        preview_->liveView = view_;
    }
    preview_->run = std::move(run);
    // Marks belong to the previewed run, so a new run starts without any.
    marks_.clear();
    loadPreviewChannels();
    clearAnalysisLines();
    view_.followLive = false;
    view_.fitAll(maxIndex(), allValues(), double(firstIndex()));
    emit changed();
    emit diemcat({});
}

void ChartModel::endPreview() {
    if (!preview_) return;
    // The live channels come back with everything appended to them during the preview by onLive.
    channels_ = std::move(preview_->liveChannels);
    view_ = preview_->liveView;
    preview_.reset();
    marks_.clear();
    clearAnalysisLines();
    emit changed();
    emit diemcat({});
}

void ChartModel::addMark(EventMark mark) {
    // Marks are only kept while previewing; otherwise they are ignored.
    if (!preview_) return;
    marks_.append(std::move(mark));
    emit changed();
}

void ChartModel::handleReset() {
    const std::shared_ptr<const StoredRun> run = shownRun();
    // With a stored run, each channel reloads its stored samples after clearing; without one it
    // simply empties.
    const bool history = run != nullptr;
    for (Channel& c : channels_) {
        c.data.clear();
        if (const StoredSamples s = storedSamplesOf(run, c.key); !s.isNull()) c.data.loadStored(s);
    }
    if (history) {
        const double top = maxIndex();
        view_.xCenter = top / 2;
        // The whole run is shown, at least 100 indices wide. For example, last index 40 gives
        // centre 20 and span 100.
        view_.xSpan = std::max(top, 100.0);
        updateYAxisRange();
    } else {
        view_.xCenter = 0;
    }
    // Results and what they draw belong to the samples just dropped.
    bestFitLines.clear();
    tangentLines.clear();
    areaShades.clear();
    curveLines.clear();
    curveShown_ = false;
    emit changed();
    emit diemcat({});
}

void ChartModel::onNewData(const QString& id, std::span<const double> values) {
    Channel* c = find(id);
    if (!c) return;
    // The sensor's `heso` is passed to the buffer with the raw values.
    c->data.append(values, c->sensor.heso);
    samplesAppended_ += qsizetype(values.size());
    // Called after the append so the view sees the new last index.
    view_.followAfterAppend(maxIndex());
    emit changed();
}

void ChartModel::onNewData(const QString& id, const SampleRange& values) {
    Channel* c = find(id);
    // An empty range is ignored without emitting a change.
    if (!c || values.isEmpty()) return;
    c->data.append(values, c->sensor.heso);
    samplesAppended_ += qsizetype(values.size());
    view_.followAfterAppend(maxIndex());
    emit changed();
}

double ChartModel::maxIndex() const {
    const std::size_t end = endIndex();
    // No samples give 0. Otherwise the last index is endIndex − 1.
    return end == 0 ? 0 : double(end - 1);
}

std::size_t ChartModel::endIndex() const {
    std::size_t end = 0;
    for (const Channel& c : channels_)
        if (!c.data.empty()) end = std::max(end, (c.data.endIndex() - 1) * c.stride + 1);
    return end;
}

std::size_t ChartModel::firstIndex() const {
    std::optional<std::size_t> first;
    for (const Channel& c : channels_)
        if (!c.data.empty())
            first = std::min(first.value_or(c.data.firstIndex() * c.stride),
                             c.data.firstIndex() * c.stride);
    return first.value_or(0);
}

MinMax ChartModel::allValues() const {
    MinMax all;
    // Covers every held sample, not only the visible ones.
    for (const Channel& c : channels_) all.add(c.data.minMax(0, c.data.size()));
    return all;
}

void ChartModel::setMode(Mode mode) {
    view_.mode = mode;
    emit changed();
}

void ChartModel::toggleFollowLive() {
    view_.followLive = !view_.followLive;
    emit changed();
}

void ChartModel::resetView() {
    view_.resetView(maxIndex());
    emit changed();
}

void ChartModel::zoomFitAll() {
    view_.fitAll(maxIndex(), allValues(), double(firstIndex()));
    emit changed();
}

void ChartModel::wheel(double dy, QPointF pos, PlotGeometry area) {
    view_.wheel(dy, pos, area, maxIndex());
    emit changed();
}

void ChartModel::panBySpans(double spans) {
    view_.panBySpans(spans, maxIndex());
    emit changed();
}

void ChartModel::zoomTime(double factor) {
    view_.zoomTime(factor, maxIndex());
    emit changed();
}

void ChartModel::scaleStart(QPointF focal) {
    view_.scaleStart(focal);
    emit changed();
}

void ChartModel::scaleUpdate(QPointF focal, double scale, PlotGeometry area) {
    // Updates before scaleStart has recorded a focal point are ignored.
    if (!view_.lastFocalPoint) return;
    view_.scaleUpdate(focal, scale, area, maxIndex());
    emit changed();
}

void ChartModel::scaleEnd() { view_.scaleEnd(); }

void ChartModel::updateLimitLines(int periodMs) {
    const VisibleRange r = visibleRange();
    cursorTimes =
        analysis::limitCursors(kieuPhantich_, r.first, r.last, secondsPerSample(periodMs));
    // A slope line, a tangent or an area stays until the next tap recomputes it; other kinds
    // draw none of them.
    if (kieuPhantich_ != analysis::AnalysisKind::doDoc) bestFitLines.clear();
    if (kieuPhantich_ != analysis::AnalysisKind::tiepTuyen) tangentLines.clear();
    if (kieuPhantich_ != analysis::AnalysisKind::dienTich) areaShades.clear();
    if (kieuPhantich_ != analysis::AnalysisKind::duongCong) curveLines.clear();
    curveShown_ = false;
    emit changed();
}

void ChartModel::setCurveModel(analysis::CurveModel model, int periodMs) {
    if (model == curveModel_) return;
    curveModel_ = model;
    // Results on show answer the new model at once, over the same cursors.
    if (kieuPhantich_ == analysis::AnalysisKind::duongCong && curveShown_)
        calculateAnalysisPoints(periodMs);
}

void ChartModel::onTapChart(double x, double width, int periodMs) {
    // The tap's x becomes a time, snaps to a sample index and moves the nearest cursor there. With
    // no samples or no cursors nothing happens.
    const double p = secondsPerSample(periodMs);
    const VisibleRange r = visibleRange();
    const double t = analysis::tappedTime(x, width, r.first, r.last, p);
    const std::optional<std::size_t> snapped = analysis::snapIndex(endIndex(), p, t);
    if (!snapped || cursorTimes.isEmpty()) return;
    const double time = double(*snapped) * p;
    cursorTimes[analysis::nearestCursor(cursorTimes, time)] = time;
    emit changed();
    calculateAnalysisPoints(periodMs);
}

void ChartModel::calculateAnalysisPoints(int periodMs) {
    // With no cursors or no analysis kind, all drawn results are cleared and `diemcat` is not
    // emitted.
    if (cursorTimes.isEmpty() || kieuPhantich_ == analysis::AnalysisKind::none) {
        bestFitLines.clear();
        tangentLines.clear();
        areaShades.clear();
        curveLines.clear();
        curveShown_ = false;
        emit changed();
        return;
    }
    const double p = secondsPerSample(periodMs);
    analysis::Results results;
    QList<BestFitLine> lines;
    QList<TangentLine> tangents;
    QList<AreaShade> areas;
    QList<CurveLine> curves;
    for (const Channel& c : channels_) {
        // A copy for the maths: at most the cap of a live channel; a stored run only on request.
        const std::vector<double> values = c.data.copy(0, c.data.size());
        const std::size_t first = c.data.firstIndex();
        const int runPeriod = c.data.runPeriodMs();
        // A channel without a run period passes 0 s.
        const analysis::SeriesContext context{runPeriod > 0 ? runPeriod / 1000.0 : 0,
                                              c.sensor.donvi, curveModel_};
        // Each series is read at its own samples: with compared runs, its own period.
        const double own = p * double(c.stride);
        const auto outcome =
            analysis::analyseSeries(c.key, kieuPhantich_, values, own, cursorTimes, first, context);
        // Channels whose analysis yields no outcome add no lines and no result.
        if (!outcome) continue;
        if (!outcome->trace.isEmpty()) logLine(outcome->trace);
        if (outcome->line) lines.append({c.key, outcome->line->first, outcome->line->second});
        if (outcome->tangent)
            tangents.append({c.key, outcome->tangent->point, outcome->tangent->slope});
        if (outcome->area)
            areas.append({c.key, first + outcome->area->first, first + outcome->area->end});
        if (outcome->curve)
            curves.append({c.key, outcome->curve->fit, outcome->curve->from, outcome->curve->to});
        results.append({c.key, outcome->result});
    }
    // The lists are built first and replaced together, so a partial set is never left on show.
    bestFitLines = std::move(lines);
    tangentLines = std::move(tangents);
    areaShades = std::move(areas);
    curveLines = std::move(curves);
    // Only curve results mark the curve as shown, which lets setCurveModel recompute them.
    curveShown_ = kieuPhantich_ == analysis::AnalysisKind::duongCong;
    emit changed();
    emit diemcat(results);
}

void ChartModel::setCapForTest(std::size_t cap) {
    cap_ = cap;
    // The new cap applies to existing channels and to channels created later.
    for (Channel& c : channels_) c.data.setCap(cap);
}

}  // namespace dolab::chart
