// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/bluetooth_dialog.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "acquisition/runcontrol.h"
#include "ble/bleclient.h"
#include "common/icons.h"
#include "common/modaldialog.h"
#include "common/screen.h"
#include "common/sensorpicture.h"
#include "common/spinner.h"
#include "manager/connection_manager.h"
#include "state/channelregistry.h"
#include "store/runhistory.h"
#include "ultis/listcambien.h"
#include "util/clock.h"
#include "util/log.h"

namespace dolab::ui {
namespace {

QString errorText(const std::exception& e) {
    // A BleError supplies its own message. Any other exception gives its what() text, read as
    // UTF-8.
    if (const auto* ble = dynamic_cast<const BleError*>(&e)) return ble->message();
    return QString::fromUtf8(e.what());
}

// Desktop platforms grant Bluetooth use without asking.
bool requestBlePermissions() { return true; }

// Catalogue entry shown for a device; `carRule` treats a name beginning with "Car" as the robot
// car when it has no other key.
const Cambien* entryFor(const BleDevice& device, bool carRule) {
    // A device that advertises no name passes an empty string. A null result means the key is not
    // in the catalogue, which the rows show as unknown.
    return findCambien(deviceNameKey(device.nameOr(QString()), carRule));
}

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color) {
    // Made without a parent; the layout it is added to reparents it.
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// The picture, catalogue name and advertised name shared by both rows.
QWidget* deviceText(const QString& catalogueName, const BleDevice& device) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    // The catalogue name is bold at 12 px over the advertised name in grey at 11 px. The second
    // line is empty when the device advertised no name.
    col->addWidget(textLabel(catalogueName, 12, QFont::DemiBold, Qt::black));
    col->addWidget(
        textLabel(device.nameOr(QString()), 11, QFont::Normal, QColor(0x55, 0x55, 0x55)));
    return box;
}

QLabel* pictureLabel(const QString& asset, int size) {
    auto* pic = new QLabel;
    // A square of `size` pixels each way, so rows line up whatever the picture's own shape.
    pic->setFixedSize(size, size);
    pic->setPixmap(sensorPicture(asset, size, 6));
    return pic;
}

// Keeps the user from dismissing the progress dialog with Escape or a close request.
class NoDismiss : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Escape is swallowed before the dialog can reject on it.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        // Only closes that come from the window system are refused. A close() made by this code is
        // not spontaneous and passes.
        if (event->type() == QEvent::Close && event->spontaneous()) {
            event->ignore();
            return true;
        }
        return false;
    }
};

// Stops the scan after the page is gone; the client outlives every page.
QCoro::Task<void> stopScanDetached(QPointer<BleClient> client) {
    // The client is watched by QPointer; once it is gone there is nothing to stop.
    if (!client) co_return;
    try {
        co_await client->stopScan();
    } catch (const std::exception& e) {
        // Failures are only logged, because no page is left to show them on.
        logLine(QStringLiteral("dispose: stopScan/onX null error: ") + errorText(e));
    }
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #BDBDBD;"));
    return line;
}

void clearBox(QVBoxLayout* box) {
    // Takes items from the front until the layout is empty, so dividers go too. Each layout item
    // is deleted at once, while its widget goes later.
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Rows may be in the middle of emitting the signal that led here.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

}  // namespace

QStringList bluetoothNamePrefixes() {
    // The catalogue's filter plus "Car", so the robot car is found as well.
    QStringList prefixes = scanFilter();
    prefixes << QStringLiteral("Car");
    return prefixes;
}

