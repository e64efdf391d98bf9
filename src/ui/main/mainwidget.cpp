// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/mainwidget.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "acquisition/runcontrol.h"
#include "ble/bleclient.h"
#include "chart/comparison.h"
#include "common/modaldialog.h"
#include "common/overlayhost.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "lesson/lessonframes.h"
#include "main/functionbutton.h"
#include "main/keyboardshortcuts.h"
#include "main/linkmeterpanel.h"
#include "main/maximisedplacement.h"
#include "main/runkeeper.h"
#include "main/startmainwidget.h"
#include "main/thanhcongcu.h"
#include "manager/connection_manager.h"
#include "manager/disconnecteddialog.h"
#include "serialports.h"
#include "state/appstate.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "ultis/listcambien.h"
#include "util/clock.h"
#include "util/log.h"
#include "widget/dialog/bluetooth_dialog.h"
#include "widget/dialog/calibration_dialog.h"
#include "widget/dialog/config_diaglog.h"
#include "widget/dialog/connection_dialog.h"
#include "widget/dialog/history_diaglog.h"
#include "widget/dialog/thumuc_dialog.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/cacbaistem/dieukhienrobot.h"
#include "widget/kieuhienthi/cacbaistem/lenmensuachua.h"
#include "widget/kieuhienthi/cacbaistem/nhakinhthongminh.h"
#include "widget/kieuhienthi/cacbaistem/stemlosaynongsan.h"
#include "widget/kieuhienthi/cacbaistem/stemtenluanuoc.h"
#include "widget/kieuhienthi/cacbaistem/stemthuycanh.h"
#include "widget/manhinhchinh/bocuc.h"
#include "widget/manhinhchinh/manhinhdoctheodiem.h"
#include "widget/manhinhchinh/manhinhdongxoaychieu.h"
#include "widget/manhinhchinh/manhinhhome.h"
#include "widget/manhinhchinh/manhinhsosanh.h"
#include "widget/popup/popupbocuc.h"

namespace dolab::ui {
namespace {

// Fire-and-forget disconnect at shutdown: failures are not reported.
QCoro::Task<void> disconnectQuietly(BleClient* client, QString deviceId) {
    try {
        co_await client->disconnectDevice(deviceId);
    } catch (...) {
    }
}

// Ctrl+E's export: the flow reports in snack bars; anything else is logged.
QCoro::Task<void> exportRunsQuietly(std::vector<std::shared_ptr<const StoredRun>> runs) {
    try {
        co_await HistoryDialogContent::exportRuns(std::move(runs),
                                                  HistoryDialogContent::defaultDocumentsFolder());
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error exporting runs: ") + QString::fromUtf8(e.what()));
    }
}

// The title of the lesson shown as screen `id`.
QString lessonTitle(ScreenId id) { return lession().value(toInt(id) - 10); }

QWidget* emptyScreen() {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("EmptyScreen"));
    return w;
}

// The main window as the placement keeper sees it.
class WidgetWindow : public PlacedWindow {
public:
    explicit WidgetWindow(QWidget& w) : w_(w) {}
    QRect availableGeometry() const override {
        const QScreen* s = w_.screen();
        return s ? s->availableGeometry() : QRect();
    }
    QRect frameGeometry() const override { return w_.frameGeometry(); }
    QSize size() const override { return w_.size(); }
    bool isVisible() const override { return w_.isVisible(); }
    void fixSize(QSize size) override { w_.setFixedSize(size); }
    void moveFrameTo(QPoint topLeft) override { w_.move(topLeft); }

private:
    QWidget& w_;
};

}  // namespace

