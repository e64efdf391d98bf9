// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/connection_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/modaldialog.h"
#include "common/screen.h"
#include "common/spinner.h"
#include "serialports.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "widget/dialog/bluetooth_dialog.h"

namespace dolab::ui {
namespace {

// Builds a two-tab connection panel. The Bluetooth page is created only while its tab is selected
// and is deleted when the user leaves it. The USB page lists the ports found by the last rescan.
// rebuildUsb() redraws every row from ports_, openPorts_ and each port's busy state. connectUsb
// and disconnectUsb await the serial work and then check through a QPointer that the dialog still
// exists before touching its lists, because it may be destroyed while they wait. The destructor
// hands open and still-opening ports to SerialPorts. kDimmed, white at alpha 150, draws the icon
// and text of the tab that is not selected.
const QColor kDimmed(255, 255, 255, 150);

QLabel* boldLabel(const QString& text, int pixelSize) {
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Tabs that show their icon and text together in the middle of the tab, as wide tabs should; the
// style still draws each tab's shape (the underline of the selected one).
class CenteredTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Lets the style draw each tab's shape, then draws the icon and text itself as one block
    // centred on the tab, using a 15-pixel demi-bold font.
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        const QFontMetrics fm(f);
        p.setFont(f);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab opt;
            initStyleOption(&opt, i);
            p.drawControl(QStyle::CE_TabBarTabShape, opt);
            const QSize iconSz = iconSize();
            const int gap = 8;
            const int textW = fm.horizontalAdvance(tabText(i));
            // With a 22-pixel icon, an 8-pixel gap and 60-pixel text, the block is 90 wide. A tab
            // centred at x=150 puts the icon at 105 and the text at 135.
            const int total = iconSz.width() + gap + textW;
            const QRect r = tabRect(i);
            int x = r.center().x() - total / 2;
            const QPixmap pm = tabIcon(i).pixmap(iconSz);
            p.drawPixmap(x, r.center().y() - iconSz.height() / 2, pm);
            x += iconSz.width() + gap;
            p.setPen(i == currentIndex() ? QColor(Qt::white) : kDimmed);
            p.drawText(QRect(x, r.top(), textW + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       tabText(i));
        }
    }
};

}  // namespace

ConnectionDialog::ConnectionDialog(BleClient& client, ConnectionManager& connections,
                                   SerialPorts& serial, RunControl* run, QWidget* parent)
    : QWidget(parent), client_(client), connections_(connections), serial_(serial), run_(run) {
    const QSize screen = screenSize();
    // qMax keeps each side at least 1 pixel even if screenSize() reports a zero dimension.
    setFixedSize(qMax(1, int(screen.width() * 0.55)), qMax(1, int(screen.height() * 0.70)));
    setObjectName(QStringLiteral("ConnectionDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ConnectionDialog { background: white; border-radius: 16px; }"));

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 12);
    col->setSpacing(0);

    const QString blue = argb(bangMau::xanhdatroi).name();
    tabs_ = new CenteredTabBar;
    tabs_->setObjectName(QStringLiteral("ConnectionTabs"));
    // Expanding tabs share the full bar width, which is why paintEvent centres the content rather
    // than leaving it at the left.
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->setDocumentMode(true);
    tabs_->setIconSize(QSize(22, 22));
    tabs_->addTab(QStringLiteral("Bluetooth"));
    tabs_->addTab(QStringLiteral("USB"));
    auto* tabBackground = new QWidget;
    tabBackground->setObjectName(QStringLiteral("TabBackground"));
    tabBackground->setAttribute(Qt::WA_StyledBackground);
    tabBackground->setStyleSheet(
        QStringLiteral("#TabBackground { background: %1; border-top-left-radius: 16px;"
                       " border-top-right-radius: 16px; }"
                       "QTabBar::tab { background: transparent; color: rgba(255,255,255,150);"
                       " font-size: 15px; font-weight: 600; padding: 12px 16px;"
                       " border-bottom: 2px solid transparent; }"
                       "QTabBar::tab:selected { color: white; border-bottom: 2px solid white; }")
            .arg(blue));
    auto* tabRow = new QHBoxLayout(tabBackground);
    tabRow->setContentsMargins(8, 0, 8, 0);
    tabRow->addWidget(tabs_);
    col->addWidget(tabBackground);

    stack_ = new QStackedWidget;
    bluetoothHolder_ = new QWidget;
    auto* btLayout = new QVBoxLayout(bluetoothHolder_);
    btLayout->setContentsMargins(8, 8, 8, 8);
    // The page order is fixed: index 0 is the Bluetooth holder and index 1 the USB page, and
    // showTab relies on it.
    stack_->addWidget(bluetoothHolder_);
    stack_->addWidget(buildUsbTab());
    col->addWidget(stack_, 1);

    auto* done = new QPushButton(QStringLiteral("Hoàn thành"));
    done->setCursor(Qt::PointingHandCursor);
    // The button is 5.5% of the screen height, but never under 24 pixels.
    done->setFixedHeight(qMax(24, int(screen.height() * 0.055)));
    done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                       " border-radius: 6px; font-size: 15px; font-weight: 600;"
                                       " padding: 0 28px; }"
                                       "QPushButton:pressed { background: %2; }")
                            .arg(blue, argb(bangMau::xanhdam).name()));
    // doneRequested is emitted before accepting, so listeners run while the dialog still exists.
    // Content used without an enclosing ModalDialog only emits.
    connect(done, &QPushButton::clicked, this, [this] {
        emit doneRequested();
        if (auto* dialog = ModalDialog::of(this)) dialog->accept();
    });
    col->addSpacing(8);
    col->addWidget(done, 0, Qt::AlignHCenter);

    connect(tabs_, &QTabBar::currentChanged, this, &ConnectionDialog::showTab);
    // The connection is made after the tabs were added, so the first currentChanged was missed.
    // This call draws the icons and creates the Bluetooth page.
    showTab(0);
}

