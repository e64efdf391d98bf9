// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace dolab {
class Clock;
class ClockTimer;
class ConnectionManager;
class RunControl;
class RunHistory;
}  // namespace dolab

namespace dolab::ui {

/// Sees to it that the window never loses a run without a word. At start-up it asks whether the
/// runs an earlier start left come back; a sensor that connects is named in a snack bar, which
/// also says when the connection moved the history into the archive and then offers to undo that
/// for a while; and when the window closes (or the session ends) it ends a run in progress as
/// Stop does and keeps the window until the history is on disk, saying so after a moment and
/// offering to retry when the history cannot be written.
class RunKeeper : public QObject {
    Q_OBJECT
public:
    /// How long a connection's archiving can be undone.
    static constexpr int kUndoMs = 10'000;
    /// How long a close waits before it says that it is saving.
    static constexpr int kNoticeMs = 300;

    RunKeeper(QWidget& window, RunHistory& history, RunControl& runControl,
              ConnectionManager& connections, Clock& clock);
    ~RunKeeper() override;

    void setClock(Clock& clock) { clock_ = &clock; }

    /// Asks whether the `count` runs an earlier start left (already set aside by the history)
    /// come back: "Khôi phục" puts them back, "Bỏ qua" or a tap outside archives them.
    void offerLeftRuns(int count);

    /// Whether the window may close now. Otherwise saving begins (unless it is under way) and the
    /// window is closed again once the history is on disk.
    bool mayClose();
    bool isSaving() const { return saving_; }
    /// The "Đang lưu…" notice (null until shown).
    QLabel* savingNotice() const { return savingNotice_; }

    /// The session ends (logging off, shutting down): a run in progress ends as Stop does and
    /// this blocks until the history is on disk.
    void saveBeforeSessionEnds();

private:
    QCoro::Task<void> askAboutLeftRuns(int count);
    QCoro::Task<void> saveThenClose();
    void onSensorConnected(const QString& name, int archived);
    void showSavingNotice();

    QWidget& window_;
    RunHistory& history_;
    RunControl& runControl_;
    Clock* clock_;
    bool saving_ = false;
    bool closeAllowed_ = false;
    QString lastFailure_;
    QPointer<QLabel> savingNotice_;
    std::unique_ptr<ClockTimer> undoTimer_;
};

}  // namespace dolab::ui
