// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "model/rundata.h"
#include "program/commandmodel.h"
#include "program/dryrun.h"
#include "program/valuemap.h"
#include "util/clock.h"

class QFileDialog;
class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace dolab {
class ChannelRegistry;
class RunHistory;
}  // namespace dolab

namespace dolab::ui {

class CommandListView;
class DryRunPanel;
class ModalDialog;

/// What the editor hands to its lesson for one SET or SET SERVO: the target (port or name), the
/// kind (1 SET, 2 SET SERVO) and the value truncated toward zero.
struct CommandMessage {
    QString target;
    int kind = 1;
    qint64 value = 0;
};
using CommandCallback = std::function<void(const CommandMessage&)>;

/// The block-program editor of the controller lessons. Pupils build a program from command
/// blocks (SET, SET SERVO, IF, WHILE, DELAY, FOR, BREAK), pick expressions with
/// `ExpressionBuilder`s, add and remove variables, look at an outline, save and open the program
/// as a JSON file, and run it against the lesson's sensor readings: every SET or SET SERVO that
/// reaches a port becomes a `CommandMessage` for the lesson.
///
/// The editor owns the program (it starts empty and goes with the editor); the lesson owns the
/// sensor-value map and keeps it current. Blocks are updated in place, keyed by command id, so a
/// field being typed in keeps its focus. Every control stays usable during a run: the run reads
/// the program as it goes. At most one run is in progress; STOP ends it for good, and closing
/// the editor stops it.
///
/// "Chạy thử" tries the program on a recorded run instead of the board (`program::DryRun`): the
/// run's readings replace the lesson's, and what the program would send is listed in a panel
/// above the command list; the lesson receives nothing.
class DieuKhienWidget : public QWidget {
    Q_OBJECT
public:
    /// `channels` gives the connected channels' sensor names; it outlives the editor.
    DieuKhienWidget(std::shared_ptr<program::ValueMap> sensorValues,
                    const ChannelRegistry& channels, CommandCallback onCommand,
                    QWidget* parent = nullptr, Clock& clock = Clock::system());
    ~DieuKhienWidget() override;

    program::CommandList& commands() { return *commands_; }
    const std::shared_ptr<program::ValueMap>& variables() const { return variables_; }
    const std::shared_ptr<program::ValueMap>& sensorValues() const { return sensorValues_; }
    /// The names programs may use: A1, A2, D3 … D8, the connected channels' sensor names and the
    /// keys of the sensor-value map, without duplicates.
    QStringList sensors() const;
    bool isRunning() const { return running_; }
    CommandListView* commandList() const { return list_; }

    /// "+ Var": sets Var<n+1> to 0 (adds it unless it exists).
    void addVariable();
    void removeVariable(const QString& name);
    /// Appends a new command of `kind` ("SET", "SET_SERVO", "IF", "WHILE", "DELAY", "FOR",
    /// "BREAK") with its defaults.
    void addCommand(const QString& kind);
    /// RUN/STOP.
    QCoro::Task<void> run();
    QCoro::Task<void> saveProgram();
    QCoro::Task<void> openProgram();
    /// The outline dialog of the whole program.
    ModalDialog* showTreeView();

    /// Shows a run's message in a red snack bar unless the same message is showing or waiting.
    void showRunMessage(const QString& message);

    /// Where "Chạy thử" finds the stored runs (none: only CSV files). It outlives the editor.
    void setRunHistory(const RunHistory* history) { history_ = history; }
    /// "Chạy thử": the choice of a run and a speed, then the dry run.
    ModalDialog* chooseDryRun();
    /// Tries the program on `run` (a dry run going on is stopped and replaced).
    program::DryRun* startDryRun(std::shared_ptr<const RunData> run, program::DryRunSpeed speed);
    /// Stops the dry run, if any, and hides its panel.
    void closeDryRun();
    program::DryRun* dryRun() const { return dryRun_; }
    DryRunPanel* dryRunPanel() const { return dryRunPanel_; }

signals:
    /// The names offered by the menus and drop-downs changed (variables, sensors, channels).
    void namesChanged();
    void runningChanged(bool running);
    /// A dry run started on `run` (a lesson with a chart shows the run).
    void dryRunStarted(std::shared_ptr<const RunData> run);
    /// The dry run listed a SEND (a lesson with a chart marks it).
    void dryRunSent(const program::DryRunSend& send);
    /// The dry run's panel was closed.
    void dryRunClosed();

private:
    struct RunToken {
        bool stopped = false;
    };

    QWidget* buildVariableBar();
    QWidget* buildButtonRow();
    void refreshVariableBar();
    void updateRunButton();
    void setRunning(bool running);
    QCoro::Task<QString> chooseFile(bool save);
    void showError(const QString& text);

    std::shared_ptr<program::ValueMap> sensorValues_;
    const ChannelRegistry& channels_;
    CommandCallback onCommand_;
    Clock& clock_;
    std::shared_ptr<program::CommandList> commands_;
    std::shared_ptr<program::ValueMap> variables_;
    bool running_ = false;
    std::shared_ptr<RunToken> currentRun_;
    std::unique_ptr<ClockTimer> refreshTimer_;
    quint64 shownVariables_ = 0;  // revision of the variables the bar shows
    quint64 shownKeySet_ = 0;

    QScrollArea* variableBar_;
    QWidget* chips_;
    QHBoxLayout* chipRow_;
    QPushButton* runButton_;
    CommandListView* list_;
    const RunHistory* history_ = nullptr;
    QPointer<program::DryRun> dryRun_;
    DryRunPanel* dryRunPanel_;
};

}  // namespace dolab::ui
