// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

#include <qcorosignal.h>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/flowlayout.h"
#include "common/icons.h"
#include "common/modaldialog.h"
#include "common/snackbar.h"
#include "lesson/lessonframes.h"
#include "program/executor.h"
#include "program/programfile.h"
#include "state/channelregistry.h"
#include "store/historytexts.h"
#include "ultis/listcambien.h"
#include "util/log.h"
#include "util/numberformat.h"
#include "widget/kieuhienthi/cacbaistem/commandblock.h"
#include "widget/kieuhienthi/cacbaistem/dryrunview.h"
#include "widget/kieuhienthi/cacbaistem/programoutline.h"

namespace dolab::ui {

using program::CommandList;
using program::ProgramError;
using program::ValueMap;

namespace {

// Opaque red used by the error and run-message snack bars.
const QColor kErrorRed(0xFFF44336);

// Builds an unparented button whose icon is tinted like its text, with an object name that
// identifies it.
QPushButton* actionButton(const QString& text, const QString& iconName, const QColor& background,
                          const QColor& foreground, const QString& name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(icon(iconName, foreground, 20));
    b->setIconSize(QSize(20, 20));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-size: 14px;"
                                    " border: 1px solid #bdbdbd; border-radius: 6px;"
                                    " padding: 6px 12px; }"
                                    "QPushButton:hover { border-color: #616161; }")
                         .arg(background.name(), foreground.name()));
    return b;
}

// Drags the variable bar sideways with the mouse, clamped by the scroll bar's range. The filtered
// widgets also send events while the area is being destroyed (their children leave them), so the
// area is touched only for the mouse.
class DragScroller : public QObject {
public:
    // Parented to the scroll area, so the filter is deleted along with it.
    DragScroller(QScrollArea* area) : QObject(area), area_(area) {}

protected:
    // Always returns false, so presses, moves and releases still reach the filtered widgets. For
    // example, moving 30 px right from a press at scroll value 100 sets 70, which the scroll bar
    // clamps to its range.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                startX_ = e->globalPosition().x();
                startValue_ = area_->horizontalScrollBar()->value();
                dragging_ = true;
            }
        } else if (event->type() == QEvent::MouseMove && dragging_) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The content moves with the mouse, so the scroll value changes opposite to the
            // pointer's movement.
            area_->horizontalScrollBar()->setValue(startValue_ -
                                                   int(e->globalPosition().x() - startX_));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A release of any button ends the drag.
            dragging_ = false;
        }
        return false;
    }

private:
    QScrollArea* area_;
    qreal startX_ = 0;
    int startValue_ = 0;
    bool dragging_ = false;
};

}  // namespace

