// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/manhinhsosanh.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "chart/comparison.h"
#include "common/icons.h"
#include "ultis/listcambien.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/kieuhienthi/phantichbox.h"
#include "widget/popup/popupphantich.h"

namespace dolab::ui {

// runs_ is moved in before the body runs, so everything below reads the member, not the moved-from
// parameter. The chart gets its series and base period from those runs.
ManhinhSoSanh::ManhinhSoSanh(SampleStream& stream, const ViewingState& viewing,
                             const ChannelRegistry& channels, std::vector<RunPtr> runs,
                             std::function<void()> onLeave, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)) {
    setObjectName(QStringLiteral("ManhinhSoSanh"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ManhinhSoSanh { background: white; }"));

    leave_ = new QPushButton(QStringLiteral("Thoát so sánh"));
    leave_->setObjectName(QStringLiteral("ThoatSoSanh"));
    leave_->setAutoDefault(false);
    leave_->setCursor(Qt::PointingHandCursor);
    leave_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white;"
                                         " font-size: 15px; font-weight: 600; border: none;"
                                         " border-radius: 8px; padding: 6px 16px; }")
                              .arg(argb(bangMau::xanhdam).name()));
    // Deferred: leaving deletes this screen, the button with it.
    connect(leave_, &QPushButton::clicked, this, [onLeave = std::move(onLeave), this] {
        // The queued call runs from the event loop after the click handler has returned. onLeave
        // is copied into it, independent of the connection's lambda.
        QMetaObject::invokeMethod(
            this,
            [onLeave] {
                if (onLeave) onLeave();
            },
            Qt::QueuedConnection);
    });
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 6, 8, 0);
    top->addWidget(leave_);
    top->addStretch(1);

    chart_ = new manhinhdothi::LineChart(stream, {}, viewing);
    chart_->setObjectName(QStringLiteral("SoSanhChart"));
    // The series and the base period both come from the same runs_, so the chart's time axis
    // matches the series it is given.
    const auto series = chart::comparison::seriesOf(runs_);
    chart_->showComparison(series, chart::comparison::basePeriodMs(runs_));

    column_ = new QWidget;
    auto* buttons = new QVBoxLayout(column_);
    buttons->setContentsMargins(0, 12, 4, 0);
    buttons->setSpacing(10);
    // The compared runs are finished: the analysis button has no run to end.
    phantichButton_ =
        new PhantichButton([this](analysis::AnalysisKind kind) { handleKieuphantich(kind); }, {},
                           [this](analysis::CurveModel model) { chart_->setCurveModel(model); });
    // The box receives results only through the combinedStream_ connections made at the end of the
    // constructor.
    analysisBox_ = new PhantichBox(channels);
    buttons->addWidget(phantichButton_, 0, Qt::AlignRight);
    buttons->addWidget(analysisBox_, 0, Qt::AlignRight);
    buttons->addStretch(1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 5, 0, 0);
    row->setSpacing(0);
    // The stretch factors 9 : 1 give the chart about nine tenths of the row's width and the button
    // column the rest.
    row->addWidget(chart_, 9);
    row->addWidget(column_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addLayout(row, 1);

    // Results flow from the chart model's diemcat into combinedStream_, which emits combined to
    // the box. combinedStream_ is a member, so these connections last as long as the screen.
    connect(&combinedStream_, &analysis::CombinedStream::combined, analysisBox_,
            &PhantichBox::buildPhantich);
    connect(&chart_->model(), &chart::ChartModel::diemcat, &combinedStream_,
            &analysis::CombinedStream::addResults);
}

void ManhinhSoSanh::handleKieuphantich(analysis::AnalysisKind kind) {
    // The kind is registered with the stream that merges the chart's results before the chart
    // switches to it.
    combinedStream_.addKind(kind);
    chart_->setKieuPhantich(kind);
}

void ManhinhSoSanh::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The button and the box take 75 % of the column's width, but no less than 40. A 120 px column
    // gives 90; a 40 px column gives 40.
    const int w = qMax(40, int(column_->width() * 0.75));
    phantichButton_->setFixedWidth(w);
    analysisBox_->setFixedWidth(w);
}

}  // namespace dolab::ui