ConnectionDialog::~ConnectionDialog() {
    // Ports opened here stay open after the dialog is gone (not those being closed). So do the
    // ones still opening: the connection was asked for, and closing the dialog is "done", not
    // "cancel"; their handles would otherwise be out of reach once opened.
    for (const auto& port : openPorts_)
        if (!port->isBusy() && port->isOpen()) serial_.keepOpen(port);
    for (const auto& port : opening_) serial_.keepOpen(port);
}

ModalDialog* ConnectionDialog::open(BleClient& client, ConnectionManager& connections,
                                    SerialPorts& serial, RunControl* run, QWidget* parent) {
    // Without a parent, the dialog is placed over the main window.
    QWidget* host = parent ? parent : mainWindow();
    auto* content = new ConnectionDialog(client, connections, serial, run);
    auto* dialog = new ModalDialog(content, host, 16);
    // Closing deletes the dialog, so the caller's returned pointer must not be used after close.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

int ConnectionDialog::currentTab() const { return tabs_->currentIndex(); }

void ConnectionDialog::setCurrentTab(int index) { tabs_->setCurrentIndex(index); }

void ConnectionDialog::showTab(int index) {
    tabs_->setTabIcon(0, icon(QStringLiteral("bluetooth"), index == 0 ? Qt::white : kDimmed, 22));
    tabs_->setTabIcon(1, icon(QStringLiteral("usb"), index == 1 ? Qt::white : kDimmed, 22));
    // The Bluetooth page scans and listens only while its tab is shown.
    if (index == 0 && !bluetoothPage_) {
        bluetoothPage_ = new CustomDialogContent(client_, connections_, run_);
        bluetoothHolder_->layout()->addWidget(bluetoothPage_);
    } else if (index != 0 && bluetoothPage_) {
        // Deleting through the QPointer nulls it, so returning to tab 0 builds a fresh page and
        // scanning starts again.
        delete bluetoothPage_.data();
    }
    // Every index other than 0 shows the USB page.
    stack_->setCurrentIndex(index == 0 ? 0 : 1);
}

// ---- USB page --------------------------------------------------------------------------------

QWidget* ConnectionDialog::buildUsbTab() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(8);
    col->addWidget(boldLabel(QStringLiteral("Các cổng USB khả dụng:"), 15));
    usbHint_ = new QLabel;
    usbHint_->setObjectName(QStringLiteral("UsbHint"));
    usbHint_->setWordWrap(true);
    usbHint_->setContentsMargins(8, 4, 8, 4);
    usbHint_->setStyleSheet(QStringLiteral("#UsbHint { color: #616161; font-size: 14px; }"));
    col->addWidget(usbHint_);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    portRows_ = new QVBoxLayout(list);
    portRows_->setContentsMargins(0, 0, 0, 0);
    portRows_->setSpacing(0);
    // This stretch must stay the last item: rebuildUsb() removes only what comes before it and
    // inserts each row just ahead of it.
    portRows_->addStretch(1);
    scroll->setWidget(list);
    // Rows sit on the panel's white, not on the scroll area's default grey.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    col->addWidget(scroll, 1);

    auto* rescan = new QToolButton;
    rescan->setText(QStringLiteral("Quét lại"));
    rescan->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rescan->setIcon(icon(QStringLiteral("refresh"), argb(bangMau::xanhdatroi), 20));
    rescan->setAutoRaise(true);
    rescan->setCursor(Qt::PointingHandCursor);
    rescan->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 14px;"
                                         " font-weight: 600; padding: 6px 10px; }")
                              .arg(argb(bangMau::xanhdatroi).name()));
    connect(rescan, &QToolButton::clicked, this, &ConnectionDialog::scanUsbPorts);
    col->addWidget(rescan, 0, Qt::AlignRight);
    // No scan happens here. With ports_ empty and usbScanned_ false, the first view shows the hint
    // to press rescan.
    rebuildUsb();
    return page;
}

