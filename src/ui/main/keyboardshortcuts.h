// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

namespace dolab::chart {
class ChartModel;
}

namespace dolab::ui {

class BocucBase;
class Overlay;

/// The main window's keys, for a lesson run from the keyboard:
///
/// | Key | Action |
/// |---|---|
/// | Space | start or stop a run |
/// | F | fit all (chart) |
/// | L | follow live on or off (chart) |
/// | ← → | pan by a tenth of the visible span; with Shift by a whole span (chart) |
/// | + = keypad + / − keypad − | zoom time in / out by 1.25× about the middle (chart) |
/// | Ctrl+H | open the history |
/// | Ctrl+E | export the runs of the history |
/// | Ctrl+S / Ctrl+C | save as PNG / copy the picture of the pane under the pointer |
/// | Esc | close the topmost pop-up (a dialog closes itself) |
///
/// Chart keys act on the chart pane under the pointer, else on the chart pane clicked last, else
/// on the chart of runs being compared, else on nothing. No key acts while a dialog or a pop-up is
/// open (Esc only closes the pop-up), nor takes a key the focused widget uses itself: text fields
/// (whatever they accept), drop-downs (every key without Ctrl or Alt), sliders (arrows, Page
/// Up/Down, Home, End) and the analysis toggle (Space, Enter and the arrows). A key that finds
/// nothing to act on goes on to the focused widget. Held keys repeat only panning and zooming.
class KeyboardShortcuts : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> startStop;
        std::function<void()> openHistory;
        std::function<void()> exportRuns;
    };

    /// Watches the key presses and clicks of `window` (and of everything in it) from now on.
    KeyboardShortcuts(QWidget& window, Actions actions, QObject* parent = nullptr);

    /// The pane under the pointer, or null.
    BocucBase* paneUnderPointer() const;
    /// The chart pane the chart keys act on, or null.
    BocucBase* chartPane() const;
    /// The model of the visible chart of compared runs, or null.
    chart::ChartModel* comparedChart() const;
    /// Test seam: where the pointer is, in global coordinates (`QCursor::pos` by default).
    void setPointerForTest(std::function<QPoint()> pointer) { pointer_ = std::move(pointer); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Key {
        none,
        startStop,
        fitAll,
        followLive,
        panBack,
        panForward,
        zoomIn,
        zoomOut,
        history,
        exportRuns,
        savePicture,
        copyPicture,
        escape
    };
    static Key classify(const QKeyEvent& event);
    /// Acts on a key press; true when the key was used.
    bool handleKey(const QKeyEvent& event);
    bool perform(Key key, const QKeyEvent& event);
    /// The topmost open dialog or pop-up of the window, or null.
    QWidget* topLayer() const;
    bool focusUses(const QKeyEvent& event) const;

    QWidget& window_;
    Actions actions_;
    QPointer<BocucBase> lastChart_;
    std::function<QPoint()> pointer_;
};

}  // namespace dolab::ui