MainWidget::MainWidget(BleClient& client, KeyValueStore& storage, RunHistory& history,
                       RunControl& runControl, SerialPorts& serialPorts, AppState& state,
                       ConnectionManager& connections, QWidget* parent)
    : QWidget(parent),
      client_(client),
      storage_(storage),
      history_(history),
      runControl_(runControl),
      serialPorts_(serialPorts),
      state_(state),
      connections_(connections),
      placedWindow_(std::make_unique<WidgetWindow>(*this)),
      placement_(std::make_unique<MaximisedPlacement>(*placedWindow_)) {
    setWindowTitle(QStringLiteral("DoLab"));
    setMainWindow(this);
    SnackBar::install(new SnackBar(this));

    auto* start = new StartMainWidget(runControl_);
    toolbar_ = new ThanhCongCu(*this, start, client_.isSimulated(), this);
    auto* bar = new QWidget(this);
    bar->setAutoFillBackground(true);
    bar->setPalette(QPalette(Qt::black));
    bar->setStyleSheet(QStringLiteral("background: black;"));
    contentHost_ = new QWidget(this);
    contentHost_->setObjectName(QStringLiteral("ContentArea"));
    contentHost_->setAttribute(Qt::WA_StyledBackground);
    contentHost_->setStyleSheet(QStringLiteral("#ContentArea { background: white; }"));
    auto* hostLayout = new QVBoxLayout(contentHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar_, 12);
    column->addWidget(bar, 1);
    column->addWidget(contentHost_, 87);

    content_ = getBocucWidget(selectedBocuc_);
    hostLayout->addWidget(content_);
    connectPanes();

    auto* startButton = static_cast<main::FunctionButton*>(toolbar_->startButton());
    shortcuts_ = new KeyboardShortcuts(*this,
                                       {[startButton] { startButton->click(); },
                                        [this] { historyButton(); }, [this] { exportAllRuns(); }},
                                       this);
    if (main::FunctionButton* history = toolbar_->button(QStringLiteral("Lịch sử")))
        history->setToolTip(QStringLiteral("Lịch sử (Ctrl+H)"));

    connect(&runControl_, &RunControl::rebuildRequested, this, [this] { update(); });
    // A run that starts, or a sensor that connects, brings the panes back from a comparison.
    connect(&runControl_, &RunControl::runningChanged, this, [this](bool running) {
        if (running) leaveComparison();
    });
    connect(&connections_, &ConnectionManager::sensorConnected, this,
            [this] { leaveComparison(); });
    // A history file that could not be written is said on screen as well as on the console; the
    // runs stay in memory and the next change writes them all.
    connect(&history_, &RunHistory::writeFailed, this, [](const QString& reason) {
        SnackBar::show(QStringLiteral("Không lưu được lịch sử: ") + reason, SnackBar::kDefaultMs,
                       SnackBar::kErrorRed);
    });

    keeper_ = new RunKeeper(*this, history_, runControl_, connections_, Clock::system());

    // A lost device: the manager has taken its channels, warned and ended the run.
    connections_.setWarning(&showDisconnectedDialog);
    connect(&connections_, &ConnectionManager::deviceLost, this, [this] { update(); });
}

MainWidget::~MainWidget() {
    // Closing the application disconnects every connected device (a combined device is asked
    // once per channel, as the channel list holds it); nothing waits for the answers. A
    // disconnection may be reported at once and an open page then removes the device's channels,
    // so the walk is over a copy of the list.
    const QList<SodoCambien> channels = state_.channels.channels();
    for (const SodoCambien& c : channels) disconnectQuietly(&client_, c.bluetoothDevice.deviceId);
}

SampleStream* MainWidget::stream() { return runControl_.stream(); }

void MainWidget::setClockForTest(Clock& clock) { keeper_->setClock(clock); }

void MainWidget::offerLeftRunsAfterFirstFrame(int count) {
    // The question comes once the window is on screen, after its first frame.
    afterFirstFrame([this, count] { offerLeftRuns(count); });
}

void MainWidget::offerLeftRuns(int count) { keeper_->offerLeftRuns(count); }

void MainWidget::afterFirstFrame(std::function<void()> work) {
    afterFirstFrame_.push_back(std::move(work));
    if (painted_ && afterFirstFrame_.size() == 1) runAfterFirstFrame();
}

void MainWidget::runAfterFirstFrame() {
    QTimer::singleShot(0, this, [this] {
        // Work may add work: it runs on the next pass.
        const std::vector<std::function<void()>> due = std::exchange(afterFirstFrame_, {});
        for (const auto& work : due) work();
    });
}

bool MainWidget::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        if (!afterFirstFrame_.empty()) runAfterFirstFrame();
    }
    return QWidget::event(event);
}

// Closing never loses a run: a run in progress ends and is kept, and the window waits until the
// history is on disk.
void MainWidget::closeEvent(QCloseEvent* event) {
    if (keeper_->mayClose())
        event->accept();
    else
        event->ignore();
}

PaneContext MainWidget::paneContext() {
    RunControl* runControl = &runControl_;
    return PaneContext{state_, [runControl] { runControl->stop(StopReason::Analysis); }, &history_};
}

