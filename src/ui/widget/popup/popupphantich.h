// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "analysis/curvefit.h"
#include "common/overlayhost.h"
#include "widget/kieuhienthi/bocucbase.h"

namespace dolab::ui {

class SwitchList;

/// The analysis pop-up's panel, 250 px wide: the title "Phân Tích" over an eight-way vertical
/// toggle, "Tọa độ", "Chênh lệch", "Độ dốc", "Trung bình", "RMS" (segments 0–4 are analysis kinds
/// 0–4), then "Tiếp tuyến" (kind 6), "Diện tích" (kind 8) and "Đường cong" (kind 5). A tap on a
/// segment selects it and calls `onKind` with its kind; a tap on the selected segment clears the
/// selection and calls `onKind` with 7 (no analysis). Under "Đường cong" a four-way toggle picks
/// the curve's model, "Bậc hai", "Hàm mũ", "Lũy thừa", "Hình sin"; one model is always selected
/// (a tap on it keeps it) and each new one goes to `onModel`. The pop-up stays open.
class PopupPhantich : public QWidget {
    Q_OBJECT
public:
    /// `chosenKind`: the kind whose segment starts selected (none for 7 or when absent);
    /// `chosenModel` the model selected under "Đường cong".
    PopupPhantich(std::optional<analysis::AnalysisKind> chosenKind,
                  std::function<void(analysis::AnalysisKind)> onKind,
                  analysis::CurveModel chosenModel = analysis::CurveModel::quadratic,
                  std::function<void(analysis::CurveModel)> onModel = {},
                  QWidget* parent = nullptr);
    SwitchList* switchList() const { return switchList_; }
    SwitchList* modelList() const { return modelList_; }

private:
    SwitchList* switchList_;
    SwitchList* modelList_;
};

/// The analysis button of a pane. Pressing it asks the running measurement to stop (the analysis
/// works on data that no longer moves) and opens the analysis pop-up, at most one at a time; it
/// remembers the kind last chosen, so that the pop-up opens on it again.
class PhantichButton : public PaneButton {
    Q_OBJECT
public:
    /// `onKind` hears the kind chosen in the pop-up (0–6, 8, or 7 for none); `stopRun` ends a
    /// running measurement when the button is pressed (analysis looks at a finished stretch);
    /// `onModel` hears each curve model chosen.
    PhantichButton(std::function<void(analysis::AnalysisKind)> onKind,
                   std::function<void()> stopRun,
                   std::function<void(analysis::CurveModel)> onModel = {},
                   QWidget* parent = nullptr);

    std::optional<analysis::AnalysisKind> chosenKind() const { return chosenKind_; }
    analysis::CurveModel chosenModel() const { return chosenModel_; }
    /// The open pop-up, or null.
    Overlay* popup() const { return popup_; }

private:
    void press();

    std::function<void(analysis::AnalysisKind)> onKind_;
    std::function<void()> stopRun_;
    std::function<void(analysis::CurveModel)> onModel_;
    std::optional<analysis::AnalysisKind> chosenKind_;
    analysis::CurveModel chosenModel_ = analysis::CurveModel::quadratic;
    QPointer<Overlay> popup_;
};

}  // namespace dolab::ui