// A null sensor map is replaced by an empty one, so sensorValues_ is never null. The command list
// and variables start empty.
DieuKhienWidget::DieuKhienWidget(std::shared_ptr<ValueMap> sensorValues,
                                 const ChannelRegistry& channels, CommandCallback onCommand,
                                 QWidget* parent, Clock& clock)
    : QWidget(parent),
      sensorValues_(sensorValues ? std::move(sensorValues) : std::make_shared<ValueMap>()),
      channels_(channels),
      onCommand_(std::move(onCommand)),
      clock_(clock),
      commands_(std::make_shared<CommandList>()),
      variables_(std::make_shared<ValueMap>()) {
    setObjectName(QStringLiteral("DieuKhienWidget"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DieuKhienWidget { background: #eeeeee; }"));

    auto* title = new QLabel(QStringLiteral("Lệnh điều khiển"));
    title->setObjectName(QStringLiteral("DieuKhienTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(28);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet(QStringLiteral("#DieuKhienTitle { background: %1; color: white;"
                                        " font-weight: bold; font-size: 15px; }")
                             .arg(argb(bangMau::xanhnhat).name()));

    // The list view shares commands_ and edits it in place, so run, save, the outline and dry runs
    // read its current content.
    list_ = new CommandListView(commands_, BlockScope{this, {}});
    auto* listHolder = new QWidget;
    listHolder->setObjectName(QStringLiteral("commandListHolder"));
    listHolder->setStyleSheet(QStringLiteral("#commandListHolder { background: transparent; }"));
    auto* listColumn = new QVBoxLayout(listHolder);
    listColumn->setContentsMargins(8, 8, 8, 8);
    listColumn->addWidget(list_);
    listColumn->addStretch(1);
    auto* listScroll = new QScrollArea;
    listScroll->setObjectName(QStringLiteral("commandScroll"));
    listScroll->setWidget(listHolder);
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setStyleSheet(QStringLiteral("#commandScroll { background: transparent; }"));

    // The same clock drives the dry-run panel, dry runs, program runs and the chip refresh timer.
    dryRunPanel_ = new DryRunPanel(clock_);
    connect(dryRunPanel_, &DryRunPanel::closeRequested, this, &DieuKhienWidget::closeDryRun);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(title);
    column->addWidget(buildVariableBar());
    column->addWidget(buildButtonRow());
    column->addWidget(dryRunPanel_);
    column->addWidget(listScroll, 1);

    // A changed channel list is passed on as namesChanged, because sensors() takes names from the
    // channels.
    connect(&channels_, &ChannelRegistry::channelsChanged, this, &DieuKhienWidget::namesChanged);
    // First fill of the chip row with the "+ Var" button and the current variables.
    refreshVariableBar();
}

// Only sets the flag. The run holds its own shared token, which outlives the widget, and ends when
// it next checks the flag.
DieuKhienWidget::~DieuKhienWidget() {
    // A run waiting in a DELAY or a loop pause outlives the editor: it ends at its next check.
    if (currentRun_) currentRun_->stopped = true;
}

// Lists the fixed port names first, then channel sensor names, then the value map's keys, each
// name once in first-seen order. A channel named "A1" adds nothing, while "T1" is appended after
// "D8".
QStringList DieuKhienWidget::sensors() const {
    QStringList names = {"A1", "A2", "D3", "D4", "D5", "D6", "D7", "D8"};
    auto add = [&names](const QString& n) {
        if (!names.contains(n)) names << n;
    };
    for (const SodoCambien& channel : channels_.channels()) add(channel.tenCambien);
    for (const QString& key : sensorValues_->keys()) add(key);
    return names;
}

// ---- variables ----

QWidget* DieuKhienWidget::buildVariableBar() {
    // A fixed 44 px bar with the horizontal scroll bar always shown. The chip container is
    // resizable, so the row widens as chips are added.
    variableBar_ = new QScrollArea;
    variableBar_->setObjectName(QStringLiteral("variableBar"));
    variableBar_->setFixedHeight(44);
    variableBar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    variableBar_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    variableBar_->setFrameShape(QFrame::NoFrame);
    variableBar_->setWidgetResizable(true);
    variableBar_->setStyleSheet(
        QStringLiteral("#variableBar { background: transparent; }"
                       "QScrollBar:horizontal { height: 8px; background: #e0e0e0; }"
                       "QScrollBar::handle:horizontal { background: #9e9e9e; border-radius: 4px;"
                       " min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }"));
    chips_ = new QWidget;
    chips_->setObjectName(QStringLiteral("variableChips"));
    chips_->setStyleSheet(QStringLiteral("#variableChips { background: transparent; }"));
    chipRow_ = new QHBoxLayout(chips_);
    chipRow_->setContentsMargins(8, 2, 8, 2);
    chipRow_->setSpacing(6);
    variableBar_->setWidget(chips_);
    // The filter is installed on both the viewport and the chip container, so a press on the bar's
    // background starts a drag.
    auto* drag = new DragScroller(variableBar_);
    variableBar_->viewport()->installEventFilter(drag);
    chips_->installEventFilter(drag);
    return variableBar_;
}

// Two counters decide the work: a new keySetVersion rebuilds every chip, while a new revision only
// relabels them. When neither changed, it returns without touching any widget, which keeps the 200
// ms refresh during runs cheap.
void DieuKhienWidget::refreshVariableBar() {
    const ValueMap& vars = *variables_;
    if (shownKeySet_ == vars.keySetVersion() && shownVariables_ == vars.revision()) return;
    if (shownKeySet_ != vars.keySetVersion()) {
        // Old widgets are hidden and deleted later, not at once, because this can run from inside
        // a cross button's clicked signal.
        while (QLayoutItem* item = chipRow_->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();  // the cross that was pressed may be in it
            }
            delete item;
        }
        // The "+ Var" button always comes first, then one chip per variable in key order, then a
        // stretch that keeps them packed left.
        auto* add = new QPushButton(QStringLiteral("+ Var"));
        add->setObjectName(QStringLiteral("addVariable"));
        add->setCursor(Qt::PointingHandCursor);
        add->setStyleSheet(
            QStringLiteral("QPushButton { background: #e3f2fd; color: #0d47a1;"
                           " border: 1px solid #90caf9; border-radius: 14px;"
                           " padding: 4px 12px; font-size: 14px; }"));
        connect(add, &QPushButton::clicked, this, &DieuKhienWidget::addVariable);
        chipRow_->addWidget(add);
        for (const QString& name : vars.keys()) {
            auto* chip = new QFrame;
            chip->setObjectName(QStringLiteral("variableChip"));
            // Each chip stores its variable's name as a property, so the relabelling pass finds
            // the value by name without tracking positions.
            chip->setProperty("name", name);
            chip->setStyleSheet(
                QStringLiteral("#variableChip { background: white;"
                               " border: 1px solid #bdbdbd; border-radius: 14px; }"));
            auto* row = new QHBoxLayout(chip);
            row->setContentsMargins(10, 2, 4, 2);
            row->setSpacing(2);
            auto* text = new QLabel;
            text->setObjectName(QStringLiteral("variableText"));
            text->setStyleSheet(QStringLiteral("font-size: 14px;"));
            auto* cross = new QToolButton;
            cross->setObjectName(QStringLiteral("deleteVariable"));
            cross->setIcon(icon(QStringLiteral("close"), QColor(0xFF616161), 16));
            cross->setAutoRaise(true);
            cross->setCursor(Qt::PointingHandCursor);
            // Each cross captures its variable's name, so removal is by name.
            connect(cross, &QToolButton::clicked, this, [this, name] { removeVariable(name); });
            row->addWidget(text);
            row->addWidget(cross);
            chipRow_->addWidget(chip);
        }
        chipRow_->addStretch(1);
        shownKeySet_ = vars.keySetVersion();
    }
    // Relabels each chip as "name = value" through formatShortest, for example "Var1 = 2.5". A
    // chip whose name has no value keeps its text.
    const auto chips = chips_->findChildren<QFrame*>(QStringLiteral("variableChip"));
    for (QFrame* chip : chips) {
        const QString name = chip->property("name").toString();
        if (const std::optional<double> v = vars.value(name))
            chip->findChild<QLabel*>()->setText(name + QStringLiteral(" = ") + formatShortest(*v));
    }
    shownVariables_ = vars.revision();
}

void DieuKhienWidget::addVariable() {
    // The new name comes from the current count, so with Var1 and Var2 present the new variable is
    // Var3, starting at 0.0.
    variables_->set(QStringLiteral("Var%1").arg(variables_->size() + 1), 0.0);
    refreshVariableBar();
    emit namesChanged();
}

void DieuKhienWidget::removeVariable(const QString& name) {
    // Removing an unknown name does nothing and emits no signal.
    if (!variables_->remove(name)) return;
    refreshVariableBar();
    emit namesChanged();
}

// ---- buttons and commands ----

QWidget* DieuKhienWidget::buildButtonRow() {
    auto* row = new QWidget;
    // The flow layout wraps the buttons onto more lines when the editor is narrow.
    auto* flow = new FlowLayout(row, 8, 6);
    flow->setContentsMargins(8, 2, 8, 2);
    auto* outline = actionButton(QStringLiteral("Xem tổng thể"), QStringLiteral("account_tree"),
                                 Qt::white, QColor(0xFF2460A8), QStringLiteral("showTree"));
    connect(outline, &QPushButton::clicked, this, [this] { showTreeView(); });
    auto* add = actionButton(QStringLiteral("Thêm lệnh"), QStringLiteral("add"), Qt::white,
                             QColor(0xFF212121), QStringLiteral("addCommand"));
    QFont bold = add->font();
    bold.setBold(true);
    add->setFont(bold);
    // The kind menu is built on each click and pops up just below the button. A chosen kind goes
    // to addCommand.
    connect(add, &QPushButton::clicked, this, [this, add] {
        QMenu* menu =
            commandKindMenu(this, true, [this](const QString& kind) { addCommand(kind); });
        menu->popup(add->mapToGlobal(QPoint(0, add->height())));
    });
    // The run button's text, icon and colour are set by the updateRunButton call at the end of
    // this method.
    runButton_ = actionButton(QString(), QStringLiteral("play_arrow"), QColor(0xFF4CAF50),
                              Qt::white, QStringLiteral("runButton"));
    connect(runButton_, &QPushButton::clicked, this, [this] { run(); });
    auto* save = actionButton(QStringLiteral("Save"), QStringLiteral("save"), QColor(0xFF2196F3),
                              Qt::white, QStringLiteral("saveProgram"));
    connect(save, &QPushButton::clicked, this, [this] { saveProgram(); });
    auto* open = actionButton(QStringLiteral("Open"), QStringLiteral("folder_open"),
                              QColor(0xFFFF9800), Qt::white, QStringLiteral("openProgram"));
    connect(open, &QPushButton::clicked, this, [this] { openProgram(); });
    auto* dry = actionButton(QString::fromUtf8("Chạy thử"), QStringLiteral("science"), Qt::white,
                             QColor(0xFF7B1FA2), QStringLiteral("dryRunButton"));
    dry->setToolTip(
        QString::fromUtf8("Chạy chương trình trên một lần đo đã lưu, không cần bo mạch"));
    connect(dry, &QPushButton::clicked, this, [this] { chooseDryRun(); });
    // The order the buttons appear in: outline, add, run, dry run, save, open.
    for (QPushButton* b : {outline, add, runButton_, dry, save, open}) flow->addWidget(b);
    updateRunButton();
    return row;
}

// makeCommand builds a new command of that kind, and the list view appends it to the shared
// commands_.
void DieuKhienWidget::addCommand(const QString& kind) { list_->append(makeCommand(kind)); }

ModalDialog* DieuKhienWidget::showTreeView() { return showOutlineDialog(this); }

// ---- running ----

void DieuKhienWidget::updateRunButton() {
    // Idle shows a green RUN with a play icon; running shows a red STOP with a stop icon.
    const QColor color = running_ ? QColor(0xFFF44336) : QColor(0xFF4CAF50);
    runButton_->setText(running_ ? QStringLiteral("STOP") : QStringLiteral("RUN"));
    runButton_->setIcon(
        icon(running_ ? QStringLiteral("stop") : QStringLiteral("play_arrow"), Qt::white, 20));
    runButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white;"
                                             " font-size: 14px; font-weight: bold; border: none;"
                                             " border-radius: 6px; padding: 6px 14px; }")
                                  .arg(color.name()));
}

