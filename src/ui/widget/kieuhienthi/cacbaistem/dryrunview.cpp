// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/dryrunview.h"

#include <qcorosignal.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "common/csvopendialog.h"
#include "common/modaldialog.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "store/historytexts.h"
#include "store/runcsv.h"
#include "store/runhistory.h"
#include "util/log.h"
#include "util/worker.h"

namespace dolab::ui {

using program::DryRun;
using program::DryRunSpeed;

namespace {

// Must stay in the same order as the items added in dryRunSpeedBox: row i of any speed drop-down
// stands for kSpeeds[i], so its four entries cover rows 0 to 3.
constexpr DryRunSpeed kSpeeds[] = {DryRunSpeed::x1, DryRunSpeed::x10, DryRunSpeed::x100,
                                   DryRunSpeed::fastest};

// A strong button is filled purple, turns grey when disabled, and is used for "Chạy thử". Any
// other button is flat blue text, used for cancel and for opening a CSV file.
QPushButton* textButton(const QString& text, const QString& name, bool strong) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(strong ? QStringLiteral("QPushButton { background: #7b1fa2; color: white;"
                                             " font-size: 14px; font-weight: bold; border: none;"
                                             " border-radius: 6px; padding: 6px 14px; }"
                                             "QPushButton:disabled { background: #bdbdbd; }")
                            : QStringLiteral("QPushButton { color: #2460A8; font-size: 14px;"
                                             " font-weight: 600; padding: 6px 14px;"
                                             " border: none; }"));
    return b;
}

}  // namespace

QComboBox* dryRunSpeedBox(DryRunSpeed selected) {
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("dryRunSpeed"));
    box->addItems({QString::fromUtf8("×1"), QString::fromUtf8("×10"), QString::fromUtf8("×100"),
                   QString::fromUtf8("Nhanh nhất")});
    // Selects the row whose speed equals `selected`. If none matches, the box stays on the first
    // item, which Qt makes current when items are added to an empty box.
    for (int i = 0; i < 4; ++i)
        if (kSpeeds[i] == selected) box->setCurrentIndex(i);
    return box;
}

// qBound clamps the index, so -1 (nothing selected) gives x1 and anything above 3 gives fastest.
// kSpeeds is never read out of range.
DryRunSpeed dryRunSpeedAt(int index) { return kSpeeds[qBound(0, index, 3)]; }

// ---- the choice ----

DryRunChooser::DryRunChooser(const std::vector<RunPtr>& history, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DryRunChooser"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 12);
    column->setSpacing(10);
    auto* title = new QLabel(QString::fromUtf8("Chạy thử"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    column->addWidget(title);
    auto* hint = new QLabel(QString::fromUtf8(
        "Chọn một lần đo đã lưu hoặc một tệp CSV: chương trình chạy trên số liệu của lần đo, "
        "không gửi gì đến bo mạch."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size: 13px; color: #616161;"));
    column->addWidget(hint);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("dryRunRuns"));
    list_->setStyleSheet(QStringLiteral("font-size: 14px;"));
    list_->setMinimumHeight(160);
    // A stretch of 1 lets the run list take whatever height the dialog has to spare.
    column->addWidget(list_, 1);
    // Newest first: the run just measured is the one most often tried.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        // Null runs are skipped in both runs_ and the list, so list row i always matches runs_[i].
        // selectedRun relies on this.
        if (!*it) continue;
        runs_.push_back(*it);
        list_->addItem(history::rowText(**it));
    }

    auto* options = new QHBoxLayout;
    csv_ = textButton(QString::fromUtf8("Mở tệp CSV..."), QStringLiteral("dryRunCsv"), false);
    speed_ = dryRunSpeedBox(DryRunSpeed::x10);
    options->addWidget(csv_);
    options->addStretch(1);
    options->addWidget(new QLabel(QString::fromUtf8("Tốc độ:")));
    options->addWidget(speed_);
    column->addLayout(options);

    auto* buttons = new QHBoxLayout;
    cancel_ = textButton(QString::fromUtf8("Hủy"), QStringLiteral("dryRunCancel"), false);
    start_ = textButton(QString::fromUtf8("Chạy thử"), QStringLiteral("dryRunStart"), true);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(start_);
    column->addLayout(buttons);

    // Preselects the newest run. Start is enabled only when the current row maps to a run, which
    // is never the case with an empty history.
    if (!runs_.empty()) list_->setCurrentRow(0);
    start_->setEnabled(selectedRun() != nullptr);
    connect(list_, &QListWidget::currentRowChanged, this,
            [this] { start_->setEnabled(selectedRun() != nullptr); });
    // A double-click and the start button both emit chosen only while a run is selected, because
    // the receiver reads selectedRun() at that moment.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (selectedRun()) emit chosen();
    });
    connect(start_, &QPushButton::clicked, this, [this] {
        if (selectedRun()) emit chosen();
    });
    connect(cancel_, &QPushButton::clicked, this, &DryRunChooser::cancelled);
    // openCsv is a coroutine whose Task is not kept, so it runs on its own after the click handler
    // returns.
    connect(csv_, &QPushButton::clicked, this, [this] { openCsv(); });
}

