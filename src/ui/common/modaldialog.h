// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QPointer>

namespace dolab::ui {

/// A modal dialog over the main window: a translucent barrier covering the window, the content
/// on a white panel with rounded corners and a shadow, centred. A tap on the barrier closes it
/// (rejected) unless `setBarrierDismissible(false)`. Open it with `open()`; a coroutine awaits
/// `finished`.
///
/// The dialog and its barrier are a child widget of the window, drawn over the live content, so
/// whatever lies beneath keeps repainting while the dialog is open and no compositing desktop is
/// needed. As a child widget it gets no modality from Qt: the barrier takes every mouse event,
/// keyboard focus and Tab stay inside the topmost open dialog, and Escape closes it. Push
/// buttons inside are never auto-default, so Enter in a text field presses nothing unless the
/// screen gives Enter an action itself.
class ModalDialog : public QDialog {
    Q_OBJECT
public:
    /// Takes ownership of `content`. The dialog covers the window of `owner` (the main window
    /// when `owner` is null) and is deleted with `owner` when that is a widget inside the window.
    /// Without any window to cover it is a frameless window of its own. `radius` and
    /// `elevation` in logical pixels.
    ModalDialog(QWidget* content, QWidget* owner = nullptr, int radius = 16, int elevation = 10);
    ~ModalDialog() override;

    /// Shows the dialog without blocking (hides `QDialog::open`, which would make a window of
    /// it on some platforms); `finished` reports the result.
    void open();

    QWidget* content() const { return content_; }
    void setBarrierDismissible(bool on) { dismissible_ = on; }
    /// The panel around the content (rounded, white).
    QWidget* panel() const { return panel_; }

    /// The dialog that `widget` is shown in, or null.
    static ModalDialog* of(const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void coverHost();
    void takeFocus();
    /// Hands the focus, when it is inside this dialog, back to where it was before or to the
    /// dialog below.
    void releaseFocus();
    /// Keeps `widget` and everything later added under it free of auto-default push buttons.
    void watch(QObject* object);
    /// Whether focus on `widget` is allowed while this dialog is open: it is inside this dialog
    /// or inside something stacked above it (a dialog or pop-up opened later).
    bool mayHoldFocus(const QWidget* widget) const;
    void onFocusChanged(QWidget* now);

    QWidget* content_;
    QWidget* panel_;
    bool dismissible_ = true;
    QPointer<QWidget> focusBefore_;
    QMetaObject::Connection focusWatch_;
};

}  // namespace dolab::ui