// While running, a 200 ms timer from the clock relabels the chips. When the run ends,
// refreshTimer_ is reset and the bar is refreshed once more to show the final values.
void DieuKhienWidget::setRunning(bool running) {
    running_ = running;
    updateRunButton();
    if (running) {
        // Values change during a run (SET, FOR): the chips follow a few times a second.
        refreshTimer_ = clock_.start(200, true, [this] { refreshVariableBar(); });
    } else {
        refreshTimer_.reset();
        refreshVariableBar();
    }
    emit runningChanged(running);
}

void DieuKhienWidget::showRunMessage(const QString& message) {
    // A loop that keeps failing repeats its message twenty times a second: one is enough.
    if (SnackBar* bar = SnackBar::instance()) {
        // Returns if the same text is already showing or queued; otherwise the message is shown in
        // red for the default time.
        if (bar->currentText() == message || bar->pending().contains(message)) return;
    }
    SnackBar::show(message, SnackBar::kDefaultMs, kErrorRed);
}

void DieuKhienWidget::showError(const QString& text) {
    SnackBar::show(text, SnackBar::kDefaultMs, kErrorRed);
}

// The button toggles. While running, a press means STOP. Otherwise it makes a new token, seeds
// missing sensor names, and executes a copy of the command list with send, log and stop callbacks
// that all check this token.
QCoro::Task<void> DieuKhienWidget::run() {
    if (running_) {
        // STOP ends this run for good, even if RUN is pressed again before it notices.
        currentRun_->stopped = true;
        currentRun_.reset();
        setRunning(false);
        co_return;
    }
    auto token = std::make_shared<RunToken>();
    currentRun_ = token;
    setRunning(true);
    bool added = false;
    // Every name from sensors() that has no value yet is set to 0.0, so a port not yet measured,
    // such as "D5", reads 0 instead of failing. namesChanged is emitted only if something was
    // added.
    for (const QString& name : sensors()) {
        if (!sensorValues_->contains(name)) {
            sensorValues_->set(name, 0.0);
            added = true;
        }
    }
    if (added) emit namesChanged();

    QPointer<DieuKhienWidget> self(this);
    // Each send checks the token and the widget, so a stopped run or a destroyed editor sends
    // nothing. The value goes through truncateForSend before reaching onCommand_.
    program::SendFn send = [self, token](int kind, const QString& target, double value) {
        if (token->stopped || !self) return;
        logLine(QStringLiteral("SEND -> ") + target + QStringLiteral(" := ") +
                formatShortest(value));
        const CommandMessage message{target, kind, program::truncateForSend(value)};
        if (self->onCommand_) self->onCommand_(message);
    };
    program::LogFn log = [self](const QString& message) {
        if (self) self->showRunMessage(message);
    };
    program::StopFn shouldStop = [token] { return token->stopped; };
    // The run gets a copy, so editing the list during a run does not change what executes.
    CommandList program = *commands_;
    try {
        co_await program::executeCommands(std::move(program), sensorValues_, variables_,
                                          std::move(send), std::move(log), std::move(shouldStop),
                                          &clock_);
    } catch (const std::exception& e) {
        // A failure of the run is logged, and the widget still goes back to idle below.
        logLine(QStringLiteral("Lỗi khi chạy chương trình: ") + QString::fromUtf8(e.what()));
    }
    // After the await the widget may be gone; members are touched only if it still exists.
    if (!self) co_return;
    // Only the run still current goes back to RUN: a stopped run ending late leaves a newer one.
    if (currentRun_ == token) {
        currentRun_.reset();
        setRunning(false);
    }
    // A run stopped by STOP ends later, at its next check, and only then gives back its loop
    // variables: the bar shows what the run left.
    refreshVariableBar();
}

