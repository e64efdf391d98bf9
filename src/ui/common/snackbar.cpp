// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/snackbar.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>

#include "util/log.h"

namespace dolab::ui {
namespace {
// Only one bar is installed at a time. It is held by a QPointer, so after it is destroyed show()
// falls back to logging the text.
QPointer<SnackBar> installed;
}

SnackBar::SnackBar(QWidget* host)
    : QWidget(host), label_(new QLabel(this)), actionButton_(new QPushButton(this)) {
    setAttribute(Qt::WA_StyledBackground);
    // Mouse events pass through the bar until a message with an action arrives (see showNext).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("SnackBar"));
    setBackground(QColor());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    layout->addWidget(actionButton_);
    label_->setWordWrap(true);
    actionButton_->setObjectName(QStringLiteral("SnackBarAction"));
    actionButton_->setFlat(true);
    actionButton_->setCursor(Qt::PointingHandCursor);
    actionButton_->setAutoDefault(false);
    actionButton_->hide();
    // The action is moved out and cleared, and the bar is hidden, before the action runs. An
    // action that queues a new message therefore finds the bar idle, and the queue moves on
    // afterwards.
    connect(actionButton_, &QPushButton::clicked, this, [this] {
        const std::function<void()> action = std::move(action_);
        action_ = nullptr;
        actionButton_->hide();
        timer_.stop();
        showing_ = false;
        hide();
        if (action) action();
        showNext();
    });
    timer_.setSingleShot(true);
    // When the message's time is up, any pending action is discarded unrun and the next queued
    // message is shown.
    connect(&timer_, &QTimer::timeout, this, [this] {
        action_ = nullptr;
        showing_ = false;
        hide();
        showNext();
    });
    host->installEventFilter(this);
    hide();
}

void SnackBar::install(SnackBar* bar) { installed = bar; }
SnackBar* SnackBar::instance() { return installed; }

void SnackBar::keepOnTop() {
    if (installed) installed->raise();
}

void SnackBar::show(const QString& text, int durationMs, const QColor& background) {
    // Without an installed bar the message goes only to the log.
    if (installed) {
        installed->enqueue(text, durationMs, background);
    } else {
        logLine(text);
    }
}

void SnackBar::enqueue(const QString& text, int durationMs, const QColor& background) {
    queue_.enqueue({text, durationMs, background, QString(), nullptr});
    // Messages are shown one at a time; while one is showing, new ones wait their turn in the
    // queue.
    if (!showing_) showNext();
}

void SnackBar::enqueueWithAction(const QString& text, int durationMs, const QString& actionText,
                                 std::function<void()> action) {
    queue_.enqueue({text, durationMs, QColor(), actionText, std::move(action)});
    if (!showing_) showNext();
}

// Empty while no message is showing, even though the label keeps the last text.
QString SnackBar::currentText() const { return showing_ ? label_->text() : QString(); }

void SnackBar::showNext() {
    // With an empty queue the bar stays hidden and `showing_` stays false, so the next enqueue
    // shows at once.
    if (queue_.isEmpty()) return;
    const Entry entry = queue_.dequeue();
    // `history_` records every message actually shown, in order.
    history_ << entry.text;
    label_->setText(entry.text);
    setBackground(entry.background);
    // Only a message with an action takes the mouse; others let clicks through to the window.
    action_ = entry.action;
    actionButton_->setText(entry.actionText);
    actionButton_->setVisible(bool(entry.action));
    setAttribute(Qt::WA_TransparentForMouseEvents, !entry.action);
    showing_ = true;
    place();
    QWidget::show();
    raise();
    timer_.start(entry.durationMs);
}

void SnackBar::setBackground(const QColor& color) {
    // An invalid colour means the default dark grey. The last applied name is kept so the style
    // sheet is re-applied only when the colour changes.
    const QString name = color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("#323232");
    if (name == background_) return;
    background_ = name;
    setStyleSheet(QStringLiteral("#SnackBar { background: %1; border-radius: 4px; }"
                                 "QLabel { color: white; font-size: 15px; padding: 12px 16px; }"
                                 "QPushButton { color: #FFC107; font-size: 15px; font-weight: bold;"
                                 " border: none; padding: 12px 16px; }")
                      .arg(name));
}

void SnackBar::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    // Half the host's width, but at least 360 and at most 32 less than the host. A 1000-pixel host
    // gives min(968, 500) = 500; a 300-pixel host gives min(268, 360) = 268.
    const int w = qMin(host->width() - 32, qMax(360, host->width() / 2));
    // When the action button shows, the label gives up the button's preferred width so that the
    // bar stays about `w` wide.
    label_->setFixedWidth(actionButton_->isVisible() ? w - actionButton_->sizeHint().width() : w);
    adjustSize();
    // Above any visible control that asked to stay clear (the buttons along a screen's bottom
    // edge), so that the message never hides what the user may press next.
    QList<QRect> clear;
    for (QWidget* w : host->findChildren<QWidget*>()) {
        if (w->property(kKeepClear).toBool() && w->isVisible())
            clear << QRect(w->mapTo(host, QPoint(0, 0)), w->size()).adjusted(0, -8, 0, 8);
    }
    QRect bar((host->width() - width()) / 2, host->height() - height() - 24, width(), height());
    // Repeats, because moving above one area can land the bar on another. It stops when nothing
    // overlaps or the bar reaches the top.
    for (bool moved = true; moved && bar.top() > 0;) {
        moved = false;
        for (const QRect& r : std::as_const(clear)) {
            if (!bar.intersects(r)) continue;
            bar.moveBottom(r.top() - 1);
            moved = true;
        }
    }
    // Clamped so the bar never goes above the host's top edge, even if it then overlaps a
    // kept-clear area.
    move(bar.left(), std::max(0, bar.top()));
}

// Only marks the widget; place() reads the mark each time it positions a message.
void SnackBar::keepClear(QWidget* widget) { widget->setProperty(kKeepClear, true); }

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    // Repositions on a host resize only while a message is showing; a hidden bar is placed when
    // its next message comes.
    if (watched == parentWidget() && event->type() == QEvent::Resize && showing_) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace dolab::ui