void ConnectionDialog::scanUsbPorts() {
    // The list is refilled from the port names reported now, so rows for unplugged ports
    // disappear.
    ports_.clear();
    const QStringList names = serial_.portNames();
    // A port unplugged while open is closed, here and among those kept from earlier dialogs.
    // One being closed already is left to its close.
    for (const auto& port : QList(openPorts_)) {
        if (port->isBusy() || names.contains(port->name())) continue;
        openPorts_.removeAll(port);
        try {
            port->close();
        } catch (const SerialError& e) {
            logLine(QStringLiteral("Lỗi ngắt USB: ") + e.message());
        }
    }
    // Ports kept open by earlier dialogs are not in openPorts_, so SerialPorts closes the vanished
    // ones and returns the messages logged here.
    for (const QString& error : serial_.closeVanished(names))
        logLine(QStringLiteral("Lỗi ngắt USB: ") + error);
    for (const QString& name : names) ports_ << serial_.makePort(name);
    // From now on an empty list reads as "none found" rather than as an invitation to scan.
    usbScanned_ = true;
    rebuildUsb();
}

QCoro::Task<void> ConnectionDialog::connectUsb(std::shared_ptr<SerialPort> port) {
    // Skips a null port, one already opening or closing, and one this dialog already holds open,
    // so a stale click does nothing.
    if (!port || port->isBusy() || isOpenHere(port)) co_return;
    QPointer<ConnectionDialog> self(this);
    // Busy from here: its row shows the spinner.
    QCoro::Task<void> opening = serial_.openPort(port);
    // opening_ lets the destructor keep this port if the dialog dies during the await below.
    opening_ << port;
    rebuildUsb();
    bool opened = false;
    try {
        co_await std::move(opening);
        opened = true;
    } catch (const SerialError& e) {
        logLine(QStringLiteral("Lỗi kết nối USB: ") + e.message());
    } catch (const WorkAbandoned&) {
        co_return;  // the application is quitting
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Lỗi kết nối USB: ") + QString::fromLocal8Bit(e.what()));
    }
    // Gone: its destructor kept the port, which is open now or was never opened.
    if (!self) co_return;
    self->opening_.removeAll(port);
    // Only a successful open joins openPorts_. After a failure the row goes back to a connect
    // button.
    if (opened) self->openPorts_ << port;
    self->rebuildUsb();
}