void DryRunChooser::addRuns(const std::vector<RunPtr>& runs, const QString& fileName) {
    // `first` is the row the first added run will get. For example, with 3 history rows and 2 runs
    // from the file, row 3 is selected. If every run is null, the count does not change and the
    // selection stays as it was.
    const int first = list_->count();
    for (const RunPtr& run : runs) {
        if (!run) continue;
        runs_.push_back(run);
        list_->addItem(history::rowText(*run) + QStringLiteral(" (") + fileName +
                       QStringLiteral(")"));
    }
    if (list_->count() > first) list_->setCurrentRow(first);
}

DryRunChooser::RunPtr DryRunChooser::selectedRun() const {
    const int row = list_->currentRow();
    // The bounds check also covers -1, which is the row reported when nothing is selected.
    return row >= 0 && row < int(runs_.size()) ? runs_[size_t(row)] : nullptr;
}

DryRunSpeed DryRunChooser::speed() const { return dryRunSpeedAt(speed_->currentIndex()); }

QCoro::Task<void> DryRunChooser::openCsv() {
    // The widget may be destroyed while the file dialog is awaited, so `self` is checked before
    // any member is touched again.
    QPointer<DryRunChooser> self(this);
    QString path;
    if (chooser_) {
        path = co_await chooser_();
    } else {
        path = co_await chooseCsvFile(
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QStringLiteral("dryRunCsvDialog"));
    }
    // An empty path means the file choice was cancelled.
    if (path.isEmpty() || !self) co_return;
    co_await self->readCsv(path);
}

QCoro::Task<void> DryRunChooser::readCsv(QString path) {
    QPointer<DryRunChooser> self(this);
    // The job captures the path by value because it runs on a worker thread.
    auto job = [path] { return csv::readRunsFile(path); };
    const csv::ReadResult read = co_await onWorker(std::move(job));
    // A read error and a file without runs lead to the same result: a log line naming the cause
    // and a red snack bar. Nothing is added to the list.
    if (!read.error.isEmpty() || read.runs.empty()) {
        logLine(QStringLiteral("Error reading CSV ") + path + QStringLiteral(": ") +
                (read.error.isEmpty() ? QStringLiteral("no run found") : read.error));
        SnackBar::show(QString::fromUtf8("Không đọc được dữ liệu từ file CSV"),
                       SnackBar::kDefaultMs, SnackBar::kErrorRed);
        co_return;
    }
    // Checked only after the worker returns, because the chooser can be closed while the file is
    // being read.
    if (!self) co_return;
    std::vector<RunPtr> runs;
    for (const StoredRun& run : read.runs) runs.push_back(std::make_shared<const RunData>(run));
    // The file name is given without its directory, so the row reads like "<run text> (runs.csv)".
    self->addRuns(runs, QFileInfo(path).fileName());
}

