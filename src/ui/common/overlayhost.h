// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>

namespace dolab::ui {

/// An overlay over the whole main window: a translucent layer that covers it with one panel
/// centred on it. A tap outside the panel closes the overlay (and with it the panel). Pop-up
/// buttons keep the QPointer returned by `open` and do nothing while it is still alive, so each
/// button has at most one overlay.
class Overlay : public QWidget {
    Q_OBJECT
public:
    /// Covers the top-level window of `anyWidget` and shows `panel` (re-parented) centred. The
    /// panel keeps its own size (set a fixed or maximum size on it).
    static Overlay* open(QWidget* anyWidget, QWidget* panel);

    QWidget* panel() const { return panel_; }
    void close();

signals:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Overlay(QWidget* window, QWidget* panel);
    void layoutPanel();

    QWidget* panel_;
};

}  // namespace dolab::ui