QCoro::Task<void> ConnectionDialog::disconnectUsb(std::shared_ptr<SerialPort> port) {
    if (!port || port->isBusy()) co_return;
    QPointer<ConnectionDialog> self(this);
    // The close is started before the redraw, so the port already reports busy and its row shows
    // the spinner.
    QCoro::Task<void> closing = serial_.closePort(port);
    rebuildUsb();
    bool closed = false;
    try {
        co_await std::move(closing);
        closed = true;
    } catch (const SerialError& e) {
        logLine(QStringLiteral("Lỗi ngắt USB: ") + e.message());
    } catch (const WorkAbandoned&) {
        co_return;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Lỗi ngắt USB: ") + QString::fromLocal8Bit(e.what()));
    }
    // Gone: a port that failed to close goes with the last handle to it, which closes it.
    if (!self) co_return;
    // A port that fails to close stays in openPorts_, so its row keeps the disconnect button for
    // another try.
    if (closed) self->openPorts_.removeAll(port);
    self->rebuildUsb();
}

// This compares shared_ptr identity, not port names, so only the very same SerialPort object
// counts as open here.
bool ConnectionDialog::isOpenHere(const std::shared_ptr<SerialPort>& port) const {
    return openPorts_.contains(port);
}

QString ConnectionDialog::usbHint() const {
    // The hint appears only when no port is listed.
    if (!ports_.isEmpty()) return QString();
    return usbScanned_ ? QStringLiteral("Không tìm thấy cổng nào")
                       : QStringLiteral("Nhấn “Quét lại” để tìm cổng");
}

// QList::value returns nullptr both for a row out of range and for a busy row, whose slot holds
// nullptr; usbSpinner works the same way.
QToolButton* ConnectionDialog::usbLinkButton(int row) const { return linkButtons_.value(row); }

QWidget* ConnectionDialog::usbSpinner(int row) const { return spinners_.value(row); }

void ConnectionDialog::rebuildUsb() {
    // Stopping at one item leaves the trailing stretch in place.
    while (portRows_->count() > 1) {
        QLayoutItem* item = portRows_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();  // its button may be emitting the click that led here
        }
        delete item;
    }
    // After the loop, entry i of both lists describes row i of ports_, and exactly one of the two
    // entries is non-null.
    linkButtons_.clear();
    spinners_.clear();
    const QString hint = usbHint();
    usbHint_->setText(hint);
    usbHint_->setVisible(!hint.isEmpty());
    for (int i = 0; i < ports_.size(); ++i) {
        const std::shared_ptr<SerialPort> port = ports_[i];
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 4, 4);
        h->setSpacing(12);
        auto* usb = new QLabel;
        usb->setPixmap(iconPixmap(QStringLiteral("usb"), QColor(0x42, 0x42, 0x42), 24));
        h->addWidget(usb);
        const QString name = port->name();
        QString text = name.isEmpty() ? QStringLiteral("Unknown port") : name;
        if (port->isBluetooth()) text += QStringLiteral(" (Bluetooth)");
        auto* label = new QLabel(text);
        QFont f = label->font();
        f.setPixelSize(14);
        label->setFont(f);
        h->addWidget(label, 1);
        if (port->isBusy()) {
            // Opening or closing: nothing to press until it is done.
            auto* spinner = new Spinner;
            spinner->setFixedSize(30, 30);
            h->addWidget(spinner);
            // A null placeholder keeps linkButtons_ and spinners_ aligned with ports_.
            linkButtons_ << nullptr;
            spinners_ << spinner;
            portRows_->insertWidget(portRows_->count() - 1, row);
            continue;
        }
        const bool open = isOpenHere(port);
        auto* link = new QToolButton;
        link->setAutoRaise(true);
        link->setIconSize(QSize(24, 24));
        link->setIcon(open ? icon(QStringLiteral("link_off"), Qt::red, 24)
                           : icon(QStringLiteral("link"), Qt::darkGreen, 24));
        link->setProperty("portOpen", open);
        link->setCursor(Qt::PointingHandCursor);
        // open is captured when the row is built. Every open or close redraws the rows, and
        // connectUsb also rechecks isOpenHere, so the captured state cannot lead to a double open.
        connect(link, &QToolButton::clicked, this, [this, port, open] {
            if (open)
                disconnectUsb(port);
            else
                connectUsb(port);
        });
        h->addWidget(link);
        linkButtons_ << link;
        spinners_ << nullptr;
        portRows_->insertWidget(portRows_->count() - 1, row);
    }
}

}  // namespace dolab::ui
