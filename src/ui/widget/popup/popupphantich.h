// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "common/overlayhost.h"
#include "widget/kieuhienthi/bocucbase.h"

namespace dolab::ui {

class SwitchList;

/// The analysis pop-up's panel, 250 px wide: the title "Phân Tích" over a seven-way vertical
/// toggle, "Tọa độ", "Chênh lệch", "Độ dốc", "Trung bình", "RMS" (segments 0–4 are analysis kinds
/// 0–4), then "Tiếp tuyến" (kind 6) and "Diện tích" (kind 8). A tap on a segment selects it and
/// calls `onKind` with its kind; a tap on the selected segment clears the selection and calls
/// `onKind` with 7 (no analysis). The pop-up stays open.
class PopupPhantich : public QWidget {
    Q_OBJECT
public:
    /// `chosenKind`: the kind whose segment starts selected (none for 7 or when absent).
    PopupPhantich(std::optional<int> chosenKind, std::function<void(int)> onKind,
                  QWidget* parent = nullptr);
    SwitchList* switchList() const { return switchList_; }

private:
    SwitchList* switchList_;
};

/// The analysis button of a pane. Pressing it asks the running measurement to stop (the analysis
/// works on data that no longer moves) and opens the analysis pop-up, at most one at a time; it
/// remembers the kind last chosen, so that the pop-up opens on it again.
class PhantichButton : public PaneButton {
    Q_OBJECT
public:
    /// `onKind` hears the kind chosen in the pop-up (0–4, 6, 8, or 7 for none); `stopRun` ends a
    /// running measurement when the button is pressed (analysis looks at a finished stretch).
    PhantichButton(std::function<void(int)> onKind, std::function<void()> stopRun,
                   QWidget* parent = nullptr);

    std::optional<int> chosenKind() const { return chosenKind_; }
    /// The open pop-up, or null.
    Overlay* popup() const { return popup_; }

private:
    void press();

    std::function<void(int)> onKind_;
    std::function<void()> stopRun_;
    std::optional<int> chosenKind_;
    QPointer<Overlay> popup_;
};

}  // namespace dolab::ui