// ---- dry runs ----

ModalDialog* DieuKhienWidget::chooseDryRun() {
    // The chooser's callback checks self, because the dialog may outlive the editor, and ignores a
    // null run.
    QPointer<DieuKhienWidget> self(this);
    return openDryRunChooser(
        this, history_, [self](std::shared_ptr<const RunData> run, program::DryRunSpeed speed) {
            if (self && run) self->startDryRun(std::move(run), speed);
        });
}

program::DryRun* DieuKhienWidget::startDryRun(std::shared_ptr<const RunData> run,
                                              program::DryRunSpeed speed) {
    // A null run returns nullptr and leaves any current dry run as it is.
    if (!run) return nullptr;
    // Only one dry run exists at a time: the previous one is stopped and deleted later.
    if (dryRun_) {
        dryRun_->stop();
        dryRun_->deleteLater();
    }
    // The names a real run would find (the board's input ports among them), so that the names
    // the recorded run lacks read 0.0 instead of failing.
    QStringList offered = sensors();
    for (const QString& port : lesson::inputPorts())
        if (!offered.contains(port)) offered << port;
    // The dry run gets the commands, the variables, the recorded run and the offered names. It is
    // parented to this widget.
    auto* dry = new program::DryRun(*commands_, *variables_, run, offered, clock_, this);
    dryRun_ = dry;
    dry->setSpeed(speed);  // the panel shows the speed it starts at
    connect(dry, &program::DryRun::message, this, &DieuKhienWidget::showRunMessage);
    connect(dry, &program::DryRun::sent, this, &DieuKhienWidget::dryRunSent);
    // The panel follows the new dry run, labelled with the run's history row text. dryRunStarted
    // is emitted before the run starts.
    dryRunPanel_->follow(dry, history::rowText(*run));
    emit dryRunStarted(run);
    dry->start(speed);
    return dry;
}

