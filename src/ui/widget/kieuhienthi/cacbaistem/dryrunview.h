// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "model/rundata.h"
#include "program/dryrun.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace dolab {
class RunHistory;
}

namespace dolab::ui {

class ModalDialog;

/// The speeds offered for a dry run, in the order of the speed drop-downs: "×1", "×10", "×100",
/// "Nhanh nhất".
QComboBox* dryRunSpeedBox(program::DryRunSpeed selected);
program::DryRunSpeed dryRunSpeedAt(int index);

/// What a dry run is tried on: a run of the history or one read from a CSV file, and the speed.
/// The history's runs are listed newest first; runs read from a file join the list (their row
/// names the file) and the first of them is selected. "Chạy thử" is enabled while a run is
/// selected.
class DryRunChooser : public QWidget {
    Q_OBJECT
public:
    using RunPtr = std::shared_ptr<const RunData>;

    explicit DryRunChooser(const std::vector<RunPtr>& history, QWidget* parent = nullptr);

    QListWidget* runList() const { return list_; }
    QComboBox* speedBox() const { return speed_; }
    QPushButton* csvButton() const { return csv_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* cancelButton() const { return cancel_; }

    /// Adds runs read from the file `fileName`, selecting the first of them.
    void addRuns(const std::vector<RunPtr>& runs, const QString& fileName);
    /// Reads the runs of a CSV file (off the UI thread) and adds them; a file without runs is
    /// said in a red snack bar.
    QCoro::Task<void> readCsv(QString path);
    RunPtr selectedRun() const;
    program::DryRunSpeed speed() const;

    /// Test seam: asked for the CSV file instead of a file dialog.
    void setFileChooser(std::function<QCoro::Task<QString>()> chooser) {
        chooser_ = std::move(chooser);
    }

signals:
    void chosen();
    void cancelled();

private:
    QCoro::Task<void> openCsv();

    std::vector<RunPtr> runs_;  // in list order
    QListWidget* list_;
    QComboBox* speed_;
    QPushButton* csv_;
    QPushButton* start_;
    QPushButton* cancel_;
    std::function<QCoro::Task<QString>()> chooser_;
};

/// Opens the choice of a dry run over the window of `owner`; `onChosen` gets the run and speed
/// when the user presses "Chạy thử". `history` may be null (no history: only CSV files).
ModalDialog* openDryRunChooser(
    QWidget* owner, const RunHistory* history,
    std::function<void(std::shared_ptr<const RunData>, program::DryRunSpeed)> onChosen);

/// A dry run as the editor shows it, above its command list: which run it is tried on, the
/// virtual time, the speed (changeable on the way), STOP (then "Đóng") and the list of what the
/// program did. The panel follows the dry run it is shown; it does not own it.
class DryRunPanel : public QFrame {
    Q_OBJECT
public:
    /// `clock` paces the refresh of the time shown.
    explicit DryRunPanel(Clock& clock, QWidget* parent = nullptr);

    void follow(program::DryRun* run, const QString& title);
    program::DryRun* run() const { return run_; }

    QListWidget* lines() const { return lines_; }
    QPushButton* stopButton() const { return stop_; }
    QComboBox* speedBox() const { return speed_; }
    QLabel* timeLabel() const { return time_; }

signals:
    /// "Đóng" after the dry run has ended.
    void closeRequested();

private:
    void refresh();

    Clock& clock_;
    std::unique_ptr<ClockTimer> ticker_;
    QPointer<program::DryRun> run_;
    QLabel* title_;
    QLabel* time_;
    QComboBox* speed_;
    QPushButton* stop_;
    QListWidget* lines_;
};

}  // namespace dolab::ui
