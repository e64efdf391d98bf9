// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "model/samplestream.h"
#include "model/storedrun.h"
#include "ultis/screenid.h"
#include "widget/manhinhchinh/manhinhsosanh.h"

namespace dolab {
class BleClient;
class Clock;
class ConnectionManager;
class KeyValueStore;
struct AppState;
class RunControl;
class RunHistory;
class SerialPorts;
}  // namespace dolab

namespace dolab::ui {

class ThanhCongCu;
struct PaneContext;
class KeyboardShortcuts;
class LinkMeterPanel;
class Overlay;
class MaximisedPlacement;
class PlacedWindow;
class RunKeeper;
namespace main {
class FunctionButton;
}

/// The main window and hub of the application: the toolbar, a black bar and the content area
/// that shows one screen chosen by the screen id. It owns the main sample stream and the
/// measurement plumbing, opens the dialogs, and rebuilds when run control or the connections ask.
class MainWidget : public QWidget {
    Q_OBJECT
public:
    /// The client, the store, the run history, run control, the serial ports, the shared state
    /// and the connection manager are long-lived objects made before the window and destroyed
    /// after it: the window and its children only refer to them.
    MainWidget(BleClient& client, KeyValueStore& storage, RunHistory& history,
               RunControl& runControl, SerialPorts& serialPorts, AppState& state,
               ConnectionManager& connections, QWidget* parent = nullptr);
    ~MainWidget() override;

    ScreenId selectedBocuc() const { return selectedBocuc_; }
    /// Shows screen `id`; the content widget is replaced only when the id changes.
    void HandleBocucSelected(ScreenId id);
    QWidget* content() const { return content_; }
    ThanhCongCu* toolbar() const { return toolbar_; }
    SampleStream* stream();
    RunControl& runControl() { return runControl_; }
    BleClient& client() { return client_; }
    KeyValueStore& storage() { return storage_; }
    RunHistory& history() { return history_; }
    AppState& state() { return state_; }

    /// Maximise, then fix the size so that the user cannot resize the window, and keep it at the
    /// screen's top left (see `MaximisedPlacement`).
    void showMaximizedFixed();

    // Toolbar actions.
    void bluetoothButton();
    void CongcuButton();
    void layoutButton();
    void thumucButton();
    void configButton();
    void historyButton();
    /// Shows the link panel ("Đường truyền") at the top right of the content, over it, until its
    /// own cross closes it; the connection page's button asks for it.
    void showLinkMeter();
    /// The link panel once it has been shown, else null.
    LinkMeterPanel* linkMeterPanel() const;
    /// Ctrl+E: the history's runs to a file, as "Lưu" with nothing selected.
    void exportAllRuns();
    KeyboardShortcuts& shortcuts() { return *shortcuts_; }

    /// Shows stored run `run` in the panes instead of live data (with its own period), and a
    /// reset so that every pane reloads. A running measurement ends first.
    void viewHistory(std::shared_ptr<const StoredRun> run);
    /// Compares two to four stored runs in one chart in place of the content (which stays as
    /// it was, hidden); a running measurement ends first.
    void compareRuns(std::vector<std::shared_ptr<const StoredRun>> runs);
    /// Back from the comparison to the content as it was.
    void leaveComparison();
    /// The comparison on show, or null.
    ManhinhSoSanh* comparison() const { return comparison_; }

    /// Once the window's first frame is painted, asks whether the `count` runs an earlier start
    /// left (set aside by the history) come back.
    void offerLeftRunsAfterFirstFrame(int count);
    /// Asks now whether the `count` runs an earlier start left come back.
    void offerLeftRuns(int count);
    /// Runs `work` once the window's first frame has been painted (on the next pass of the
    /// event loop when it already has been), in the order given: start-up work the first frame
    /// does not need waits until the window is on screen.
    void afterFirstFrame(std::function<void()> work);
    /// What keeps runs from being lost: the start-up question, the archive's undo, the close.
    RunKeeper& keeper() { return *keeper_; }
    /// Test seam: the clock of the saving notice and of the archive's undo.
    void setClockForTest(Clock& clock);

protected:
    bool event(QEvent* event) override;
    void runAfterFirstFrame();
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* getBocucWidget(ScreenId id);
    /// What the panes of a screen need: the shared state and the analysis button's stop.
    PaneContext paneContext();
    /// Tells the panes of the content where to learn the run they show.
    void connectPanes();
    void openModal(QWidget* content);
    void placeLinkMeter();
    BleClient& client_;
    KeyValueStore& storage_;
    RunHistory& history_;
    RunControl& runControl_;
    SerialPorts& serialPorts_;
    AppState& state_;
    ConnectionManager& connections_;
    ScreenId selectedBocuc_ = ScreenId::Home;
    ThanhCongCu* toolbar_;
    QWidget* contentHost_;
    QWidget* content_ = nullptr;
    QPointer<ManhinhSoSanh> comparison_;
    QPointer<Overlay> layoutOverlay_;
    QPointer<QDialog> openDialog_;
    QPointer<LinkMeterPanel> linkPanel_;
    std::unique_ptr<PlacedWindow> placedWindow_;
    std::unique_ptr<MaximisedPlacement> placement_;
    KeyboardShortcuts* shortcuts_;
    RunKeeper* keeper_;
    bool painted_ = false;
    std::vector<std::function<void()>> afterFirstFrame_;
};

}  // namespace dolab::ui
