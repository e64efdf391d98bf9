// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/bocucbase.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QStyleHints>
#include <QVBoxLayout>

#include "common/icons.h"
#include "common/overlayhost.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "ultis/listcambien.h"
#include "util/clock.h"
#include "util/log.h"
#include "util/worker.h"
#include "widget/dialog/history_diaglog.h"
#include "widget/kieuhienthi/manhinhbang.h"
#include "widget/kieuhienthi/manhinhdongho.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/kieuhienthi/manhinhso.h"
#include "widget/kieuhienthi/phantichbox.h"
#include "widget/popup/popupchonsodo.h"
#include "widget/popup/popupkieuhienthi.h"
#include "widget/popup/popupphantich.h"

namespace dolab::ui {
namespace {

// kButtonHeight is the fixed height and square size hint of the pane buttons and the least width
// resizeEvent gives them; kButtonGap spaces the button column.
constexpr int kButtonHeight = 40;
constexpr int kButtonGap = 10;

// A channel counts as already shown only when both its id and its name match.
bool sameChannel(const CambienHienthi& a, const CambienHienthi& b) {
    return a.id == b.id && a.name == b.name;
}

// Fire-and-forget flows catch and log their own failures.
QCoro::Task<void> guarded(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error saving picture: ") + QString::fromUtf8(e.what()));
    }
}

// Writes a picture's file whole or not at all; the reason when it could not.
QString writePicture(const QString& path, const QImage& image, const QByteArray& svg) {
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder ") + folder;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so each early
    // return leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // A null image means SVG: savePicture passes an empty image for SVG and an empty byte array
    // for PNG.
    if (image.isNull()) {
        // A short write counts as failure even when write returns no error.
        if (file.write(svg) != svg.size()) return file.errorString();
    } else {
        QImageWriter writer(&file, "png");
        if (!writer.write(image)) return writer.errorString();
    }
    if (!file.commit()) return file.errorString();
    return {};
}

// The placeholder for a display kind with no widget carries only an object name.
QWidget* blankArea(const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    return w;
}

}  // namespace

PaneButton::PaneButton(QString iconName, QWidget* parent)
    : QAbstractButton(parent), iconName_(std::move(iconName)) {
    setCursor(Qt::PointingHandCursor);
    // WA_Hover makes the button repaint when the pointer enters or leaves, which the underMouse
    // fill below needs.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kButtonHeight);
}

void PaneButton::setIconName(const QString& name) {
    iconName_ = name;
    update();
}

QSize PaneButton::sizeHint() const { return QSize(kButtonHeight, kButtonHeight); }

void PaneButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed takes precedence over hovered, and hovered over idle.
    const QColor fill = isDown()       ? argb(bangMau::xanhduongnhat)
                        : underMouse() ? QColor(0xE3, 0xF2, 0xFD)
                                       : QColor(0xF5, 0xF5, 0xF5);
    p.setPen(QPen(argb(bangMau::xam), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // The glyph is 1.4% of the screen width but at least 14 px: 26 px on a 1920-wide screen, 14 px
    // on an 800-wide one; it is centred in the button.
    const int glyph = qMax(14, int(screenSize().width() * 0.014));
    const QPixmap pm = iconPixmap(iconName_, argb(bangMau::xanhdam), glyph);
    p.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0), pm);
}

