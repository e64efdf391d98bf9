// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "model/samplestream.h"
#include "model/storedrun.h"
#include "ultis/screenid.h"

namespace dolab {
class BleClient;
class KeyValueStore;
class RunControl;
class RunHistory;
class SerialPorts;
}  // namespace dolab

namespace dolab::ui {

class ThanhCongCu;
class KeyboardShortcuts;
class Overlay;
class MaximisedPlacement;
class PlacedWindow;
namespace main {
class FunctionButton;
}

/// The main window and hub of the application: the toolbar, a black bar and the content area
/// that shows one screen chosen by the screen id. It owns the main sample stream and the
/// measurement plumbing, opens the dialogs, and reacts to lost devices and clear requests.
class MainWidget : public QWidget {
    Q_OBJECT
public:
    /// The client, the store, the run history, run control and the serial ports are long-lived
    /// objects made before the window and destroyed after it: the window and its children only
    /// refer to them.
    MainWidget(BleClient& client, KeyValueStore& storage, RunHistory& history,
               RunControl& runControl, SerialPorts& serialPorts, QWidget* parent = nullptr);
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
    /// Ctrl+E: the history's runs to a file, as "Lưu" with nothing selected.
    void exportAllRuns();
    KeyboardShortcuts& shortcuts() { return *shortcuts_; }

    /// Shows stored run `run` in the panes instead of live data: its period, the history view,
    /// the run as the shown one, a reset so that every pane reloads. A running measurement ends
    /// first.
    void viewHistory(std::shared_ptr<const StoredRun> run);

    /// Called after the connection manager has removed a lost device's channels and warned.
    void onDeviceLost();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* getBocucWidget(ScreenId id);
    /// Tells the panes of the content where to learn the run they show.
    void connectPanes();
    void openModal(QWidget* content);
    BleClient& client_;
    KeyValueStore& storage_;
    RunHistory& history_;
    RunControl& runControl_;
    SerialPorts& serialPorts_;
    ScreenId selectedBocuc_ = ScreenId::Home;
    ThanhCongCu* toolbar_;
    QWidget* contentHost_;
    QWidget* content_ = nullptr;
    QPointer<Overlay> layoutOverlay_;
    QPointer<QDialog> openDialog_;
    std::unique_ptr<PlacedWindow> placedWindow_;
    std::unique_ptr<MaximisedPlacement> placement_;
    KeyboardShortcuts* shortcuts_;
};

}  // namespace dolab::ui