QWidget* MainWidget::getBocucWidget(ScreenId id) {
    switch (id) {
        case ScreenId::Home:
            return new ManhinhHome([this](ScreenId screen) { HandleBocucSelected(screen); });
        case ScreenId::Layout1:
            return new Bocuc1Manhinh(*stream(), paneContext());
        case ScreenId::Layout2Horizontal:
            return new Bocuc2Manhinhngang(*stream(), paneContext());
        case ScreenId::Layout2Vertical:
            return new Bocuc2Manhinhdoc(*stream(), paneContext());
        case ScreenId::Layout3:
            return new Bocuc3Manhinh(*stream(), paneContext());
        case ScreenId::Greenhouse:
            return new StemNhaKinh(*stream(), paneContext(), lessonTitle(id), client_);
        case ScreenId::ProduceDryer: {
            RunControl* runControl = &runControl_;
            // The ports name the board's channels: its start frame and its frames' decoding.
            const auto onPorts = [runControl](const QStringList& ports) {
                runControl->setSelectedPorts(ports);
                logLine(QStringLiteral("Cổng đã chọn: ") + lesson::textListText(ports));
            };
            return new StemLoSayNongSan(*stream(), paneContext(), onPorts, lessonTitle(id),
                                        client_);
        }
        case ScreenId::Yogurt:
            return new StemSuaChua(*stream(), paneContext(), lessonTitle(id), client_);
        case ScreenId::Hydroponics:
            return new StemThuyCanhScreen(lessonTitle(id), client_, state_.channels);
        case ScreenId::WaterRocket:
            return new StemTenluaNuocScreen(*stream(), paneContext(), lessonTitle(id), client_);
        case ScreenId::RobotCar:
            return new StemDieuKhienRobot(*stream(), paneContext(), lessonTitle(id), client_);
        case ScreenId::PointReading:
            return new ManhinhDocTheoDiem(*stream(), state_, Clock::system());
        case ScreenId::Oscilloscope: {
            auto* scope = new Manhinhdongxoaychieu(*stream(), state_, Clock::system());
            scope->setRunning(runControl_.isRunning());
            connect(&runControl_, &RunControl::runningChanged, scope,
                    &Manhinhdongxoaychieu::setRunning);
            return scope;
        }
        case ScreenId::Placeholder:
            return new ManhinhSongam;
        default:
            return emptyScreen();
    }
}

void MainWidget::HandleBocucSelected(ScreenId id) {
    leaveComparison();
    if (id == selectedBocuc_) {
        update();
        return;
    }
    selectedBocuc_ = id;
    runControl_.setScreenId(id);
    QWidget* next = getBocucWidget(id);
    // The layout hands back the old widget's item, which is ours to delete.
    delete contentHost_->layout()->replaceWidget(content_, next);
    content_->deleteLater();
    content_->hide();
    content_ = next;
    content_->show();
    connectPanes();
}

void MainWidget::connectPanes() {
    QPointer<MainWidget> self(this);
    const BocucBase::RunSource source = [self]() -> PictureRun {
        if (!self) return {};
        if (const StoredRun* stored = self->state_.viewing.storedRun())
            return {QStringLiteral("Lần ") + QString::number(stored->time), stored->startedAt};
        const std::shared_ptr<const RunData> run = self->runControl_.latestRun();
        if (!run) return {};
        // A finished run still on show is named as the history names it.
        if (!self->runControl_.isRunning() && run->time > 0)
            return {QStringLiteral("Lần ") + QString::number(run->time), run->startedAt};
        return {QStringLiteral("Trực tiếp"), run->startedAt};
    };
    for (BocucBase* pane : content_->findChildren<BocucBase*>()) pane->setRunSource(source);
}

void MainWidget::showMaximizedFixed() {
    placement_->start();
    // A reasonable size of its own in case no window manager maximises it.
    if (QScreen* s = screen()) resize(s->availableGeometry().size() * 4 / 5);
    showMaximized();
}

void MainWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placement_->update();
    placeLinkMeter();
}

LinkMeterPanel* MainWidget::linkMeterPanel() const { return linkPanel_; }

void MainWidget::showLinkMeter() {
    const bool first = !linkPanel_;
    if (first) linkPanel_ = new LinkMeterPanel(runControl_.linkMeter(), this);
    linkPanel_->show();
    linkPanel_->refresh();
    // First at the top right of the content area; then where the user dragged it.
    if (first) {
        constexpr int kMargin = 16;
        linkPanel_->moveWithin(QPoint(width() - linkPanel_->width() - kMargin,
                                      contentHost_->geometry().top() + kMargin));
    }
    linkPanel_->raise();
}