ModalDialog* openDryRunChooser(
    QWidget* owner, const RunHistory* history,
    std::function<void(std::shared_ptr<const RunData>, DryRunSpeed)> onChosen) {
    // A null history gives an empty list, so only runs read from CSV files can be chosen.
    auto* chooser =
        new DryRunChooser(history ? history->runs() : std::vector<RunHistory::RunPtr>{});
    const QSize screen = screenSize();
    // Asks for 520 by 420 pixels, but no more than 80% of the screen width and 70% of its height.
    // On a 600-pixel-wide screen, for example, the width becomes 480.
    chooser->setMinimumSize(qMin(520, int(screen.width() * 0.8)),
                            qMin(420, int(screen.height() * 0.7)));
    auto* dialog = new ModalDialog(chooser, owner);
    dialog->setObjectName(QStringLiteral("dryRunDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(chooser, &DryRunChooser::cancelled, dialog, &QDialog::reject);
    QObject::connect(chooser, &DryRunChooser::chosen, dialog,
                     [dialog, chooser, onChosen = std::move(onChosen)] {
                         // The run and speed are read before accept(), because accept() closes the
                         // dialog, which is deleted on close along with the chooser it holds.
                         const auto run = chooser->selectedRun();
                         const DryRunSpeed speed = chooser->speed();
                         dialog->accept();
                         // onChosen may be empty; the dialog still closes.
                         if (onChosen) onChosen(run, speed);
                     });
    // open() shows the dialog window-modal and returns at once. The returned pointer lets the
    // caller reach the open dialog.
    dialog->open();
    return dialog;
}

// ---- the panel ----

DryRunPanel::DryRunPanel(Clock& clock, QWidget* parent) : QFrame(parent), clock_(clock) {
    setObjectName(QStringLiteral("DryRunPanel"));
    setStyleSheet(
        QStringLiteral("#DryRunPanel { background: #f3e5f5; border: 2px solid #7b1fa2;"
                       " border-radius: 8px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("dryRunTitle"));
    title_->setStyleSheet(QStringLiteral("font-weight: bold; color: #4a148c; font-size: 14px;"));
    time_ = new QLabel;
    time_->setObjectName(QStringLiteral("dryRunTime"));
    time_->setStyleSheet(QStringLiteral("font-size: 14px;"));
    speed_ = dryRunSpeedBox(DryRunSpeed::x10);
    stop_ = new QPushButton;
    stop_->setObjectName(QStringLiteral("dryRunStop"));
    stop_->setCursor(Qt::PointingHandCursor);
    head->addWidget(title_);
    head->addStretch(1);
    head->addWidget(time_);
    head->addWidget(speed_);
    head->addWidget(stop_);
    column->addLayout(head);
    lines_ = new QListWidget;
    lines_->setObjectName(QStringLiteral("dryRunLines"));
    lines_->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 13px;"));
    lines_->setFixedHeight(150);
    column->addWidget(lines_);

    // A speed change applies to the followed run immediately, even while it is running. With no
    // run followed, it is ignored.
    connect(speed_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (run_) run_->setSpeed(dryRunSpeedAt(index));
    });
    // A single button does two jobs: STOP while the run is running, and otherwise "Đóng", which
    // asks the owner to close the panel.
    connect(stop_, &QPushButton::clicked, this, [this] {
        if (run_ && run_->isRunning()) {
            run_->stop();
        } else {
            emit closeRequested();
        }
    });
    // The panel stays hidden until follow() is given a run.
    hide();
}

void DryRunPanel::follow(DryRun* run, const QString& title) {
    // Drops the previous run's connections so its later lines and refreshes no longer reach this
    // panel.
    if (run_) disconnect(run_, nullptr, this, nullptr);
    run_ = run;
    lines_->clear();
    title_->setText(QString::fromUtf8("Chạy thử: ") + title);
    if (run) {
        // Lines the run produced before being followed are copied first; later lines are appended
        // as lineAdded arrives.
        lines_->addItems(run->lines());
        connect(run, &DryRun::lineAdded, this, [this](const QString& line) {
            lines_->addItem(line);
            lines_->scrollToBottom();
            refresh();
        });
        connect(run, &DryRun::sent, this, [this] { refresh(); });
        connect(run, &DryRun::finished, this, [this] { refresh(); });
        // Blocks signals so that matching the box to the run's speed does not fire
        // currentIndexChanged and set the same speed back on the run.
        QSignalBlocker block(speed_);
        for (int i = 0; i < 4; ++i)
            if (kSpeeds[i] == run->speed()) speed_->setCurrentIndex(i);
    }
    refresh();
    QWidget::show();
}

void DryRunPanel::refresh() {
    // run_ is a QPointer, so a destroyed run reads as null here. The panel then shows "Đóng" and
    // an empty time.
    const bool running = run_ && run_->isRunning();
    stop_->setText(running ? QStringLiteral("STOP") : QString::fromUtf8("Đóng"));
    stop_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold;"
                       " border: none; border-radius: 6px; padding: 4px 12px; }")
            .arg(running ? QStringLiteral("#F44336") : QStringLiteral("#757575")));
    time_->setText(run_ ? DryRun::timeText(run_->nowMs()) : QString());
    // The virtual time shown follows a running dry run a few times a second.
    if (running && !ticker_) {
        // The ticker is created only once while the run is running. Resetting it when the run is
        // not running destroys the timer, which ends the periodic refreshes.
        ticker_ = clock_.start(200, true, [this] { refresh(); });
    } else if (!running) {
        ticker_.reset();
    }
}

}  // namespace dolab::ui