// Stops and detaches any dry run, empties and hides the panel, and emits dryRunClosed even when no
// dry run was active.
void DieuKhienWidget::closeDryRun() {
    if (dryRun_) {
        dryRun_->stop();
        dryRun_->deleteLater();
        dryRun_ = nullptr;
    }
    dryRunPanel_->follow(nullptr, QString());
    dryRunPanel_->hide();
    emit dryRunClosed();
}

// ---- files ----

QCoro::Task<QString> DieuKhienWidget::chooseFile(bool save) {
    // The dialog is opened with open() and awaited through its finished signal. The guard covers
    // the dialog being deleted meanwhile. The result is empty on cancel, on an empty selection, or
    // if the dialog is gone.
    auto* dialog = new QFileDialog(this, save ? QStringLiteral("Chọn nơi lưu chương trình")
                                              : QStringLiteral("Mở chương trình"));
    dialog->setObjectName(QStringLiteral("programFileDialog"));
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (save) dialog->selectFile(QStringLiteral("program.json"));
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    // If the dialog was deleted while waiting, the empty path means nothing is chosen.
    if (!guard) co_return QString();
    const bool accepted = guard->result() == QDialog::Accepted;
    const QStringList files = guard->selectedFiles();
    // The dialog is deleted later, only after its result and files have been read.
    guard->deleteLater();
    co_return accepted && !files.isEmpty() ? files.first() : QString();
}

