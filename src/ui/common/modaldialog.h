#pragma once

#include <QDialog>
#include <QPixmap>

namespace dolab::ui {

/// A modal dialog over the main window: a translucent barrier covering the window, the content
/// on a white panel with rounded corners and a shadow, centred (or filling the window less
/// `margin` when `fill` is set). A tap on the barrier closes it (rejected) unless
/// `setBarrierDismissible(false)`. Open it with `open()`; a coroutine awaits `finished`.
class ModalDialog : public QDialog {
    Q_OBJECT
public:
    /// Takes ownership of `content`. `radius` and `elevation` in logical pixels.
    ModalDialog(QWidget* content, QWidget* parent = nullptr, int radius = 16, int elevation = 10);

    QWidget* content() const { return content_; }
    void setBarrierDismissible(bool on) { dismissible_ = on; }
    /// The panel around the content (rounded, white).
    QWidget* panel() const { return panel_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* content_;
    QWidget* panel_;
    bool dismissible_ = true;
    QPixmap backdrop_;
};

}  // namespace dolab::ui
