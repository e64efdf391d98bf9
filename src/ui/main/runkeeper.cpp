// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/runkeeper.h"

#include <qcorosignal.h>

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QSessionManager>
#include <algorithm>

#include "acquisition/runcontrol.h"
#include "common/messagedialog.h"
#include "common/modaldialog.h"
#include "common/snackbar.h"
#include "manager/connection_manager.h"
#include "store/runhistory.h"
#include "util/clock.h"
#include "util/log.h"

namespace dolab::ui {

// The keeper is a child of the window and is deleted with it. The clock is held by pointer so that
// setClock can replace it after construction.
RunKeeper::RunKeeper(QWidget& window, RunHistory& history, RunControl& runControl,
                     ConnectionManager& connections, Clock& clock)
    : QObject(&window),
      window_(window),
      history_(history),
      runControl_(runControl),
      clock_(&clock) {
    // Only the sensor's name and the count of runs the connection archived are used; the signal's
    // first string is dropped.
    connect(&connections, &ConnectionManager::sensorConnected, this,
            [this](const QString&, const QString& name, int archived) {
                onSensorConnected(name, archived);
            });
    // Only the latest failure's reason is kept; it is shown in the question that saveThenClose
    // asks when writing fails.
    connect(&history_, &RunHistory::writeFailed, this,
            [this](const QString& reason) { lastFailure_ = reason; });
    // Only a GUI application has a session manager to hear from. Under a plain core application no
    // session hook is made.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { saveBeforeSessionEnds(); });
}

RunKeeper::~RunKeeper() = default;

void RunKeeper::offerLeftRuns(int count) {
    // A count of zero or less asks nothing.
    if (count <= 0) return;
    // The coroutine shows the dialog and suspends at its first co_await, so this returns before
    // the user answers.
    auto task = askAboutLeftRuns(count);
}

QCoro::Task<void> RunKeeper::askAboutLeftRuns(int count) {
    // The keeper may be deleted while the dialog waits. `self` turns null in that case, and
    // nothing after the wait touches a member until it has been checked.
    QPointer<RunKeeper> self(this);
    ModalDialog* dialog =
        showChoiceDialog(QStringLiteral("Khôi phục %1 lần đo từ lần mở trước?").arg(count),
                         QStringLiteral("Bỏ qua"), QStringLiteral("Khôi phục"), true, &window_);
    dialog->setObjectName(QStringLiteral("LeftRunsQuestion"));
    const QPointer<ModalDialog> asked(dialog);
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (asked) asked->deleteLater();
    if (!self) co_return;
    // Only an accepted dialog ("Khôi phục") restores the runs. Any other result, such as "Bỏ qua"
    // or a tap outside, archives them.
    if (result == QDialog::Accepted) {
        history_.restoreSetAside();
        // Runs made from now on are numbered after the ones put back.
        int last = 0;
        // The largest `time` over all runs, restored ones included. For example, runs with times
        // 3, 7 and 5 give 7, so new runs are numbered after 7. An empty history leaves 0.
        for (const auto& run : history_.runs()) last = std::max(last, run->time);
        runControl_.continueNumberingAfter(last);
    } else {
        history_.archiveSetAside();
    }
    // Schedules a repaint so that the restored or archived runs show.
    window_.update();
}

void RunKeeper::onSensorConnected(const QString& name, int archived) {
    const QString connected = QStringLiteral("Đã kết nối ") + name;
    // Nothing was archived, so only the plain connection note is shown and no undo timer starts.
    if (archived <= 0) {
        SnackBar::show(connected);
        return;
    }
    // After kUndoMs (10 000 ms) the archived runs are forgotten for good and the timer drops
    // itself. Assigning here replaces any timer left from an earlier connection.
    undoTimer_ = clock_->start(kUndoMs, false, [this] {
        history_.forgetArchived();
        undoTimer_.reset();
    });
    // One message for both: the connection, and the runs it put away with their undo.
    const QString text = connected + QStringLiteral(" · Đã cất %1 lần đo").arg(archived);
    SnackBar* bar = SnackBar::instance();
    // Without a snack bar the message goes only to the log and no undo is offered. The timer above
    // still forgets the archive.
    if (!bar) {
        logLine(text);
        return;
    }
    QPointer<RunKeeper> self(this);
    // The action holds a QPointer, so a tap after the keeper is gone does nothing. canUndoArchive
    // turns down a tap that comes after the timer has already forgotten the runs. Resetting the
    // timer keeps it from forgetting runs that were just put back.
    bar->enqueueWithAction(text, kUndoMs, QStringLiteral("Hoàn tác"), [self] {
        if (!self || !self->history_.canUndoArchive()) return;
        self->history_.undoArchive();
        self->undoTimer_.reset();
        self->window_.update();
    });
}

bool RunKeeper::mayClose() {
    // Set by saveThenClose just before it closes the window again, so that this second close goes
    // through.
    if (closeAllowed_) return true;
    if (saving_) return false;  // a second close while saving does nothing
    // There is nothing to wait for: no run, no device calls in flight, the history idle and no
    // failed write.
    if (!runControl_.isRunning() && runControl_.pendingDeviceCalls() == 0 && history_.isIdle() &&
        !history_.hasFailed())
        return true;
    // The close is refused for now. saving_ stays true until saveThenClose ends, and that
    // coroutine closes the window itself.
    saving_ = true;
    auto task = saveThenClose();
    return false;
}

void RunKeeper::showSavingNotice() {
    if (!savingNotice_) {
        // Built once, as a child of the window. Later calls only re-centre and show it.
        savingNotice_ = new QLabel(QStringLiteral("Đang lưu…"), &window_);
        savingNotice_->setObjectName(QStringLiteral("SavingNotice"));
        savingNotice_->setAlignment(Qt::AlignCenter);
        savingNotice_->setStyleSheet(QStringLiteral(
            "#SavingNotice { background: rgba(0, 0, 0, 170); color: white; font-size: 22px;"
            " border-radius: 8px; padding: 18px 32px; }"));
    }
    savingNotice_->adjustSize();
    // Centred anew on each call because the window may have changed size. For example, a 1920 px
    // wide window and a 300 px notice give x = 810.
    savingNotice_->move((window_.width() - savingNotice_->width()) / 2,
                        (window_.height() - savingNotice_->height()) / 2);
    savingNotice_->show();
    savingNotice_->raise();
}

QCoro::Task<void> RunKeeper::saveThenClose() {
    QPointer<RunKeeper> self(this);
    // A run in progress ends as Stop does: it is kept, and its devices get their stop frames.
    if (runControl_.isRunning()) runControl_.pressStart();
    // The notice appears only when saving takes longer than kNoticeMs (300 ms). The timer object
    // lives in this coroutine's frame.
    const std::unique_ptr<ClockTimer> notice = clock_->start(kNoticeMs, false, [self] {
        if (self) self->showSavingNotice();
    });
    // Each pass waits for device calls, then for the history. It leaves the loop when the history
    // was written or the user quits without saving; otherwise it asks and retries.
    for (;;) {
        // The devices' calls end within the client's own bounds; nothing else limits the wait.
        while (self && self->runControl_.pendingDeviceCalls() > 0)
            co_await Clock::system().sleepFor(20);
        if (!self) co_return;
        co_await self->history_.whenIdle();
        if (!self) co_return;
        // No failure means the history is on disk and the window may close.
        if (!history_.hasFailed()) break;
        ModalDialog* dialog = showChoiceDialog(
            QStringLiteral("Không lưu được lịch sử: ") + lastFailure_,
            QStringLiteral("Thoát không lưu"), QStringLiteral("Thử lại"), false, &window_);
        dialog->setObjectName(QStringLiteral("SaveFailedQuestion"));
        // Escape must not throw the runs away: only the button quits without saving.
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() != QStringLiteral("Thoát không lưu")) continue;
            // Dropping the button's own connections leaves its click with only one effect:
            // finishing the dialog with code 2, which no other way of closing it produces.
            b->disconnect();
            connect(b, &QPushButton::clicked, dialog, [dialog] { dialog->done(2); });
        }
        const QPointer<ModalDialog> asked(dialog);
        const int result = co_await qCoro(dialog, &QDialog::finished);
        if (asked) asked->deleteLater();
        if (!self) co_return;
        // Only code 2, the rewired button, quits without saving. Every other result, "Thử lại" or
        // Escape included, retries.
        if (result == 2) {
            logLine(QStringLiteral("Thoát không lưu lịch sử"));
            break;
        }
        // The loop then waits for the history to become idle again before checking for a new
        // failure.
        history_.retry();
    }
    if (savingNotice_) savingNotice_->hide();
    // Set before close() so that mayClose answers true for the close that follows.
    closeAllowed_ = true;
    saving_ = false;
    window_.close();
}

void RunKeeper::saveBeforeSessionEnds() {
    // The session may end as soon as this handler returns, so it waits in place instead of
    // suspending as the window's close does.
    if (runControl_.isRunning()) runControl_.pressStart();
    history_.waitForIdle(-1);
}

}  // namespace dolab::ui