// Encodes first, then awaits a path. Only widget calls after the await check self; text and path
// are locals.
QCoro::Task<void> DieuKhienWidget::saveProgram() {
    QPointer<DieuKhienWidget> self(this);
    QByteArray text;
    try {
        // Encoded before any dialog opens: a value JSON cannot hold fails here.
        text = program::encodeProgram(*variables_, *commands_);
    } catch (const ProgramError& e) {
        showError(QStringLiteral("Lỗi khi lưu: ") + e.description());
        co_return;
    }
    // An empty path means the choice was cancelled, and nothing is written.
    const QString path = co_await chooseFile(true);
    if (path.isEmpty()) co_return;
    try {
        program::writeProgramFile(path, text);
        if (self) SnackBar::show(QStringLiteral("Đã lưu chương trình"));
    } catch (const ProgramError& e) {
        if (self) self->showError(QStringLiteral("Lỗi khi lưu: ") + e.description());
    }
}

// Returns on cancel or if the widget is gone. A read failure leaves the current program untouched.
QCoro::Task<void> DieuKhienWidget::openProgram() {
    QPointer<DieuKhienWidget> self(this);
    const QString path = co_await chooseFile(false);
    if (path.isEmpty() || !self) co_return;
    program::Program loaded;
    try {
        loaded = program::readProgramFile(path);
    } catch (const ProgramError& e) {
        showError(QStringLiteral("Lỗi khi mở: ") + e.description());
        co_return;
    }
    // Nothing of the file is applied unless all of it was read.
    variables_->clear();
    // Variables are replaced in the file's order, then the commands are assigned into the shared
    // list in place.
    for (qsizetype i = 0; i < loaded.variables.size(); ++i)
        variables_->set(loaded.variables.keyAt(i), loaded.variables.valueAt(i));
    commands_->assign(loaded.commands.begin(), loaded.commands.end());
    // The list view is synced because commands_ changed behind it.
    list_->sync();
    refreshVariableBar();
    // namesChanged is emitted because the variable names may now differ.
    emit namesChanged();
    SnackBar::show(QStringLiteral("Đã mở chương trình"));
}

}  // namespace dolab::ui
