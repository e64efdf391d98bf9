// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/combinedstream.h"
#include "model/storedrun.h"

class QPushButton;

namespace dolab {
class ChannelRegistry;
class SampleStream;
class ViewingState;
}  // namespace dolab

namespace dolab::ui {

class PhantichButton;
class PhantichBox;
namespace manhinhdothi {
class LineChart;
}

/// Runs compared in one chart, in place of the panes: "Thoát so sánh" above one full-width line
/// chart holding every channel of the runs (each run from t = 0 at its own period, its own
/// dash pattern, each channel its own colour), with the analysis button and box of a pane
/// beside it. The chart takes no live data; leaving is the owner's business (`onLeave`).
class ManhinhSoSanh : public QWidget {
    Q_OBJECT
public:
    using RunPtr = std::shared_ptr<const StoredRun>;

    /// `runs` in the order they were selected; `channels` names the cards' devices; `stream`,
    /// `viewing` and `channels` outlive the screen.
    ManhinhSoSanh(SampleStream& stream, const ViewingState& viewing,
                  const ChannelRegistry& channels, std::vector<RunPtr> runs,
                  std::function<void()> onLeave, QWidget* parent = nullptr);

    const std::vector<RunPtr>& runs() const { return runs_; }
    manhinhdothi::LineChart* chart() const { return chart_; }
    QPushButton* leaveButton() const { return leave_; }
    PhantichButton* phantichButton() const { return phantichButton_; }
    PhantichBox* analysisBox() const { return analysisBox_; }

    /// The analysis kind chosen (as the analysis pop-up gives it).
    void handleKieuphantich(dolab::analysis::AnalysisKind kind);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<RunPtr> runs_;
    QPushButton* leave_;
    manhinhdothi::LineChart* chart_;
    QWidget* column_;
    PhantichButton* phantichButton_;
    PhantichBox* analysisBox_;
    analysis::CombinedStream combinedStream_;
};

}  // namespace dolab::ui