BocucBase::BocucBase(SampleStream& stream, const PaneContext& context, bool fullWidth,
                     QWidget* parent)
    : QWidget(parent),
      stream_(stream),
      context_(context),
      fullWidth_(fullWidth),
      clock_(&Clock::system()) {
    setObjectName(QStringLiteral("BocucBase"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#BocucBase { background: white; }"));

    // displayArea_ and column_ have no parent until the row layout below adds them to this pane.
    displayArea_ = new QWidget;
    auto* areaLayout = new QVBoxLayout(displayArea_);
    areaLayout->setContentsMargins(0, 5, 0, 0);

    column_ = new QWidget;
    auto* buttons = new QVBoxLayout(column_);
    buttons->setContentsMargins(0, 12, 4, 0);
    buttons->setSpacing(kButtonGap);
    addSensorButton_ = new PaneButton(QStringLiteral("add_box"));
    addSensorButton_->setObjectName(QStringLiteral("AddSensorButton"));
    addSensorButton_->setToolTip(QStringLiteral("Chọn Số Đo"));
    kindButton_ = new PaneButton(kieuhienthi::iconOf(kieuHienthi_));
    kindButton_->setObjectName(QStringLiteral("KindButton"));
    kindButton_->setToolTip(QStringLiteral("Kiểu Hiển Thị"));
    phantichButton_ = new PhantichButton(
        [this](analysis::AnalysisKind kind) { handleKieuphantich(kind); }, context_.stopRun,
        [this](analysis::CurveModel model) { handleCurveModel(model); });
    analysisBox_ = new PhantichBox(context_.state.channels);
    // The three buttons and the analysis box line up on the right; the stretch keeps them at the
    // top.
    for (QWidget* b : std::initializer_list<QWidget*>{addSensorButton_, kindButton_,
                                                      phantichButton_, analysisBox_})
        buttons->addWidget(b, 0, Qt::AlignRight);
    buttons->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The display takes 90% of the width and the button column 10% in full-width panes, otherwise
    // 80% and 20%.
    row->addWidget(displayArea_, fullWidth_ ? 9 : 8);
    row->addWidget(column_, fullWidth_ ? 1 : 2);

    // Results combined by combinedStream_ rebuild the analysis box.
    connect(&combinedStream_, &analysis::CombinedStream::combined, analysisBox_,
            &PhantichBox::buildPhantich);
    connect(addSensorButton_, &QAbstractButton::clicked, this, &BocucBase::openChannelPopup);
    connect(kindButton_, &QAbstractButton::clicked, this, &BocucBase::openKindPopup);

    // The display is built last because getBocucWidget connects to this pane's signals and reads
    // its channel list; watch then covers every widget already inside the pane.
    display_ = getBocucWidget();
    areaLayout->addWidget(display_);
    watch(this);
}

BocucBase::~BocucBase() = default;

void BocucBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Buttons take 75% of the column width but no less than 40 px: a 200 px column gives 150 px
    // buttons, a 40 px column 40 px ones.
    const int w = qMax(kButtonHeight, int(column_->width() * 0.75));
    for (PaneButton* b :
         std::initializer_list<PaneButton*>{addSensorButton_, kindButton_, phantichButton_})
        b->setFixedWidth(w);
    analysisBox_->setFixedWidth(w);
}

QWidget* BocucBase::getBocucWidget() {
    // Every display shares the stream, the added-sensor stream, the channel list and the viewing
    // state; only the chart and the table take analysis kinds and send cut points back through
    // postDiemcat.
    switch (kieuHienthi_) {
        case DisplayKind::dothi: {
            auto* chart = new ManhinhDothi(stream_, streamAddSensor_, listCambienHienthi_,
                                           context_.state.viewing);
            chart->setCurveModel(curveModel_);
            connect(this, &BocucBase::kieuPhantich, chart, &ManhinhDothi::setKieuPhantich);
            connect(this, &BocucBase::curveModel, chart, &ManhinhDothi::setCurveModel);
            connect(chart, &ManhinhDothi::diemcat, this, &BocucBase::postDiemcat);
            return chart;
        }
        case DisplayKind::so:
            return new ManhinhSo(stream_, streamAddSensor_, listCambienHienthi_,
                                 context_.state.viewing);
        case DisplayKind::bang: {
            auto* table = new ManhinhBang(stream_, streamAddSensor_, listCambienHienthi_,
                                          context_.state.viewing);
            connect(this, &BocucBase::kieuPhantich, table->table(), &TableData::setKieuPhantich);
            connect(table->table(), &TableData::diemcat, this, &BocucBase::postDiemcat);
            return table;
        }
        case DisplayKind::dongho:
            return new ManhinhDongho(stream_, streamAddSensor_, listCambienHienthi_,
                                     context_.state.viewing);
        default:
            return blankArea(QStringLiteral("BlankDisplay"));
    }
}

void BocucBase::bookkeep(const CambienHienthi& c) {
    const auto shown = std::find_if(listCambienHienthi_.begin(), listCambienHienthi_.end(),
                                    [&](const CambienHienthi& e) { return sameChannel(e, c); });
    // Chart and table toggle a channel in or out of a list of many; number and dial hold at most
    // one. Example in number mode with [A]: picking B gives [B], picking B again gives [].
    switch (kieuHienthi_) {
        case DisplayKind::dothi:
        case DisplayKind::bang:
            if (shown != listCambienHienthi_.end())
                listCambienHienthi_.erase(shown);
            else
                listCambienHienthi_.append(c);
            break;
        case DisplayKind::so:
        case DisplayKind::dongho:
            if (shown != listCambienHienthi_.end()) {
                listCambienHienthi_.erase(shown);
            } else {
                listCambienHienthi_.clear();
                listCambienHienthi_.append(c);
            }
            break;
        default:
            break;
    }
    update();
}

void BocucBase::handleKieuhienthi(DisplayKind kind) {
    if (kind == kieuHienthi_) return;  // the same kind keeps its channels and its display
    listCambienHienthi_.clear();
    kieuHienthi_ = kind;
    kindButton_->setIconName(kieuhienthi::iconOf(kind));
    // The results on show came from the display that goes: the box empties.
    if (combinedStream_.results() && !combinedStream_.results()->isEmpty()) postDiemcat({});
    QWidget* next = getBocucWidget();
    // The layout hands back the old widget's item, which is ours to delete.
    delete displayArea_->layout()->replaceWidget(display_, next);
    delete display_;
    display_ = next;
}

void BocucBase::handleKieuphantich(analysis::AnalysisKind kind) {
    // The analysis box takes the kind before the display answers it with results.
    combinedStream_.addKind(kind);
    // combinedStream_ records the kind first, so the results a display sends back in answer
    // already find the kind there.
    emit kieuPhantich(kind);
}

void BocucBase::handleCurveModel(analysis::CurveModel model) {
    curveModel_ = model;
    emit curveModel(model);
}

void BocucBase::postDiemcat(const analysis::Results& results) {
    combinedStream_.addResults(results);
    emit diemcat(results);
}

void BocucBase::onChoncambien(const CambienHienthi& c) {
    // The list holds the pick before the display hears of it: a display started in between
    // reads the list.
    bookkeep(c);
    streamAddSensor_.add(c);
}

void BocucBase::openChannelPopup() {
    if (channelPopup_) return;  // one pop-up per button
    // The callbacks hold a QPointer, so a pop-up outliving the pane calls nothing on a deleted
    // pane.
    QPointer<BocucBase> self(this);
    auto* panel = new PopupChonsodo(
        context_.state.channels.channels(), context_.state.viewing.storedRun(),
        [self] {
            if (self && self->channelPopup_) self->channelPopup_->close();
        },
        [self](const CambienHienthi& c) {
            if (self) self->onChoncambien(c);
        },
        listCambienHienthi_);
    // channelPopup_ is what the guard above checks to refuse a second pop-up.
    channelPopup_ = Overlay::open(this, panel);
}

void BocucBase::openKindPopup() {
    if (kindPopup_) return;
    QPointer<BocucBase> self(this);
    auto* panel = new Popupkieuhienthi([self](DisplayKind kind) {
        if (!self) return;
        // The pop-up closes before the kind changes and the display is rebuilt.
        if (self->kindPopup_) self->kindPopup_->close();
        self->handleKieuhienthi(kind);
    });
    kindPopup_ = Overlay::open(this, panel);
}

}  // namespace dolab::ui

