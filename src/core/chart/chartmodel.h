// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "analysis/rangeanalysis.h"
#include "chart/chartview.h"
#include "chart/comparison.h"
#include "chart/seriesbuffer.h"
#include "model/cambienhienthi.h"
#include "model/dulieucambien.h"
#include "model/storedrun.h"
#include "state/viewingstate.h"

namespace dolab::chart {

/// A fitted straight line drawn dashed over the chart: the channel key and two end points, each
/// (time in seconds, value).
struct BestFitLine {
    QString key;
    QPointF from;
    QPointF to;
};

/// The tangent of a channel at the cursor's sample, drawn over ±10 % of the visible time span in
/// the channel's colour: the channel key, the point it passes through (time in seconds, value)
/// and its slope per second.
struct TangentLine {
    QString key;
    QPointF point;
    double slope = 0;
};

/// The area under a channel between the cursors, shaded in the channel's colour down to the value
/// 0: the channel key and the run indices [from, to) of the samples integrated.
struct AreaShade {
    QString key;
    std::size_t from = 0;
    std::size_t to = 0;
};

/// A fitted curve drawn dashed in the channel's colour between the cursors' times `from` and
/// `to` (seconds).
struct CurveLine {
    QString key;
    analysis::CurveFit fit;
    double from = 0;
    double to = 0;
};

/// A moment marked on the chart with a thin dashed vertical line: its time in seconds from the
/// run's first sample and the text shown at the line's top ("D6 := 25").
struct EventMark {
    double seconds = 0;
    QString text;

    bool operator==(const EventMark&) const = default;
};

/// One device of the stored run being shown, read through that run (which carries its period);
/// null when no stored run is shown or it has no such device.
using StoredSamples = DataSource;
/// The samples of device `id` of `run`, sharing the run; null when either is missing.
StoredSamples storedSamplesOf(const std::shared_ptr<const StoredRun>& run, const QString& id);

/// Everything the live line chart knows, without widgets: its channels in the order they were
/// added (samples, colour, the channel as picked), the view, the analysis kind, cursors and fitted
/// lines. It takes the picked channels and the messages of the main sample stream, tells the
/// legend what changed and asks for a repaint through `changed`; the widget forwards pointer
/// input to the view operations here and paints what they leave.
class ChartModel : public QObject {
    Q_OBJECT
public:
    struct Channel {
        QString key;
        SeriesBuffer data;
        quint32 colour = 0;
        CambienHienthi sensor;
        /// View indices per sample: sample i of the buffer lies at view index
        /// (firstIndex + i) × stride. 1 except when runs of different periods are compared.
        std::size_t stride = 1;
        /// Dash pattern of the line where samples are drawn one by one (comparison only).
        int dash = 0;
    };

    /// `viewing` tells which stored run the panes show (none when null); it outlives the model.
    explicit ChartModel(const ViewingState* viewing = nullptr, QObject* parent = nullptr);

    /// The channels the pane starts with (none of them shows data until samples arrive).
    void start(const QList<CambienHienthi>& initial);
    /// A channel picked in the pane: added with its own colour, or removed when shown already.
    void pick(const CambienHienthi& c);
    /// A message of the main sample stream. A batch that cannot be handled is dropped.
    void onMessage(const DulieuCB& m);
    /// Shows `series` (runs compared with one another) instead of anything else: each a channel
    /// of its own colour and its run's dash pattern, whole and aligned at t = 0, the view's time
    /// grid at `basePeriodMs` (a divisor of every series' period). From then on the chart
    /// ignores the sample stream and the channel picks, and the view fits every sample.
    void showComparison(const std::vector<comparison::Series>& series, int basePeriodMs);
    bool comparing() const { return comparePeriodMs_ > 0; }
    /// The period of the view's index grid in ms: the comparison's base period, the previewed
    /// run's, otherwise `shownPeriodMs` (what the panes show).
    int periodMs(int shownPeriodMs) const {
        return comparing() ? comparePeriodMs_ : previewing() ? previewPeriodMs() : shownPeriodMs;
    }

    /// Shows `run` for a while in place of what the chart shows (a program tried on a recorded
    /// run): the same channels, each read whole from the run (empty where the run lacks it), at
    /// the run's own period, with no marks yet. Live samples and picks meanwhile go to what the
    /// chart showed before, which `endPreview` brings back. Showing another run replaces the
    /// first; compared runs are never replaced.
    void showPreview(std::shared_ptr<const RunData> run);
    /// Back to what the chart showed before `showPreview`, marks removed. Nothing without a
    /// preview.
    void endPreview();
    bool previewing() const { return preview_ != nullptr; }
    /// Marks a moment of the previewed run (ignored without a preview).
    void addMark(EventMark mark);
    const QList<EventMark>& marks() const { return marks_; }
    /// How a frame draws channel `c` of the visible range `r` on a plot `plotWidth` wide: its
    /// plan in the channel's own sample indices and the mapping of those onto the plot.
    struct ChannelFrame {
        SeriesPlan plan;
        IndexMapping xMap;
    };
    ChannelFrame frameOf(const Channel& c, VisibleRange r, double plotWidth) const;

    /// Appends live samples of channel `id` (ignored when the chart does not show it).
    void onNewData(const QString& id, std::span<const double> values);
    /// A stretch of a run's data arrived for `id`: read in place while stretches follow.
    void onNewData(const QString& id, const SampleRange& values);

