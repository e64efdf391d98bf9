// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace dolab::ui {

/// Short messages at the bottom of the main window, above open dialogs and pop-ups. Messages
/// queue; each is shown for its own time (4 s unless told otherwise). Code anywhere calls
/// `SnackBar::show`. It is a child widget of the window that lets every click through.
class SnackBar : public QWidget {
    Q_OBJECT
public:
    /// A snack bar for `host` (the main window's central widget or a test window).
    explicit SnackBar(QWidget* host);

    static constexpr int kDefaultMs = 4000;
    /// Background of error messages.
    static inline const QColor kErrorRed{0xD3, 0x2F, 0x2F};

    /// Queues `text` on the application's snack bar (the one installed with `install`), or logs it
    /// when none is installed (tests without a main window). An invalid `background` keeps the
    /// usual dark grey (errors pass red).
    static void show(const QString& text, int durationMs = kDefaultMs,
                     const QColor& background = QColor());
    /// Makes `bar` the application's snack bar.
    static void install(SnackBar* bar);
    static SnackBar* instance();
    /// Puts the application's snack bar back above a dialog or pop-up that has just been raised.
    static void keepOnTop();
    /// `widget` (a button along a screen's bottom edge) is never covered: messages show above it.
    static void keepClear(QWidget* widget);

    void enqueue(const QString& text, int durationMs = kDefaultMs,
                 const QColor& background = QColor());
    /// Queues `text` with a button `actionText` beside it; pressing it runs `action` and hides
    /// the message.
    void enqueueWithAction(const QString& text, int durationMs, const QString& actionText,
                           std::function<void()> action);
    /// The action button of the message on screen (hidden when it has none).
    QPushButton* actionButton() const { return actionButton_; }
    /// The message on screen now, empty when none (tests).
    QString currentText() const;
    /// Messages shown so far, in order (tests).
    const QStringList& history() const { return history_; }
    /// Background of the message on screen (tests).
    QString currentBackground() const { return background_; }
    /// Messages waiting for their turn, in order (tests).
    QStringList pending() const {
        QStringList out;
        for (const auto& entry : queue_) out << entry.text;
        return out;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr const char* kKeepClear = "keepClearOfSnackBar";
    void showNext();
    void place();
    void setBackground(const QColor& color);

    QLabel* label_;
    QPushButton* actionButton_;
    std::function<void()> action_;
    QTimer timer_;
    struct Entry {
        QString text;
        int durationMs;
        QColor background;
        QString actionText;
        std::function<void()> action;
    };
    QQueue<Entry> queue_;
    QStringList history_;
    bool showing_ = false;
    QString background_;
};

}  // namespace dolab::ui
