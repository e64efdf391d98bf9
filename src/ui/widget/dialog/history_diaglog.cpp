// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/history_diaglog.h"

#include <qcorosignal.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "acquisition/runcontrol.h"
#include "ble/bleclient.h"
#include "ble/bletypes.h"
#include "chart/comparison.h"
#include "common/csvopendialog.h"
#include "common/icons.h"
#include "common/modaldialog.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "common/spinner.h"
#include "manager/connection_manager.h"
#include "state/channelregistry.h"
#include "store/historytexts.h"
#include "store/keyvaluestore.h"
#include "store/runcsv.h"
#include "store/runhistory.h"
#include "store/runxlsx.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "util/worker.h"

namespace dolab::ui {
namespace {

// Disabled action icons draw both their icon and their label in this colour.
const QColor kGrey(0x9E, 0x9E, 0x9E);
// The storage entry for the remembered CSV paths, a JSON array that savedCsvPaths reads and
// prunes.
const QString kSavedPathsKey = QStringLiteral("saved_csv_paths");
// Work that finishes within this many milliseconds never shows the spinner.
constexpr int kSpinnerDelayMs = 300;

// A BleError gives its own message text; any other exception falls back to what(), read as UTF-8.
QString errorText(const std::exception& e) {
    if (const auto* ble = dynamic_cast<const BleError*>(&e)) return ble->message();
    return QString::fromUtf8(e.what());
}

/// One run of the list: a check mark (or the same width of blank) and its text; a tap toggles it.
class HistoryRow : public QWidget {
public:
    // The accessible name is the row text, so each row can be found by what it shows.
    HistoryRow(const QString& text, bool selected, std::function<void()> onTap)
        : text_(text), selected_(selected), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("HistoryRow"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        setAccessibleName(text);
    }
    QString text() const { return text_; }
    bool selected() const { return selected_; }

protected:
    // The text always starts at 16 + 24 + 12 = 52 px, whether or not the 24 px check is drawn, so
    // selected and unselected rows line up. A light line along the bottom edge separates each row
    // from the next.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (selected_)
            p.drawPixmap(QPointF(16, (height() - 24) / 2.0),
                         iconPixmap(QStringLiteral("check"), QColor(0x4C, 0xAF, 0x50), 24));
        QFont f = font();
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(rect().adjusted(16 + 24 + 12, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   text_);
        p.setPen(QColor(0xEE, 0xEE, 0xEE));
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The tap fires only for a left-button release inside the row, so pressing and then
        // dragging out cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    QString text_;
    bool selected_;
    std::function<void()> onTap_;
};

QPushButton* textButton(const QString& text, const QColor& colour, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    // With auto-default off, pressing Enter in a dialog does not click this button; the name field
    // handles Enter itself through returnPressed.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    // colour.name() gives "#RRGGBB", so any alpha in the colour is dropped from the style.
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 15px; font-weight: 600;"
                                    " padding: 6px 14px; border: none; }")
                         .arg(colour.name()));
    return b;
}

/// An alert's content: a bold title and a column for the rest.
QWidget* alertContent(const QString& title, QVBoxLayout*& column) {
    // The widget is created without a parent; each caller hands it to a new ModalDialog.
    auto* content = new QWidget;
    content->setMinimumWidth(360);
    // The column is returned through the reference, so callers add their own widgets below the
    // title.
    column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(14);
    auto* titleLabel = new QLabel(title, content);
    titleLabel->setObjectName(QStringLiteral("AlertTitle"));
    titleLabel->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    column->addWidget(titleLabel);
    return content;
}

/// Opens `dialog` (giving the keyboard to `focus` when set) and completes with its result once it
/// has finished; the dialog is deleted then. Not deleted on close: the wait resumes through a
/// queued call that a dialog deleted first would take with it.
QCoro::Task<int> runDialog(ModalDialog* dialog, QWidget* focus = nullptr) {
    // If something else deletes the dialog while it is open, the guard turns null and the
    // deleteLater below is skipped.
    QPointer<ModalDialog> guard(dialog);
    dialog->open();
    // Focus is given after open(), once the dialog is shown, so the field receives the keyboard.
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    // The result is the code passed to finished: Accepted from accept(), Rejected from reject().
    const int result = co_await qCoro(dialog, &QDialog::finished);
    if (guard) guard->deleteLater();
    co_return result;
}

/// A spinner over the window that appears only when the work it covers takes longer than
/// `kSpinnerDelayMs`, and goes with this object.
class DelayedSpinner {
public:
    DelayedSpinner() {
        // Single-shot: the spinner dialog is built at most once per object.
        timer_.setSingleShot(true);
        // The timer is a member, so this connection ends with the object and the callback cannot
        // run after destruction.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("FileSpinner"));
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(32, 32, 32, 32);
            column->addWidget(new Spinner, 0, Qt::AlignCenter);
            // The spinner dialog has no parent and is tracked only through the QPointer.
            dialog_ = new ModalDialog(content, nullptr, 12);
            // The user cannot click the spinner away while the covered work is still running.
            dialog_->setBarrierDismissible(false);
            // Deleted on close, so the close() in the destructor also frees it, and the QPointer
            // then reads null.
            dialog_->setAttribute(Qt::WA_DeleteOnClose);
            dialog_->open();
        });
        // The delay counts from construction, so the spinner object must be created just before
        // the work starts.
        timer_.start(kSpinnerDelayMs);
    }
    // Stopping the timer first means work that ends before the delay never shows a spinner; a
    // spinner already shown is closed.
    ~DelayedSpinner() {
        timer_.stop();
        if (dialog_) dialog_->close();
    }