void MainWidget::placeLinkMeter() {
    if (linkPanel_) linkPanel_->moveWithin(linkPanel_->pos());
}

void MainWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placement_->update();
}

void MainWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placement_->update();
}

void MainWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) placement_->update();
}

// The toolbar's dialogs: white, rounded, elevated, closed by a tap outside; one at a time.
void MainWidget::openModal(QWidget* content) {
    if (openDialog_) {
        delete content;
        return;
    }
    auto* dialog = new ModalDialog(content, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    openDialog_ = dialog;
    dialog->open();
}

void MainWidget::bluetoothButton() {
    if (openDialog_) return;
    auto* dialog = ConnectionDialog::open(client_, connections_, serialPorts_, &runControl_, this);
    openDialog_ = dialog;
    if (auto* page = dialog->findChild<CustomDialogContent*>())
        connect(page, &CustomDialogContent::linkMeterRequested, this, &MainWidget::showLinkMeter);
}

void MainWidget::CongcuButton() {
    auto* content = new CalibrationDialog(client_, state_.channels);
    openModal(content);
}

void MainWidget::configButton() { openModal(new ConfigDialogContent(state_.settings)); }

void MainWidget::thumucButton() {
    if (openDialog_) return;
    auto* chooser = new ThumucDialog;
    auto* dialog = new ModalDialog(chooser, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    openDialog_ = dialog;
    QPointer<MainWidget> self(this);
    connect(chooser, &ThumucDialog::chosen, this, [self, dialog](int lesson) {
        dialog->accept();
        if (!self) return;
        const ScreenId id = lessonScreen(lesson);
        self->HandleBocucSelected(id);
        logLine(QStringLiteral("Người dùng chọn bài số: ") + QString::number(toInt(id)));
    });
    dialog->open();
}

void MainWidget::historyButton() {
    if (openDialog_) return;
    QPointer<MainWidget> self(this);
    auto* content = new HistoryDialogContent(history_, storage_, client_, connections_, runControl_,
                                             [self](std::shared_ptr<const StoredRun> run) {
                                                 if (self) self->viewHistory(std::move(run));
                                             });
    content->setCompareAction([self](std::vector<std::shared_ptr<const StoredRun>> runs) {
        if (self) self->compareRuns(std::move(runs));
    });
    openModal(content);
}

void MainWidget::exportAllRuns() { exportRunsQuietly(history_.runs()); }

void MainWidget::viewHistory(std::shared_ptr<const StoredRun> run) {
    if (!run) return;
    // A running measurement ends first: its batches must not mix with the stored run, and its
    // stop rule must not run under the stored run's period.
    runControl_.stop(StopReason::StoredRunShown);
    leaveComparison();
    state_.viewing.showStored(std::move(run));
    runControl_.postReset();
    update();
}

void MainWidget::compareRuns(std::vector<std::shared_ptr<const StoredRun>> runs) {
    if (!chart::comparison::canCompare(runs.size())) return;
    if (std::any_of(runs.begin(), runs.end(), [](const auto& r) { return !r; })) return;
    // Live batches must not run on behind a chart that does not show them.
    runControl_.stop(StopReason::StoredRunShown);
    leaveComparison();
    QPointer<MainWidget> self(this);
    comparison_ =
        new ManhinhSoSanh(*stream(), state_.viewing, state_.channels, std::move(runs), [self] {
            if (self) self->leaveComparison();
        });
    content_->hide();
    contentHost_->layout()->addWidget(comparison_);
    comparison_->show();
}

void MainWidget::leaveComparison() {
    if (!comparison_) return;
    ManhinhSoSanh* gone = comparison_;
    comparison_ = nullptr;
    contentHost_->layout()->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
    content_->show();
}

void MainWidget::layoutButton() {
    if (layoutOverlay_) return;  // one pop-up per button
    QPointer<MainWidget> self(this);
    auto* panel = new PopupBocuc([self](int n) {
        if (!self) return;
        if (self->layoutOverlay_) self->layoutOverlay_->close();
        self->HandleBocucSelected(ScreenId(n));
    });
    layoutOverlay_ = Overlay::open(this, panel);
}

}  // namespace dolab::ui