bool isListableName(const QString& name) {
    // "Car" must begin the name, while any other key may appear anywhere in it. For example,
    // "Car-7" is listed, and "MyCar" only if it contains a filter key.
    if (name.startsWith(QLatin1String("Car"))) return true;
    for (const QString& key : scanFilter())
        if (name.contains(key)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

FoundDevice::FoundDevice(CustomDialogContent* page, BleDevice device, QWidget* parent)
    : QWidget(parent), page_(page), device_(std::move(device)) {
    // The car rule is on here, so a found "Car…" device gets the robot car's entry.
    const Cambien* entry = entryFor(device_, true);
    catalogueName_ = entry ? entry->name : kUnknownName;
    const int w = screenSize().width();
    // The picture is 3.5 % of the screen width, held between 20 and 40 px. For example, 1920 px
    // gives 67, which becomes 40; 800 px gives 28; 400 px gives 14, which becomes 20.
    const int size = qBound(20, int(w * 0.035), 40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(12);
    row->addWidget(pictureLabel(entry ? entry->icon : kUnknownIcon, size));
    textArea_ = deviceText(catalogueName_, device_);
    textArea_->setCursor(Qt::PointingHandCursor);
    // The row filters its own text area's events; that is how the text becomes a button without
    // being one.
    textArea_->installEventFilter(this);
    row->addWidget(textArea_, 1);
}

bool FoundDevice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textArea_ && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Only a left release that ends inside the area connects, so dragging off it cancels. The
        // connection coroutine starts without being awaited, and the event is consumed.
        if (me->button() == Qt::LeftButton &&
            textArea_->rect().contains(me->position().toPoint())) {
            (void)page_->connectBluetooth(device_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

ConnectedDevice::ConnectedDevice(CustomDialogContent* page, BleDevice device, QWidget* parent)
    : QWidget(parent), device_(std::move(device)) {
    // The connected list knows only the key before "-": a robot car named without "-" shows as
    // unknown here.
    const Cambien* entry = entryFor(device_, false);
    catalogueName_ = entry ? entry->name : kUnknownName;
    // Unlike found rows, there is no upper bound here: 1920 px gives a 67 px picture.
    const int size = qMax(1, int(screenSize().width() * 0.035));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 4, 6);
    row->setSpacing(12);
    row->addWidget(pictureLabel(entry ? entry->icon : kUnknownIcon, size));
    row->addWidget(deviceText(catalogueName_, device_), 1);
    remove_ = new QToolButton;
    remove_->setAutoRaise(true);
    remove_->setIcon(icon(QStringLiteral("close"), argb(bangMau::xanhduongnhat), 20));
    remove_->setIconSize(QSize(20, 20));
    remove_->setCursor(Qt::PointingHandCursor);
    row->addWidget(remove_);
    // The lambda keeps its own copy of the device, so a tap still names it correctly. The page is
    // the context, so the connection ends with the page.
    connect(remove_, &QToolButton::clicked, page,
            [page, d = device_] { (void)page->disconnectBluetooth(d); });
}

// ---------------------------------------------------------------------------------------------

CustomDialogContent::CustomDialogContent(BleClient& client, ConnectionManager& connections,
                                         RunControl* run, Clock* clock, QWidget* parent)
    : QWidget(parent),
      client_(client),
      connections_(connections),
      clock_(clock ? *clock : Clock::system()),
      running_(run && run->isRunning()) {
    // A null clock means the system clock. A null run control means the page never sees a run and
    // scans whenever the adapter allows.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("BluetoothPage"));
    setStyleSheet(QStringLiteral("#BluetoothPage { background: white; border-radius: 12px; }"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("TitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#TitleBar { background: %1; border-top-left-radius: 12px;"
                                      " border-top-right-radius: 12px; }")
                           .arg(argb(bangMau::xanhdatroi).name()));
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto* settings = new QToolButton;
    settings->setAutoRaise(true);
    settings->setIcon(icon(QStringLiteral("bluetooth"), Qt::white, 24));
    settings->setIconSize(QSize(24, 24));
    settings->setToolTip(QStringLiteral("Tìm thiết bị Bluetooth"));
    settings->setCursor(Qt::PointingHandCursor);
    settings->setObjectName(QStringLiteral("BluetoothSettings"));
    // On the blue title bar the white icon stays visible under the pointer: a light veil instead
    // of the style's own (white) hover panel.
    settings->setStyleSheet(
        QStringLiteral("#BluetoothSettings { background: transparent; border: none;"
                       " border-radius: 18px; padding: 6px; }"
                       "#BluetoothSettings:hover { background: rgba(255, 255, 255, 56); }"
                       "#BluetoothSettings:pressed { background: rgba(255, 255, 255, 96); }"));
    connect(settings, &QToolButton::clicked, this, &CustomDialogContent::openBluetoothSettings);
    auto* title =
        textLabel(QStringLiteral("Giao Diện Kết Nối Cảm Biến"), 18, QFont::DemiBold, Qt::white);
    title->setAlignment(Qt::AlignCenter);
    // A gap as wide as the settings button on the left balances the button on the right, so the
    // title stays centred across the bar.
    barRow->addSpacing(settings->sizeHint().width());
    barRow->addWidget(title, 1);
    barRow->addWidget(settings);
    col->addWidget(bar);

    // The notice starts empty and stays hidden until refreshNotice finds something to say.
    notice_ = textLabel(QString(), 13, QFont::Medium, QColor(0xB7, 0x1C, 0x1C));
    notice_->setObjectName(QStringLiteral("AdapterNotice"));
    notice_->setContentsMargins(12, 8, 12, 0);
    notice_->setWordWrap(true);
    col->addWidget(notice_);
    // Shown only while checkAdapterThenScan waits for the adapter check.
    adapterSpinner_ = new Spinner;
    adapterSpinner_->setObjectName(QStringLiteral("AdapterCheckSpinner"));
    adapterSpinner_->hide();
    col->addSpacing(4);
    col->addWidget(adapterSpinner_, 0, Qt::AlignHCenter);
    refreshNotice();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("PageBody"));
    body->setStyleSheet(QStringLiteral("#PageBody { background: white; }"));
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(12, 12, 12, 12);
    bodyCol->setSpacing(8);
    // A heading (with `beside` at its right when given) over a grey box whose rows go in the
    // returned layout; `hint` is the box's line for when it has no rows.
    auto addSection = [&](const QString& heading, QLabel*& hint, QWidget* beside) {
        // Each section adds a heading row, a grey box and a spacing to the body in order, so the
        // two calls below stack connected devices above found ones.
        auto* headingRow = new QHBoxLayout;
        headingRow->setSpacing(8);
        headingRow->addWidget(textLabel(heading, 14, QFont::Bold, Qt::black));
        if (beside) headingRow->addWidget(beside);
        headingRow->addStretch(1);
        bodyCol->addLayout(headingRow);
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("ListBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(
            QStringLiteral("#ListBox { background: #F2F2F2; border-radius: 10px; }"));
        // No explicit minimum on the box: it would override the rows' own heights.
        auto* outer = new QVBoxLayout(box);
        outer->setContentsMargins(0, 8, 0, 8);
        outer->setSpacing(0);
        // The hint is the box's first child, kept above the rows; refreshHints decides when it
        // shows.
        hint = textLabel(QString(), 13, QFont::Normal, QColor(0x61, 0x61, 0x61));
        hint->setWordWrap(true);
        hint->setContentsMargins(12, 6, 12, 6);
        outer->addWidget(hint);
        auto* list = new QVBoxLayout;
        list->setSpacing(0);
        outer->addLayout(list);
        bodyCol->addWidget(box);
        bodyCol->addSpacing(8);
        return list;
    };
    // What the connected devices' links carry, in a panel over the main window that stays
    // open after this dialog closes.
    auto* meter = new QToolButton;
    meter->setObjectName(QStringLiteral("LinkMeterButton"));
    meter->setText(QStringLiteral("Đường truyền"));
    meter->setIcon(icon(QStringLiteral("speed"), argb(bangMau::xanhdatroi), 18));
    meter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    meter->setAutoRaise(true);
    meter->setCursor(Qt::PointingHandCursor);
    meter->setToolTip(QStringLiteral("Xem đường truyền Bluetooth của từng thiết bị"));
    // The click is only passed on as a signal; what listens to it decides how the panel opens.
    connect(meter, &QToolButton::clicked, this, &CustomDialogContent::linkMeterRequested);
    auto* searchSpinner = new Spinner;
    searchSpinner->setObjectName(QStringLiteral("SearchSpinner"));
    searchSpinner->setFixedSize(22, 22);
    searchSpinner->setToolTip(QStringLiteral("Đang tìm cảm biến"));
    searchSpinner->hide();
    searchSpinner_ = searchSpinner;
    // `connectedHint_` is bound by reference, so addSection sets the member directly.
    connectedBox_ = addSection(QStringLiteral("Các thiết bị đã kết nối"), connectedHint_, meter);
    connectedHint_->setObjectName(QStringLiteral("ConnectedHint"));
    foundBox_ = addSection(QStringLiteral("Thiết bị xung quanh"), foundHint_, searchSpinner_);
    foundHint_->setObjectName(QStringLiteral("FoundHint"));
    bodyCol->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    logLine(QStringLiteral(">>> MAIN START: SodoCambienList length = ") +
            QString::number(connections_.channels().channels().size()));
    // Each connection is kept so that the destructor can cut exactly these and leave the client's
    // other listeners alone.
    scanConnection_ =
        connect(&client_, &BleClient::scanResult, this, &CustomDialogContent::handleScanResult);
    changeConnection_ = connect(&client_, &BleClient::connectionChanged, this,
                                &CustomDialogContent::handleConnectionChange);
    adapterConnection_ = connect(&client_, &BleClient::adapterStateChanged, this,
                                 &CustomDialogContent::handleAdapterState);
    scanFailedConnection_ = connect(&client_, &BleClient::scanFailed, this,
                                    [this](const QString& error) { showScanError(error); });
    if (run) connect(run, &RunControl::runningChanged, this, &CustomDialogContent::handleRunning);
    // forgetSilentDevices runs on this 1000 ms timer and drops found devices no longer heard.
    forgetTimer_ = clock_.start(1000, true, [this] { forgetSilentDevices(); });
    found_.clear();
    // Devices connected before the page opened come from the channel registry, so the connected
    // list is right from the first frame.
    restoreConnectedDevices();
    // The notice is refreshed once the lists exist. The adapter check and the scan then start
    // without being awaited, and the constructor returns while they run.
    refreshNotice();
    (void)checkAdapterThenScan();
}

QCoro::Task<void> CustomDialogContent::checkAdapterThenScan() {
    // The simulator has no adapter to lose; a real one may have been unplugged since the last
    // look, and some systems do not say so.
    if (!client_.isSimulated()) {
        QPointer<CustomDialogContent> self(this);
        QPointer<BleClient> client(&client_);
        // While this flag is set, handleRunning and handleAdapterState start no scan; the check's
        // own result decides instead.
        checkingAdapter_ = true;
        adapterSpinner_->show();
        const AdapterState state = co_await client->checkAdapter();
        if (!self) co_return;
        checkingAdapter_ = false;
        adapterSpinner_->hide();
        refreshNotice();
        // With the adapter off or missing, no scan starts; the notice refreshed above says why.
        if (state != AdapterState::On) co_return;
    }
    // The simulator skips the check and scans at once, unless a run is in progress.
    if (!running_) co_await startScan();
}

QString CustomDialogContent::runningNotice() {
    return QStringLiteral("Đang đo – tạm dừng tìm cảm biến");
}

QString CustomDialogContent::noConnectedHint() {
    return QStringLiteral("Chưa có cảm biến nào được kết nối");
}

QString CustomDialogContent::searchingHint() {
    return QStringLiteral("Đang tìm cảm biến… Hãy bật cảm biến và để gần máy");
}

void CustomDialogContent::setSearching(bool searching) {
    searching_ = searching;
    // The spinner may be null while the page is still being built.
    if (searchSpinner_) searchSpinner_->setVisible(searching);
    refreshHints();
}

void CustomDialogContent::refreshHints() {
    // The hints are null until addSection has run, so early calls do nothing.
    if (!connectedHint_ || !foundHint_) return;
    connectedHint_->setText(noConnectedHint());
    connectedHint_->setVisible(connected_.isEmpty());
    // "Searching" only while it is true: a paused or failed scan is told by the notice.
    foundHint_->setText(searchingHint());
    // The found hint shows only while the list is empty and a scan is on; with rows present the
    // rows speak for themselves.
    foundHint_->setVisible(found_.isEmpty() && searching_);
}

void CustomDialogContent::handleRunning(bool running) {
    // A repeated report of the same state changes nothing and restarts no scan.
    if (running == running_) return;
    running_ = running;
    refreshNotice();
    // Scanning during a run takes the radio from the sensors' notifications.
    if (running) {
        // The search stops before the scan does, so the spinner goes at once while the stop runs
        // on its own.
        setSearching(false);
        (void)stopScanDetached(QPointer<BleClient>(&client_));
    } else if (!checkingAdapter_)
        (void)startScan();
}

void CustomDialogContent::forgetSilentDevices() {
    const qint64 now = clock_.nowMs();
    const qsizetype removed = found_.removeIf([&](const BleDevice& d) {
        // A device with no timestamp counts as heard now, so it survives this pass. Any other
        // device is dropped once the time since it was last heard reaches kForgetMs, and its
        // timestamp goes with it.
        const bool silent = now - lastHeard_.value(d.deviceId, now) >= kForgetMs;
        if (silent) lastHeard_.remove(d.deviceId);
        return silent;
    });
    // The lists are rebuilt only when something was actually dropped.
    if (removed > 0) rebuild();
}

CustomDialogContent::~CustomDialogContent() {
    // Only this page's listeners go; the connection supervisor keeps hearing every change.
    disconnect(scanConnection_);
    disconnect(changeConnection_);
    disconnect(adapterConnection_);
    disconnect(scanFailedConnection_);
    (void)stopScanDetached(QPointer<BleClient>(&client_));
    // A connecting dialog still up when the page goes is hidden without logging.
    if (progressShowing_) {
        hideProgress(false);
    }
}

QString CustomDialogContent::adapterNotice() const {
    // The checks run in order of precedence: no adapter, simulator, adapter off, run in progress,
    // scan error. For example, a simulated client on a machine with an adapter shows the simulator
    // notice even during a run.
    if (!client_.adapterAvailable()) {
        QString text = QStringLiteral("Không tìm thấy bộ điều hợp Bluetooth");
        if (client_.isSimulated()) text += QStringLiteral(" – đang dùng cảm biến mô phỏng");
        return text;
    }
    // Demo mode: the simulator was asked for, whatever the machine has.
    if (client_.isSimulated()) return QStringLiteral("Đang dùng cảm biến mô phỏng");
    if (client_.adapterState() == AdapterState::Off) return QStringLiteral("Bluetooth đang tắt");
    if (running_) return runningNotice();
    // An empty scan error leaves nothing to say, and refreshNotice hides the notice.
    return scanError_;
}

void CustomDialogContent::refreshNotice() {
    if (!notice_) return;
    const QString text = adapterNotice();
    notice_->setText(text);
    notice_->setVisible(!text.isEmpty());
}

void CustomDialogContent::showScanError(const QString& error) {
    // The error stays on show until the adapter reports a new state, which clears it.
    scanError_ = error;
    setSearching(false);
    refreshNotice();
}

void CustomDialogContent::handleAdapterState(AdapterState state) {
    // Any adapter change makes the earlier scan error stale.
    scanError_.clear();
    if (state != AdapterState::On) setSearching(false);
    refreshNotice();
    // Switched back on while the page is open: the scan starts again by itself (after a check,
    // the check decides).
    if (state == AdapterState::On && !running_ && !checkingAdapter_) (void)startScan();
}

void CustomDialogContent::restoreConnectedDevices() {
    // One row per device, even when a device brings several channels.
    connected_ = connections_.channels().distinctDevices();
    rebuild();
}

QCoro::Task<void> CustomDialogContent::startScan() {
    QPointer<CustomDialogContent> self(this);
    QPointer<BleClient> client(&client_);
    // Always granted here, so the scan always goes on.
    if (!requestBlePermissions()) {
        logLine(QStringLiteral("BLE permissions not granted"));
        co_return;
    }
    try {
        // Any earlier scan is stopped first, so the new filter takes effect from a clean start.
        co_await client->stopScan();
    } catch (...) {
        // A scan that was not running cannot be stopped; nothing to report.
    }
    // A page closed meanwhile must not leave a scan running behind it.
    if (!self || !client) co_return;
    // A named filter: the compiler mishandles temporaries inside a co_await expression.
    BleScanFilter filter{serviceUuid(), bluetoothNamePrefixes()};
    try {
        // The scan looks for the service UUID and for the name prefixes, the robot car's included.
        co_await client->startScan(std::move(filter));
        if (!self) co_return;
        // A run that began meanwhile must not share the radio with a scan.
        if (self->running_) {
            (void)stopScanDetached(client);
            co_return;
        }
        // The spinner and the searching hint appear only once the scan has really started.
        self->setSearching(true);
    } catch (const std::exception& e) {
        // The error is logged and, while the page lives, shown in the notice in place of the
        // search.
        logLine(QStringLiteral("startScan error: ") + errorText(e));
        if (self) self->showScanError(errorText(e));
    }
}

void CustomDialogContent::handleScanResult(const BleDevice& device) {
    const QString name = device.nameOr(QString());
    // Adverts without a name are ignored entirely, and they do not even refresh a timestamp.
    if (name.isEmpty()) return;
    // The timestamp is refreshed before the duplicate check, so a listed device stays as long as
    // it keeps advertising.
    lastHeard_.insert(device.deviceId, clock_.nowMs());
    auto sameId = [&](const BleDevice& d) { return d.deviceId == device.deviceId; };
    if (std::any_of(found_.begin(), found_.end(), sameId) ||
        std::any_of(connected_.begin(), connected_.end(), sameId))
        return;
    // Devices already listed or connected were turned away above; unlistable names are turned away
    // here but keep their timestamp.
    if (!isListableName(name)) return;
    found_.append(device);
    rebuild();
    logLine(name + QStringLiteral(" found!"));
}

void CustomDialogContent::showProgress() {
    // Built on first use and reused for every later connection.
    if (!progressBuilt_) {
        auto* content = new QWidget;
        content->setFixedWidth(qMax(1, int(screenSize().width() * 0.30)));
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(24, 24, 24, 24);
        col->setSpacing(0);
        col->addWidget(new Spinner, 0, Qt::AlignHCenter);
        col->addSpacing(16);
        auto* text = textLabel(QStringLiteral("Connecting..."), 16, QFont::Normal, Qt::black);
        text->setAlignment(Qt::AlignCenter);
        col->addWidget(text);
        pr_ = new ModalDialog(content, this, 12);
        // A tap on the barrier cannot dismiss it, and the filter below blocks Escape and window
        // closes. Only hideProgress takes it away.
        pr_->setBarrierDismissible(false);
        // The filter is parented to the dialog and is deleted with it.
        pr_->installEventFilter(new NoDismiss(pr_));
        progressBuilt_ = true;
    }
    progressShowing_ = true;
    // open() does not block, so the connection coroutine goes on while the dialog is up.
    if (pr_) pr_->open();
}

void CustomDialogContent::hideProgress(bool logFailure) {
    try {
        if (pr_) pr_->hide();
    } catch (const std::exception& e) {
        if (logFailure) logLine(QStringLiteral("Error hiding PR: ") + errorText(e));
    }
    // Cleared whether or not hiding threw.
    progressShowing_ = false;
}

QCoro::Task<void> CustomDialogContent::connectBluetooth(BleDevice device) {
    QPointer<CustomDialogContent> self(this);
    QPointer<BleClient> client(&client_);
    const QString id = device.deviceId;
    try {
        // On success the progress stays up; handleConnectionChange hides it when the client
        // reports the outcome.
        showProgress();
        logLine(QStringLiteral("🔹 Connecting to ") + id);
        co_await client->connectToDevice(id);
        // A client that vanished during the connect is treated as a failure, so the progress is
        // hidden below.
        if (!client) throw BleError(QStringLiteral("client gone"));
        // An MTU of 512 is asked for once the connection is made.
        co_await client->requestMtu(id, 512);
        logLine(QStringLiteral("✅ connect request sent for ") + id);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error connecting: ") + errorText(e));
        // Only this failure path hides the progress here; success waits for the connection report.
        if (self && self->progressShowing_) self->hideProgress(false);
    }
}

void CustomDialogContent::handleConnectionChange(const BleConnectionChange& change) {
    const QString& id = change.deviceId;
    logLine(QStringLiteral("onConnectionChange: ") + id + QStringLiteral(" => ") +
            (change.connected ? QStringLiteral("true") : QStringLiteral("false")) +
            QStringLiteral(" (err: ") + change.error + QLatin1Char(')'));
    // Any connection report ends the progress, whichever device it concerns.
    if (progressShowing_) hideProgress(true);

    // The connection manager takes a disconnected device's channels.
    if (!change.connected) {
        // Only the row goes here; the device's channels are left to the connection manager.
        removeConnected(id);
        return;
    }

    // A device that connects without having been found by this page keeps the name "Unknown".
    BleDevice device{id, QStringLiteral("Unknown")};
    const auto foundIt = std::find_if(found_.begin(), found_.end(),
                                      [&](const BleDevice& d) { return d.deviceId == id; });
    if (foundIt != found_.end()) device = *foundIt;
    // The connection's rules: a shown stored run gives way, the stored history empties, the
    // device's channels come (once).
    connections_.deviceConnected(device);
    if (std::any_of(connected_.begin(), connected_.end(),
                    [&](const BleDevice& d) { return d.deviceId == id; }))
        return;

    // The device moves from the found list to the connected list in one rebuild.
    connected_.append(device);
    found_.removeIf([&](const BleDevice& d) { return d.deviceId == id; });
    rebuild();
}

QCoro::Task<void> CustomDialogContent::disconnectBluetooth(BleDevice device) {
    QPointer<CustomDialogContent> self(this);
    QPointer<BleClient> client(&client_);
    QPointer<ConnectionManager> connections(&connections_);
    try {
        if (!client) throw BleError(QStringLiteral("client gone"));
        co_await client->disconnectDevice(device.deviceId);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error disconnect: ") + errorText(e));
        // A failed disconnect still forgets the device and drops its row. A successful one instead
        // waits for handleConnectionChange to report it.
        if (connections) connections->forgetDevice(device.deviceId);
        if (self) self->removeConnected(device.deviceId);
    }
}

void CustomDialogContent::removeConnected(const QString& deviceId) {
    // The lists are rebuilt only when a row was actually removed.
    if (connected_.removeIf([&](const BleDevice& d) { return d.deviceId == deviceId; }) > 0)
        rebuild();
}

void CustomDialogContent::openBluetoothSettings() {
#ifdef Q_OS_WIN
    // Only Windows gets a settings page to open; elsewhere the button does nothing.
    QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:bluetooth")));
#endif
}

void CustomDialogContent::rebuild() {
    // The boxes are null until the constructor has built both sections, so earlier calls return at
    // once.
    if (!connectedBox_ || !foundBox_) return;
    clearBox(connectedBox_);
    clearBox(foundBox_);
    // The hints are set from the lists before any rows are added.
    refreshHints();
    for (int i = 0; i < connected_.size(); ++i) {
        // Dividers go only between rows. For example, three connected devices get two dividers.
        if (i > 0) connectedBox_->addWidget(divider());
        connectedBox_->addWidget(new ConnectedDevice(this, connected_[i]));
    }
    for (int i = 0; i < found_.size(); ++i) {
        if (i > 0) foundBox_->addWidget(divider());
        foundBox_->addWidget(new FoundDevice(this, found_[i]));
    }
}

}  // namespace dolab::ui