private:
    QTimer timer_;
    QPointer<ModalDialog> dialog_;
};

// Fire-and-forget flows catch and log their own failures.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString what) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        logLine(what + errorText(e));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ActionIcon::ActionIcon(const QString& label, const QString& iconName, QWidget* parent)
    : QAbstractButton(parent), iconName_(iconName) {
    setText(label);
    // The object name equals the label, so the button can be looked up by its label text.
    setObjectName(label);
    setCursor(Qt::PointingHandCursor);
}

// The height is the 28 px icon, 6 px of gaps, one line of text and 8 px below; a 16 px font height
// gives 64×58.
QSize ActionIcon::sizeHint() const { return QSize(64, 28 + 6 + fontMetrics().height() + 8); }

void ActionIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Both icon and label take one colour, so a disabled button greys out as a whole.
    const QColor colour = isEnabled() ? argb(bangMau::xanhdatroi) : kGrey;
    // The icon is centred horizontally, 4 px from the top.
    p.drawPixmap(QPointF((width() - 28) / 2.0, 4), iconPixmap(iconName_, colour, 28));
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(colour);
    // The label box starts at y = 36, just under the icon, and fills the rest of the height.
    p.drawText(QRect(0, 4 + 28 + 4, width(), height() - 36), Qt::AlignHCenter | Qt::AlignTop,
               text());
}

// ---------------------------------------------------------------------------------------------