namespace dolab::ui {

QString BocucBase::pictureTitle() const {
    // Without a run source the title is built from an empty PictureRun.
    return panepicture::titleText(runSource_ ? runSource_() : PictureRun{}, listCambienHienthi_);
}

QImage BocucBase::picture() { return panepicture::renderImage(*this, pictureTitle()); }

QByteArray BocucBase::svgPicture() { return panepicture::renderSvg(*this, pictureTitle()); }

void BocucBase::copyPicture() { QGuiApplication::clipboard()->setImage(picture()); }

QCoro::Task<void> BocucBase::savePicture(PictureFormat format) {
    // The pane as it is shown now, before the name dialog covers the window.
    const bool png = format == PictureFormat::Png;
    // Only one of image and svg is filled; writePicture chooses the format by whether the image is
    // null.
    const QImage image = png ? picture() : QImage();
    const QByteArray svg = png ? QByteArray() : svgPicture();
    // An unset documents folder falls back to the default one, as the history dialog's exports do.
    const QString folder =
        documents_.isEmpty() ? HistoryDialogContent::defaultDocumentsFolder() : documents_;
    const QString path = co_await HistoryDialogContent::askSavePath(
        folder, png ? QStringLiteral(".png") : QStringLiteral(".svg"));
    // An empty path means the user gave no name, so nothing is written.
    if (path.isEmpty()) co_return;
    // The job captures the path and the picture by value and runs on a worker thread; nothing
    // after the await touches the pane's members.
    auto job = [path, image, svg] { return writePicture(path, image, svg); };
    QCoro::Task<QString> work = onWorker(std::move(job));
    const QString error = co_await work;
    if (error.isEmpty()) {
        // Success shows the path in the platform's separators for 5000 ms; failure is logged and
        // shown in the error colour.
        SnackBar::show(QStringLiteral("File được lưu tại: ") + QDir::toNativeSeparators(path),
                       5000);
    } else {
        logLine(QStringLiteral("Error saving picture: ") + error);
        SnackBar::show(QStringLiteral("Lỗi khi lưu file: ") + error, SnackBar::kDefaultMs,
                       SnackBar::kErrorRed);
    }
}

// The save runs without being awaited; guarded logs any exception it throws.
void BocucBase::startSavePicture(PictureFormat format) { guarded(savePicture(format)); }

void BocucBase::openPictureMenu(QPoint globalPos) {
    // While pictureMenu_ is set a second menu is refused; the menu deletes itself when closed.
    if (pictureMenu_) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PictureMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<BocucBase> self(this);
    // add creates an action and, when keys are given, shows them as its shortcut; the triggered
    // connection uses this as context, so it ends with the pane.
    const auto add = [&](const QString& text, QKeySequence keys, std::function<void()> act) {
        QAction* a = menu->addAction(text);
        if (!keys.isEmpty()) {
            // Shown in the menu; the main window's keys do the same on the pane under the pointer.
            a->setShortcut(keys);
            a->setShortcutContext(Qt::WidgetShortcut);
            a->setShortcutVisibleInContextMenu(true);
        }
        connect(a, &QAction::triggered, this, std::move(act));
    };
    add(QStringLiteral("Lưu ảnh PNG"), QKeySequence(Qt::CTRL | Qt::Key_S), [self] {
        if (self) self->startSavePicture(PictureFormat::Png);
    });
    add(QStringLiteral("Lưu ảnh SVG"), {}, [self] {
        if (self) self->startSavePicture(PictureFormat::Svg);
    });
    add(QStringLiteral("Sao chép ảnh"), QKeySequence(Qt::CTRL | Qt::Key_C), [self] {
        if (self) self->copyPicture();
    });
    pictureMenu_ = menu;
    menu->popup(globalPos);
}

QMenu* BocucBase::pictureMenu() const { return pictureMenu_; }

void BocucBase::contextMenuEvent(QContextMenuEvent* event) {
    // A right click cancels a pending long press, so the menu does not open a second time.
    longPress_.reset();
    openPictureMenu(event->globalPos());
    event->accept();
}

// Installs this pane's filter on a widget and, recursively, on its widgets; a non-widget is
// skipped together with its children.
void BocucBase::watch(QObject* object) {
    if (!object->isWidgetType()) return;
    object->installEventFilter(this);
    for (QObject* child : object->children()) watch(child);
}

bool BocucBase::event(QEvent* event) {
    // A child added to the pane itself is watched here; the filter skips ChildAdded for the pane,
    // which also carries the filter, so it is not handled twice.
    if (event->type() == QEvent::ChildAdded) watch(static_cast<QChildEvent*>(event)->child());
    return QWidget::event(event);
}

bool BocucBase::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched != this) watch(static_cast<QChildEvent*>(event)->child());
            break;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Only a left press starts a long press; the new timer takes the place of any earlier
            // one in longPress_.
            if (e->button() != Qt::LeftButton) break;
            longPressAt_ = e->globalPosition().toPoint();
            QPointer<BocucBase> self(this);
            // When kLongPressMs pass without a release, a large move or a hide, the menu opens
            // where the press began; the QPointer stops the callback once the pane is gone.
            longPress_ = clock_->start(kLongPressMs, false, [self] {
                if (!self) return;
                self->longPress_.reset();
                self->openPictureMenu(self->longPressAt_);
            });
            break;
        }
        case QEvent::MouseMove: {
            if (!longPress_) break;
            const QPoint moved =
                static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - longPressAt_;
            // Moving at least the platform's drag distance, for example dragging across a chart,
            // cancels the long press.
            if (moved.manhattanLength() >= QGuiApplication::styleHints()->startDragDistance())
                longPress_.reset();
            break;
        }
        case QEvent::MouseButtonRelease:
            longPress_.reset();
            break;
        case QEvent::Hide:
            // Only a hide of the pane itself cancels the long press.
            if (watched == this) longPress_.reset();
            break;
        default:
            break;
    }
    // The filter only observes: every event continues to the watched widget.
    return QWidget::eventFilter(watched, event);
}

}  // namespace dolab::ui
