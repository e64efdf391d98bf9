// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/keyboardshortcuts.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QWidget>

#include "common/modaldialog.h"
#include "common/overlayhost.h"
#include "common/switchlist.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/manhinhchinh/manhinhsosanh.h"

namespace dolab::ui {
namespace {

// Arrow keys pan a tenth of the visible span (a whole span with Shift). The zoom keys scale time
// by 1.25 or its inverse, 0.8.
constexpr double kPanStep = 0.1;
constexpr double kZoomStep = 1.25;

bool isArrow(int key) {
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

BocucBase* paneOf(QWidget* w) {
    // Walks up the parent chain to the nearest enclosing BocucBase, or returns null.
    for (; w; w = w->parentWidget())
        if (auto* pane = qobject_cast<BocucBase*>(w)) return pane;
    return nullptr;
}

chart::ChartModel* chartOf(BocucBase* pane) {
    // This is non-null only for a pane whose display is a ManhinhDothi; it gives that chart's
    // model.
    auto* chart = pane ? qobject_cast<ManhinhDothi*>(pane->display()) : nullptr;
    return chart ? &chart->chart()->model() : nullptr;
}

}  // namespace

KeyboardShortcuts::KeyboardShortcuts(QWidget& window, Actions actions, QObject* parent)
    : QObject(parent),
      window_(window),
      actions_(std::move(actions)),
      pointer_([] { return QCursor::pos(); }) {
    // Key presses go to the focused widget first: only the application sees them before it.
    qApp->installEventFilter(this);
}

KeyboardShortcuts::Key KeyboardShortcuts::classify(const QKeyEvent& event) {
    // The keypad flag is dropped so keypad keys classify like the main keys.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    // Ctrl shortcuts need Ctrl alone. Ctrl+Shift+H fails here and then returns none at the next
    // check.
    if (mods == Qt::ControlModifier) {
        switch (key) {
            case Qt::Key_H:
                return Key::history;
            case Qt::Key_E:
                return Key::exportRuns;
            case Qt::Key_S:
                return Key::savePicture;
            case Qt::Key_C:
                return Key::copyPicture;
            default:
                return Key::none;
        }
    }
    // Any modifier besides Shift leaves the key unclaimed.
    if (mods & ~Qt::ShiftModifier) return Key::none;
    const bool shift = mods & Qt::ShiftModifier;
    // These keys work with or without Shift; perform makes Shift+Left and Shift+Right pan a whole
    // span.
    switch (key) {
        case Qt::Key_Left:
            return Key::panBack;
        case Qt::Key_Right:
            return Key::panForward;
        case Qt::Key_Plus:  // Shift+= on many layouts, and the keypad's
            return Key::zoomIn;
        case Qt::Key_Minus:
            return Key::zoomOut;
        default:
            break;
    }
    // The remaining shortcuts need no modifier at all.
    if (shift) return Key::none;
    switch (key) {
        case Qt::Key_Space:
            return Key::startStop;
        case Qt::Key_F:
            return Key::fitAll;
        case Qt::Key_L:
            return Key::followLive;
        case Qt::Key_Equal:
            return Key::zoomIn;
        case Qt::Key_Escape:
            return Key::escape;
        default:
            return Key::none;
    }
}

BocucBase* KeyboardShortcuts::paneUnderPointer() const {
    const QPoint at = pointer_();
    // The first visible pane, in findChildren order, whose rectangle holds the pointer wins.
    for (BocucBase* pane : window_.findChildren<BocucBase*>()) {
        if (pane->isVisible() && pane->rect().contains(pane->mapFromGlobal(at))) return pane;
    }
    return nullptr;
}

chart::ChartModel* KeyboardShortcuts::comparedChart() const {
    // Falls back to the first visible comparison screen's chart model.
    for (ManhinhSoSanh* screen : window_.findChildren<ManhinhSoSanh*>())
        if (screen->isVisible()) return &screen->chart()->model();
    return nullptr;
}

BocucBase* KeyboardShortcuts::chartPane() const {
    // Uses the chart pane under the pointer, or else the last clicked chart pane if it is still
    // visible.
    BocucBase* pane = paneUnderPointer();
    if (chartOf(pane)) return pane;
    if (lastChart_ && lastChart_->isVisible() && chartOf(lastChart_)) return lastChart_;
    return nullptr;
}

QWidget* KeyboardShortcuts::topLayer() const {
    // Children are kept in stacking order, the topmost last.
    const QObjectList& children = window_.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* w = qobject_cast<QWidget*>(*it);
        if (w && w->isVisible() && (qobject_cast<ModalDialog*>(w) || qobject_cast<Overlay*>(w)))
            return w;
    }
    return nullptr;
}

bool KeyboardShortcuts::focusUses(const QKeyEvent& event) const {
    QWidget* focus = QApplication::focusWidget();
    // The application's focus widget counts only if it lies in this window; otherwise the window's
    // own focus widget is asked.
    if (!focus || focus->window() != &window_) focus = window_.focusWidget();
    if (!focus) return false;
    // Text fields say which keys they take when asked, as they do before any shortcut.
    QKeyEvent probe(QEvent::ShortcutOverride, event.key(), event.modifiers(), event.text(),
                    event.isAutoRepeat());
    // The probe is ignored before sending, so acceptance means the focused widget claimed the key.
    probe.ignore();
    QCoreApplication::sendEvent(focus, &probe);
    if (probe.isAccepted()) return true;
    const int key = event.key();
    if (qobject_cast<QComboBox*>(focus))  // letters search, Space opens, arrows choose
        return !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (qobject_cast<QAbstractSlider*>(focus)) {
        return isArrow(key) || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
               key == Qt::Key_Home || key == Qt::Key_End;
    }
    if (qobject_cast<SwitchList*>(focus)) {
        return isArrow(key) || key == Qt::Key_Space || key == Qt::Key_Return ||
               key == Qt::Key_Enter;
    }
    return false;
}

bool KeyboardShortcuts::handleKey(const QKeyEvent& event) {
    const Key key = classify(event);
    if (key == Key::none) return false;
    QWidget* top = topLayer();
    // Escape closes only a pop-up on top; with a dialog on top, or nothing, it returns false so
    // the key passes on.
    if (key == Key::escape) {
        // A dialog on top closes itself; a pop-up on top is closed here.
        auto* popup = qobject_cast<Overlay*>(top);
        if (!popup) return false;
        popup->close();
        return true;
    }
    // While a dialog, pop-up, modal window or popup widget is up, shortcuts stand aside.
    if (top || QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    if (focusUses(event)) return false;
    const bool repeats =
        key == Key::panBack || key == Key::panForward || key == Key::zoomIn || key == Key::zoomOut;
    // A held key acts once (Space must not start and stop again and again), but stays ours.
    if (event.isAutoRepeat() && !repeats) return true;
    // The true or false from perform decides whether the key is consumed.
    return perform(key, event);
}

bool KeyboardShortcuts::perform(Key key, const QKeyEvent& event) {
    const auto call = [](const std::function<void()>& fn) {
        // A missing action returns false, so the key reaches the widgets as usual.
        if (!fn) return false;
        fn();
        return true;
    };
    switch (key) {
        case Key::startStop:
            return call(actions_.startStop);
        case Key::history:
            return call(actions_.openHistory);
        case Key::exportRuns:
            return call(actions_.exportRuns);
        case Key::savePicture:
        case Key::copyPicture: {
            // Picture shortcuts act only on the pane under the pointer, not on the last clicked
            // one.
            BocucBase* pane = paneUnderPointer();
            if (!pane) return false;
            if (key == Key::savePicture)
                pane->startSavePicture(BocucBase::PictureFormat::Png);
            else
                pane->copyPicture();
            return true;
        }
        default:
            break;
    }
    // The chart comes from the pane under the pointer, then the last clicked chart pane, then a
    // visible comparison screen.
    chart::ChartModel* chart = chartOf(chartPane());
    if (!chart) chart = comparedChart();
    if (!chart) return false;
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    switch (key) {
        case Key::fitAll:
            chart->zoomFitAll();
            break;
        case Key::followLive:
            chart->toggleFollowLive();
            break;
        case Key::panBack:
            // Shift pans a whole span; plain arrows pan a tenth of one.
            chart->panBySpans(shift ? -1 : -kPanStep);
            break;
        case Key::panForward:
            chart->panBySpans(shift ? 1 : kPanStep);
            break;
        case Key::zoomIn:
            chart->zoomTime(kZoomStep);
            break;
        case Key::zoomOut:
            chart->zoomTime(1 / kZoomStep);
            break;
        default:
            return false;
    }
    return true;
}

bool KeyboardShortcuts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only key presses and mouse presses are inspected; all other events pass untouched.
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for widgets in other windows, such as separate top-level windows, are left alone.
    if (!widget || widget->window() != &window_) return false;
    if (type == QEvent::MouseButtonPress) {
        BocucBase* pane = paneOf(widget);
        // A click inside a chart pane makes it the fallback for later keys. Returning false lets
        // the click reach the widget.
        if (chartOf(pane)) lastChart_ = pane;
        return false;
    }
    // Returning true here consumes the key before the focused widget sees it.
    return handleKey(*static_cast<QKeyEvent*>(event));
}

}  // namespace dolab::ui