HistoryDialogContent::HistoryDialogContent(RunHistory& history, KeyValueStore& storage,
                                           BleClient& client, ConnectionManager& connections,
                                           RunControl& runControl, ViewAction onView,
                                           QWidget* parent)
    : QWidget(parent),
      history_(history),
      storage_(storage),
      client_(client),
      connections_(connections),
      runControl_(runControl),
      onView_(std::move(onView)) {
    setObjectName(QStringLiteral("HistoryDialogContent"));
    const QSize screen = screenSize();
    // The content takes 35% of the screen's width and 60% of its height, with floors of 320 and
    // 300 px. A 1920×1080 screen gives 672×648; an 800×480 screen gives 320×300.
    setFixedSize(qMax(320, int(screen.width() * 0.35)), qMax(300, int(screen.height() * 0.60)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Lịch sử"));
    title->setObjectName(QStringLiteral("HistoryTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(48);
    title->setStyleSheet(
        QStringLiteral("background: %1; color: white; font-size: 18px; font-weight: bold;"
                       " border-top-left-radius: 16px; border-top-right-radius: 16px;")
            .arg(argb(bangMau::xanhdatroi).name()));
    column->addWidget(title);

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(8, 8, 8, 8);
    mo_ = new ActionIcon(QStringLiteral("Mở"), QStringLiteral("folder_open"));
    luu_ = new ActionIcon(QStringLiteral("Lưu"), QStringLiteral("save"));
    xem_ = new ActionIcon(QStringLiteral("Xem"), QStringLiteral("visibility"));
    xoa_ = new ActionIcon(QStringLiteral("Xóa"), QStringLiteral("delete"));
    soSanh_ = new ActionIcon(QStringLiteral("So sánh"), QStringLiteral("multiline_chart"));
    // Each icon gets stretch 1, so the five share the row's width equally.
    for (ActionIcon* b : {mo_, luu_, xem_, xoa_, soSanh_}) actions->addWidget(b, 1);
    column->addLayout(actions);

    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #BDBDBD;"));
    column->addWidget(divider);

    empty_ = new QLabel(QStringLiteral("Không có dữ liệu"));
    empty_->setObjectName(QStringLiteral("HistoryEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("font-size: 15px; color: #616161;"));
    // The empty label and the scroll area both stretch; rebuild shows exactly one of them.
    column->addWidget(empty_, 1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("HistoryScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    list_ = new QVBoxLayout(body);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    // The trailing stretch keeps rows packed at the top; rebuild inserts each row before it.
    list_->addStretch(1);
    scroll->setWidget(body);
    // Rows sit on the panel's white, not on the scroll area's default grey.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(scroll, 1);

    QPointer<HistoryDialogContent> self(this);
    connect(mo_, &QAbstractButton::clicked, this, [self] {
        // The import runs on without being awaited here; guarded logs any exception it throws,
        // with this prefix.
        if (self) guarded(self->importCsv(), QStringLiteral("Error importing CSV: "));
    });
    connect(luu_, &QAbstractButton::clicked, this, [self] {
        if (self) guarded(self->exportSelectedCsv(), QStringLiteral("Error exporting CSV: "));
    });
    // These three handlers run synchronously and need no guard.
    connect(xem_, &QAbstractButton::clicked, this, &HistoryDialogContent::onXem);
    connect(xoa_, &QAbstractButton::clicked, this, &HistoryDialogContent::onXoa);
    connect(soSanh_, &QAbstractButton::clicked, this, &HistoryDialogContent::onSoSanh);

    loadHistory();
}

void HistoryDialogContent::loadHistory() {
    // A snapshot of the history; the indices in selectedRows_ always refer to positions in this
    // list.
    historyList_ = history_.runs();
    rebuild();
}

void HistoryDialogContent::rebuild() {
    // Every rebuild discards all rows and creates them again. Old rows are hidden at once so they
    // vanish now, and are deleted later, from the event loop.
    for (QWidget* row : std::as_const(rows_)) {
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    const bool empty = historyList_.empty();
    empty_->setVisible(empty);
    // The scroll area is looked up by the object name set in the constructor; renaming it there
    // makes this lookup return null.
    findChild<QScrollArea*>(QStringLiteral("HistoryScroll"))->setVisible(!empty);
    QPointer<HistoryDialogContent> self(this);
    for (size_t i = 0; i < historyList_.size(); ++i) {
        const int index = int(i);
        // A row is drawn selected when its index appears anywhere in selectedRows_.
        const bool selected =
            std::find(selectedRows_.begin(), selectedRows_.end(), index) != selectedRows_.end();
        // self is captured so the deferred toggle is dropped if the content has gone. The timer's
        // context object gives the same protection.
        auto* row = new HistoryRow(history::rowText(*historyList_[i]), selected, [self, index] {
            // Deferred: the row that was tapped is replaced by the rebuild.
            QTimer::singleShot(0, self.data(), [self, index] {
                if (self) self->toggleRow(index);
            });
        });
        // count() - 1 is the position of the trailing stretch, so the rows stay in history order
        // above it.
        list_->insertWidget(list_->count() - 1, row);
        rows_ << row;
    }
    // Viewing needs exactly one selected run; whether a comparison is possible depends only on the
    // count, through canCompare.
    xem_->setEnabled(selectedRows_.size() == 1);
    soSanh_->setEnabled(chart::comparison::canCompare(selectedRows_.size()));
}

void HistoryDialogContent::toggleRow(int index) {
    // An index outside the current list is ignored, since the list may have changed between the
    // tap and this deferred call.
    if (index < 0 || index >= int(historyList_.size())) return;
    const auto at = std::find(selectedRows_.begin(), selectedRows_.end(), index);
    // The selection keeps tap order: tapping row 3 and then row 1 gives {3, 1}. Comparison and
    // export both use that order.
    if (at != selectedRows_.end())
        selectedRows_.erase(at);
    else
        selectedRows_.push_back(index);
    rebuild();
}

void HistoryDialogContent::onXem() {
    if (selectedRows_.size() != 1) return;
    // The run and the callback go into locals before the dialog closes, so the call does not go
    // through this object afterwards.
    const RunPtr run = historyList_[size_t(selectedRows_.front())];
    const ViewAction view = onView_;
    closeDialog();
    if (view) view(run);
}

void HistoryDialogContent::onSoSanh() {
    if (!chart::comparison::canCompare(selectedRows_.size())) return;
    std::vector<RunPtr> runs;
    // The runs are compared in the order they were selected.
    for (int i : selectedRows_) runs.push_back(historyList_[size_t(i)]);
    const CompareAction compare = onCompare_;
    closeDialog();
    if (compare) compare(std::move(runs));
}

void HistoryDialogContent::onXoa() {
    // Rows are removed by their snapshot indices. The list is then reloaded and the selection
    // cleared, because the remaining rows shift to new indices.
    history_.remove(selectedRows_);
    historyList_ = history_.runs();
    selectedRows_.clear();
    rebuild();
}

void HistoryDialogContent::closeDialog() {
    // ModalDialog::of gives the dialog that holds this content; when there is none, nothing
    // happens.
    if (ModalDialog* dialog = ModalDialog::of(this)) dialog->close();
}

QString HistoryDialogContent::documentsFolder() const {
    // A non-empty documents_ overrides the system folder.
    return documents_.isEmpty() ? defaultDocumentsFolder() : documents_;
}

// Only string entries naming existing files are kept, in their stored order. If anything was
// dropped, the pruned list is written back. For example, ["a.csv", 5, "gone.csv"], where only
// a.csv exists, returns ["a.csv"] and stores that. A missing or non-array entry returns an empty
// list and writes nothing.
QStringList HistoryDialogContent::savedCsvPaths() {
    QStringList kept;
    bool dropped = false;
    if (const auto stored = storage_.read(kSavedPathsKey); stored && stored->is_array()) {
        for (const auto& entry : *stored) {
            if (!entry.is_string()) {
                dropped = true;
                continue;
            }
            const QString path = QString::fromStdString(entry.get<std::string>());
            if (QFileInfo(path).isFile())
                kept << path;
            else
                dropped = true;
        }
    }
    // The store is written only when an entry was dropped, so an unchanged list causes no write.
    if (dropped) {
        auto list = KeyValueStore::Json::array();
        for (const QString& p : std::as_const(kept)) list.push_back(p.toStdString());
        storage_.write(kSavedPathsKey, std::move(list));
    }
    return kept;
}

QString HistoryDialogContent::extensionOf(ExportType type) {
    // Any type other than Xlsx maps to ".csv".
    return type == ExportType::Xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
}

QCoro::Task<void> HistoryDialogContent::exportSelectedCsv() {
    QPointer<HistoryDialogContent> self(this);
    // Everything the export needs, taken now: the dialog may be closed while it waits.
    std::vector<RunPtr> runs;
    // With nothing selected, every run is exported; otherwise the selected runs are exported in
    // tap order.
    if (selectedRows_.empty()) {
        runs = historyList_;
    } else {
        for (int i : selectedRows_) runs.push_back(historyList_[size_t(i)]);
    }
    // The folder, the hook and the sheet size are passed by value, so the export never reads
    // members after this point.
    co_await exportRuns(std::move(runs), documentsFolder(), beforeWork_, sheetRows_);
    // This is emitted also when the user cancels or the write fails, because exportRuns returns
    // normally then. If it throws, guarded catches the exception and nothing is emitted.
    if (self) emit self->fileWorkDone();
}

QString HistoryDialogContent::defaultDocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When the platform reports no Documents location, the home folder is used.
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QCoro::Task<QString> HistoryDialogContent::askSavePath(QString folder, QString extension) {
    // The loop asks again until the path is new or the user agrees to overwrite. Cancelling, or
    // confirming an empty name, returns an empty string. For example, "data" in /x gives
    // /x/data.csv; if that file exists and the user picks rename, the name dialog opens again.
    while (true) {
        const std::optional<QString> name = co_await showFileNameDialog(nullptr, extension);
        if (!name) co_return QString();
        const QString fileName = *name + extension;
        const QString path = folder + QLatin1Char('/') + fileName;
        if (!QFileInfo::exists(path)) co_return path;
        if (co_await askOverwrite(nullptr, fileName)) co_return path;
    }
}

QCoro::Task<void> HistoryDialogContent::exportRuns(std::vector<RunPtr> runs, QString folder,
                                                   std::function<void()> beforeWork,
                                                   std::size_t sheetRows) {
    QString path;
    // type carries over between rounds, so asking again preselects the type chosen last time.
    ExportType type = ExportType::Csv;
    while (true) {
        const std::optional<ExportName> chosen = co_await showFileNameDialog(nullptr, type);
        if (!chosen) co_return;
        type = chosen->type;
        const QString fileName = chosen->name + extensionOf(type);
        path = folder + QLatin1Char('/') + fileName;
        if (!QFileInfo::exists(path)) break;
        if (co_await askOverwrite(nullptr, fileName)) break;
    }

    xlsx::WriteResult written;
    {
        // The spinner's scope ends before the result is shown, so the spinner closes before the
        // snack bar appears.
        DelayedSpinner spinner;
        // Named before the wait: a capturing lambda as a temporary of a co_await expression is
        // destroyed twice by GCC 12.
        auto job = [runs, path, type, sheetRows, beforeWork] {
            if (beforeWork) beforeWork();
            if (type == ExportType::Xlsx) return xlsx::writeRunsFile(runs, path, sheetRows);
            // The CSV writer's result becomes the error field, and a CSV always counts as one
            // sheet.
            return xlsx::WriteResult{csv::writeRunsFile(runs, path), 1};
        };
        QCoro::Task<xlsx::WriteResult> work = onWorker(std::move(job));
        written = co_await work;
    }
    // An empty error means success; a sheet count above one appends that count to the message,
    // which stays for 5000 ms.
    if (written.error.isEmpty()) {
        QString text = QStringLiteral("File được lưu tại: ") + QDir::toNativeSeparators(path);
        if (written.sheets > 1)
            text += QStringLiteral(" (dữ liệu được chia thành %1 trang tính)").arg(written.sheets);
        SnackBar::show(text, 5000);
    } else {
        logLine((type == ExportType::Xlsx ? QStringLiteral("Error saving XLSX: ")
                                          : QStringLiteral("Error saving CSV: ")) +
                written.error);
        SnackBar::show(QStringLiteral("Lỗi khi lưu file: ") + written.error, SnackBar::kDefaultMs,
                       SnackBar::kErrorRed);
    }
}

QCoro::Task<void> HistoryDialogContent::importCsv() {
    QPointer<HistoryDialogContent> self(this);
    // The long-lived objects: the dialog may be closed while the file is read.
    RunHistory& history = history_;
    BleClient& client = client_;
    ConnectionManager& connections = connections_;
    RunControl& runControl = runControl_;
    const std::function<void()> beforeWork = beforeWork_;
    const FileChooser chooser = chooser_;

    QString path;
    const QStringList saved = savedCsvPaths();
    // Remembered paths are offered first. Closing that list without a choice leaves the path empty
    // and falls through to the file chooser.
    if (!saved.isEmpty()) path = co_await chooseSavedPath(nullptr, saved);
    if (path.isEmpty()) {
        // An injected chooser_ replaces the file dialog.
        if (chooser) {
            path = co_await chooser();
        } else {
            // self may have gone during the previous wait; the home folder is then used.
            path = co_await chooseCsvFile(self ? self->documentsFolder() : QDir::homePath(),
                                          QStringLiteral("CsvOpenDialog"));
        }
    }
    // Cancelling every chooser ends here, and fileWorkDone is not emitted.
    if (path.isEmpty()) co_return;

    csv::ReadResult read;
    {
        DelayedSpinner spinner;
        auto job = [path, beforeWork] {
            if (beforeWork) beforeWork();
            return csv::readRunsFile(path);
        };
        QCoro::Task<csv::ReadResult> work = onWorker(std::move(job));
        read = co_await work;
    }
    // A read error and a file with no runs are both treated as a failure.
    if (!read.error.isEmpty() || read.runs.empty()) {
        // Nothing changes: the devices stay connected and the history stays as it was.
        logLine(QStringLiteral("Error reading CSV ") + path + QStringLiteral(": ") +
                (read.error.isEmpty() ? QStringLiteral("no run found") : read.error));
        SnackBar::show(QStringLiteral("Không đọc được dữ liệu từ file CSV"), SnackBar::kDefaultMs,
                       SnackBar::kErrorRed);
        if (self) emit self->fileWorkDone();
        co_return;
    }

    // The file gives runs: a running measurement ends (and is saved, then replaced with the
    // rest), the devices are let go, and the history becomes the file's runs.
    runControl.stop(StopReason::RunsImported);
    // The devices are collected before forgetAllDevices, so their links can still be closed
    // afterwards.
    const QList<BleDevice> devices = connections.channels().distinctDevices();
    connections.forgetAllDevices();

    std::vector<RunPtr> runs;
    runs.reserve(read.runs.size());
    // Each read run is moved into a shared const StoredRun; the entries of read.runs are left
    // moved-from.
    for (StoredRun& r : read.runs) runs.push_back(std::make_shared<const StoredRun>(std::move(r)));
    // The history is replaced even if the content has gone; only the list refresh needs self.
    history.replace(runs);
    if (self) {
        self->historyList_ = history.runs();
        self->selectedRows_.clear();
        self->rebuild();
    }

    // The disconnects run one at a time. A failure is logged and the loop moves on to the next
    // device; the loop stops if the client is destroyed.
    QPointer<BleClient> clientGuard(&client);
    for (const BleDevice& d : devices) {
        if (!clientGuard) break;
        try {
            co_await clientGuard->disconnectDevice(d.deviceId);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error disconnect to device: ") + errorText(e));
        }
    }
    // Emitted only after every disconnect has been tried.
    if (self) emit self->fileWorkDone();
}

namespace {

// The name dialog: a field whose hint names the extension of the chosen type and, when there is
// more than one type, a box to choose it. Gives the trimmed name and the index of the type.
QCoro::Task<std::optional<std::pair<QString, int>>> fileNameDialog(
    QWidget* owner, QList<std::pair<QString, QString>> types, int initial) {
    QVBoxLayout* column = nullptr;
    QWidget* content = alertContent(QStringLiteral("Nhập tên file"), column);
    content->setObjectName(QStringLiteral("FileNameDialog"));
    auto* field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("FileNameField"));
    field->setStyleSheet(QStringLiteral("QLineEdit { font-size: 15px; padding: 6px; }"));
    auto* box = new QComboBox(content);
    box->setObjectName(QStringLiteral("FileTypeBox"));
    box->setStyleSheet(QStringLiteral("QComboBox { font-size: 15px; padding: 4px 6px; }"));
    // Each item stores its extension as item data, and the hint reads the current item's
    // extension.
    for (const auto& [label, extension] : types) box->addItem(label, extension);
    // With a single type the box is hidden, and only the hint shows the extension.
    box->setVisible(types.size() > 1);
    auto showHint = [field, box] {
        field->setPlaceholderText(QStringLiteral("Tên file (không có ") +
                                  box->currentData().toString() + QLatin1Char(')'));
    };
    // The initial index is set before the connection is made, so showHint is called once by hand.
    box->setCurrentIndex(initial);
    showHint();
    // The field is the context, so the connection ends with the field.
    QObject::connect(box, &QComboBox::currentIndexChanged, field, showHint);
    auto* invalid = new QLabel(QStringLiteral("Tên file không hợp lệ"), content);
    invalid->setObjectName(QStringLiteral("FileNameInvalid"));
    invalid->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(SnackBar::kErrorRed.name()));
    // The error line stays hidden until a rejected name; the next edit hides it again.
    invalid->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = textButton(QStringLiteral("Hủy"), argb(bangMau::xanhdam), content);
    auto* ok = textButton(QStringLiteral("OK"), argb(bangMau::xanhdam), content);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addWidget(field);
    column->addWidget(box);
    column->addWidget(invalid);
    column->addLayout(buttons);

    auto* dialog = new ModalDialog(content, owner ? owner : mainWindow());
    // Shared between the accept lambda and this coroutine; it stays empty on cancel or on an empty
    // name.
    auto chosen = std::make_shared<std::optional<std::pair<QString, int>>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto accept = [dialog, field, invalid, chosen, box] {
        const QString name = field->text().trimmed();
        // An empty name closes the dialog with no result, which callers treat the same as a
        // cancel.
        if (name.isEmpty()) {
            dialog->accept();
            return;
        }
        // On an invalid name the dialog stays open.
        if (!history::isValidFileName(name)) {
            invalid->show();
            return;
        }
        *chosen = std::make_pair(name, box->currentIndex());
        dialog->accept();
    };
    // OK and Enter in the field go through the same check.
    QObject::connect(ok, &QPushButton::clicked, dialog, accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, accept);
    QObject::connect(field, &QLineEdit::textEdited, invalid, &QWidget::hide);
    co_await runDialog(dialog, field);
    // The shared value is read after the dialog has been deleted.
    co_return *chosen;
}

}  // namespace

QCoro::Task<std::optional<HistoryDialogContent::ExportName>>
HistoryDialogContent::showFileNameDialog(QWidget* owner, ExportType initial) {
    // Named before the wait: GCC 12 cannot keep a braced list alive across a co_await.
    QList<std::pair<QString, QString>> types;
    types.append({QStringLiteral("CSV (.csv)"), extensionOf(ExportType::Csv)});
    types.append({QStringLiteral("Excel (.xlsx)"), extensionOf(ExportType::Xlsx)});
    const auto chosen =
        co_await fileNameDialog(owner, std::move(types), initial == ExportType::Xlsx ? 1 : 0);
    if (!chosen) co_return std::nullopt;
    co_return ExportName{chosen->first, chosen->second == 1 ? ExportType::Xlsx : ExportType::Csv};
}

QCoro::Task<std::optional<QString>> HistoryDialogContent::showFileNameDialog(QWidget* owner,
                                                                             QString extension) {
    QList<std::pair<QString, QString>> types;
    // A single type whose label is its own extension, so the type box stays hidden.
    types.append({extension, extension});
    const auto chosen = co_await fileNameDialog(owner, std::move(types), 0);
    if (!chosen) co_return std::nullopt;
    co_return chosen->first;
}

QCoro::Task<bool> HistoryDialogContent::askOverwrite(QWidget* owner, QString fileName) {
    QVBoxLayout* column = nullptr;
    QWidget* content = alertContent(QStringLiteral("File đã tồn tại"), column);
    content->setObjectName(QStringLiteral("OverwriteDialog"));
    auto* text = new QLabel(QStringLiteral("File \"") + fileName + QStringLiteral("\"") +
                                QStringLiteral(" đã tồn tại. Bạn muốn ghi đè hay đổi tên khác?"),
                            content);
    text->setObjectName(QStringLiteral("OverwriteText"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("font-size: 15px;"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* rename = textButton(QStringLiteral("Đổi tên"), argb(bangMau::xanhdam), content);
    auto* overwrite = textButton(QStringLiteral("Ghi đè"), SnackBar::kErrorRed, content);
    buttons->addWidget(rename);
    buttons->addWidget(overwrite);
    column->addWidget(text);
    column->addLayout(buttons);

    auto* dialog = new ModalDialog(content, owner ? owner : mainWindow());
    QObject::connect(rename, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(overwrite, &QPushButton::clicked, dialog, &QDialog::accept);
    const int result = co_await runDialog(dialog);
    // Rename rejects and Overwrite accepts; any result other than Accepted counts as a no.
    co_return result == QDialog::Accepted;
}

QCoro::Task<QString> HistoryDialogContent::chooseSavedPath(QWidget* owner, QStringList paths) {
    QVBoxLayout* column = nullptr;
    QWidget* content = alertContent(QStringLiteral("Chọn file CSV đã lưu"), column);
    content->setObjectName(QStringLiteral("SavedPathsDialog"));
    auto* dialog = new ModalDialog(content, owner ? owner : mainWindow());
    auto chosen = std::make_shared<QString>();
    for (const QString& path : std::as_const(paths)) {
        // Each remembered path gets one button, labelled through savedPathLabel.
        auto* option = textButton(history::savedPathLabel(path), Qt::black, content);
        option->setObjectName(QStringLiteral("SavedPathOption"));
        option->setStyleSheet(
            option->styleSheet() +
            QStringLiteral("QPushButton { text-align: left; font-weight: normal; }"));
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, chosen, path] {
            *chosen = path;
            dialog->accept();
        });
        column->addWidget(option);
    }
    co_await runDialog(dialog);
    co_return *chosen;
}

}  // namespace dolab::ui