    const std::vector<Channel>& channels() const { return channels_; }
    const Channel* channel(const QString& key) const;
    int seriesCount() const { return int(channels_.size()); }
    /// The run index of the newest sample of any series; 0 when every series is empty. The
    /// view's sample indices are run indices: sample i of a channel's buffer lies at its
    /// `firstIndex()` + i, whatever the limit dropped before it.
    double maxIndex() const;
    /// One past the newest sample's run index over every series (0 when all are empty).
    std::size_t endIndex() const;
    /// The smallest run index still held by a non-empty series (0 when all are empty).
    std::size_t firstIndex() const;
    /// Extremes of every finite sample of every series.
    MinMax allValues() const;

    const ChartView& view() const { return view_; }
    VisibleRange visibleRange() const { return view_.visibleRange(maxIndex()); }

    void setMode(Mode mode);
    void toggleFollowLive();
    void resetView();
    void zoomFitAll();
    void wheel(double dy, QPointF pos, PlotGeometry area);
    /// Keyboard panning and zooming (see `ChartView::panBySpans` and `ChartView::zoomTime`).
    void panBySpans(double spans);
    void zoomTime(double factor);
    void scaleStart(QPointF focal);
    void scaleUpdate(QPointF focal, double scale, PlotGeometry area);
    void scaleEnd();

    analysis::AnalysisKind kieuPhantich() const { return kieuPhantich_; }
    /// The analysis kind; the cursors move only when `updateLimitLines` places them.
    void setKieuPhantich(analysis::AnalysisKind kind) { kieuPhantich_ = kind; }
    analysis::CurveModel curveModel() const { return curveModel_; }
    /// The model the curve fit (kind 5) uses; curves on show are fitted again with it at once.
    void setCurveModel(analysis::CurveModel model, int periodMs);
    /// Places the cursors of the current kind on the visible time span (one in the middle, or
    /// two at a quarter and three quarters; none without analysis). Computes nothing: results
    /// follow the first tap.
    void updateLimitLines(int periodMs);
    /// A tap at `x` on a chart area `width` wide: the cursor nearest to the sample time nearest
    /// to the tap moves onto it, and the results are computed and posted.
    void onTapChart(double x, double width, int periodMs);
    /// Computes the current kind's result for every channel that has samples, keeps the fitted
    /// lines of the slope analysis, the tangents and the areas, writes a trace line per channel
    /// and posts the results (even when none); with no cursor or no kind it only removes what
    /// was drawn. The tangent and the area take the time between samples from each channel's
    /// own run (`periodMs` only where the samples came without one).
    void calculateAnalysisPoints(int periodMs);
    /// Analysis cursors, in seconds, in the order they were placed.
    QList<double> cursorTimes;
    QList<BestFitLine> bestFitLines;
    QList<TangentLine> tangentLines;  ///< kind 6
    QList<AreaShade> areaShades;      ///< kind 8
    QList<CurveLine> curveLines;      ///< kind 5

    /// Live samples appended to the shown channels since the model was made, counted before the
    /// per-channel limit drops the oldest (the benchmarks compare it with what the devices sent).
    long long samplesAppended() const { return samplesAppended_; }

    /// Test seam: the per-channel sample limit (20 000).
    void setCapForTest(std::size_t cap);
    /// Test seam: set the view directly (tests and benchmarks).
    ChartView& viewForTest() { return view_; }

signals:
    /// An entry for the legend: with `mau` it is shown (replacing an entry of the same id and
    /// name), without it is removed.
    void legendUpdate(const dolab::CambienHienthi& entry);
    /// The chart must be repainted.
    void changed();
    /// The results of the analysis, one entry per channel that has one.
    void diemcat(const dolab::analysis::Results& results);

private:
    Channel* find(const QString& key);
    void pickLive(const CambienHienthi& c);
    quint32 findFirstUnusedColor() const;
    void updateYAxisRange();
    void handleReset();
    void addChannel(const CambienHienthi& c, quint32 colour);

    /// The channels and view the chart showed before a preview, kept up to date meanwhile.
    struct Preview {
        std::shared_ptr<const RunData> run;
        std::vector<Channel> liveChannels;
        ChartView liveView;
    };
    int previewPeriodMs() const;
    /// Runs `f` on what the chart showed before the preview (on the chart itself without one).
    template <typename F>
    void onLive(F f);
    /// Fills the shown channels from the previewed run, one per channel of the live chart.
    void loadPreviewChannels();
    void clearAnalysisLines();

    StoredSamples storedSamples(const QString& id) const;
    std::shared_ptr<const StoredRun> shownRun() const;
    const ViewingState* viewing_;
    std::vector<Channel> channels_;
    ChartView view_;
    analysis::AnalysisKind kieuPhantich_ = analysis::AnalysisKind::none;
    analysis::CurveModel curveModel_ = analysis::CurveModel::quadratic;
    /// Kind 5's results are on show (a tap has computed them since the kind arrived).
    bool curveShown_ = false;
    std::size_t cap_ = SeriesBuffer::kDefaultCap;
    long long samplesAppended_ = 0;
    /// The base period of the runs compared; 0 when the chart does not compare runs.
    int comparePeriodMs_ = 0;
    std::unique_ptr<Preview> preview_;
    QList<EventMark> marks_;
};

}  // namespace dolab::chart
