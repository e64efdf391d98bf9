// SPDX-License-Identifier: GPL-3.0-or-later

#include "main/keyboardshortcuts.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <tuple>

#include "common/modaldialog.h"
#include "common/overlayhost.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "common/switchlist.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhdothi.h"
#include "widget/manhinhchinh/manhinhsosanh.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// Builds a display channel whose id is the device name followed by ",X", so each pane's samples in
// the shared stream are kept apart by device.
CambienHienthi channel(const QString& device) {
    CambienHienthi c;
    c.id = device + QStringLiteral(",X");
    c.name = QStringLiteral("X");
    c.donvi = QStringLiteral("V");
    return c;
}

bool near(chart::VisibleRange a, chart::VisibleRange b) {
    return std::abs(a.first - b.first) < 1e-9 && std::abs(a.last - b.last) < 1e-9;
}

// Runs pending deleteLater deletions now, so dialogs and pop-ups closed in one step are really
// gone before the next findChildren count.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Precondition: the pane must currently show a ManhinhDothi, because the cast result is used
// without a check; call this only on chart panes.
chart::ChartModel& modelOf(BocucBase* pane) {
    return qobject_cast<ManhinhDothi*>(pane->display())->chart()->model();
}

// What the chart keys change.
auto viewOf(BocucBase* pane) {
    // Returned as a tuple so one != or QCOMPARE detects a change to any of these fields at once.
    const chart::ChartView& v = modelOf(pane).view();
    return std::make_tuple(v.followLive, v.xSpan, v.xCenter, v.yZoom, v.centreValue());
}

// A window with two chart panes, a text field, a slider and the analysis toggle, and the keys
// watching it; the pointer is wherever `pointer` says.
struct Fixture {
    AppState state;
    SampleStream stream;
    QWidget window;
    BocucBase* left;
    BocucBase* right;
    QLineEdit* field;
    QSlider* slider;
    SwitchList* toggle;
    // Each counter counts calls of one action callback (start, history, export); the per-state
    // loop resets them to zero.
    int starts = 0, histories = 0, exports = 0;
    // Global position handed to KeyboardShortcuts through setPointerForTest; it starts at the left
    // pane's centre, so chart keys act on the left pane unless a test moves it.
    QPoint pointer;
    // Held by pointer so the destructor can destroy the keys first, before the snack bar and the
    // main window registration go away.
    std::unique_ptr<KeyboardShortcuts> keys;

    Fixture() {
        window.resize(1400, 800);
        // Registered as the main window before any pane is built, and cleared in the destructor.
        setMainWindow(&window);
        SnackBar::install(new SnackBar(&window));
        auto* column = new QVBoxLayout(&window);
        auto* panes = new QHBoxLayout;
        // Both panes read the same stream and state; only the channel each one picks tells them
        // apart.
        left = new BocucBase(stream, PaneContext{state, {}}, false);
        right = new BocucBase(stream, PaneContext{state, {}}, false);
        panes->addWidget(left);
        panes->addWidget(right);
        column->addLayout(panes, 1);
        auto* controls = new QHBoxLayout;
        field = new QLineEdit;
        slider = new QSlider(Qt::Horizontal);
        toggle = new SwitchList({QStringLiteral("Tọa độ"), QStringLiteral("Chênh lệch")});
        controls->addWidget(field);
        controls->addWidget(slider);
        controls->addWidget(toggle);
        column->addLayout(controls);
        window.show();
        window.activateWindow();
        // Created after the window is shown; the three callbacks, in order, count start, history
        // and export.
        keys = std::make_unique<KeyboardShortcuts>(
            window, KeyboardShortcuts::Actions{[this] { ++starts; }, [this] { ++histories; },
                                               [this] { ++exports; }});
        // Replaces the real cursor lookup, so tests choose the pane under the pointer by assigning
        // `pointer`.
        keys->setPointerForTest([this] { return pointer; });
        // 3 000 samples on each chart, followed live: samples 1 999 … 2 999 in view.
        for (BocucBase* pane : {left, right}) {
            const CambienHienthi c = channel(pane == left ? "L-1" : "R-1");
            pane->onChoncambien(c);
            QList<double> values;
            // 3 000 values cycling 0…99, posted as one batch for this pane's channel.
            for (int i = 0; i < 3000; ++i) values << i % 100;
            stream.post(DulieuCB::batch(c.id, values));
        }
        pointer = left->mapToGlobal(left->rect().center());
    }
    // Tears down in the reverse order of setup: the keys first, then the snack bar, then the main
    // window.
    ~Fixture() {
        keys.reset();
        SnackBar::install(nullptr);
        setMainWindow(nullptr);
    }

    // The key as the platform delivers it: to the focused widget, else to the window.
    void press(int key, Qt::KeyboardModifiers mods) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, Qt::Key(key), mods);
    }
    ModalDialog* openDialog() const {
        for (auto* d : window.findChildren<ModalDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
};

}  // namespace

class KeyboardShortcutsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so deferred deletions from one test never reach the next.
    void cleanup() { flushDeletes(); }

    // With the panes given way to compared runs, the chart keys act on the comparison's chart.
    void chartKeysActOnComparedRunsWhileThePanesAreHidden() {
        Fixture f;
        // With both panes hidden, no chart pane can be under the pointer, so only the comparison
        // screen's chart is left for the keys.
        f.left->hide();
        f.right->hide();
        const std::vector<std::shared_ptr<const StoredRun>> runs{
            std::make_shared<const StoredRun>(
                std::vector<RunEntry>{{"Temp-1", "°C", std::vector<double>(300, 1.0)}}, 10, 1),
            std::make_shared<const StoredRun>(
                std::vector<RunEntry>{{"Temp-2", "°C", std::vector<double>(3000, 2.0)}}, 1, 2)};
        auto* screen = new ManhinhSoSanh(f.stream, f.state.viewing, f.state.channels, runs, {});
        f.window.layout()->addWidget(screen);
        screen->show();
        const chart::ChartView& view = screen->chart()->model().view();
        // Taken before any key, so the result of F can be checked against the first view.
        const double span = view.xSpan;
        f.press(Qt::Key_Plus, Qt::NoModifier);
        // "+" divides the span by exactly 1.25; F then brings back the original span, so the
        // comparison chart starts fitted to all of its data.
        QCOMPARE(view.xSpan, span / 1.25);
        f.press(Qt::Key_F, Qt::NoModifier);
        QCOMPARE(view.xSpan, span);
    }

    // Each key in each state: nothing focused, a text field, a slider, the analysis toggle, a
    // dialog open, a pop-up open. "1" where the key must act, "0" where it must not.
    void eachKeyActsExactlyWhereItShould_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Each string has one character per state, in the order of `states` in the test below.
        QTest::addColumn<QString>("acts");  // none, field, slider, toggle, dialog, pop-up
        // Kept as ints because the data columns are declared as int.
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("Space") << int(Qt::Key_Space) << none << "101000";
        QTest::newRow("F") << int(Qt::Key_F) << none << "101100";
        QTest::newRow("L") << int(Qt::Key_L) << none << "101100";
        QTest::newRow("Left") << int(Qt::Key_Left) << none << "100000";
        QTest::newRow("Right") << int(Qt::Key_Right) << none << "100000";
        QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << "100000";
        // Plus is sent with Shift, as it comes from a keyboard where "+" is a shifted key.
        QTest::newRow("+") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << "101100";
        QTest::newRow("=") << int(Qt::Key_Equal) << none << "101100";
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << "101100";
        QTest::newRow("-") << int(Qt::Key_Minus) << none << "101100";
        QTest::newRow("keypad -") << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << "101100";
        // A text field keeps the keys it edits with, such as Ctrl+C (copy).
        QTest::newRow("Ctrl+H") << int(Qt::Key_H) << ctrl << "111100";
        // Ctrl+E: "?" where a text field takes it when its platform binds it to the end of the
        // line.
        QTest::newRow("Ctrl+E") << int(Qt::Key_E) << ctrl << "1?1100";
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << "111100";
        // In a text field Ctrl+C stays the field's copy key, so no chart picture reaches the
        // clipboard there.
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "101100";
        // Esc closes the dialog (as it always did) or the pop-up on top.
        QTest::newRow("Esc") << int(Qt::Key_Escape) << none << "000011";
    }
    void eachKeyActsExactlyWhereItShould() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, acts);
        const QStringList states{"none", "text field", "slider", "toggle", "dialog", "pop-up"};
        Fixture f;
        // The window must be active before keys are sent, or focus and key delivery do not behave
        // as in real use.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        for (int s = 0; s < states.size(); ++s) {
            // Every state starts with zero counters and reset views, so a change can only come
            // from this state's key press.
            f.starts = f.histories = f.exports = 0;
            modelOf(f.left).resetView();
            modelOf(f.right).resetView();
            // QPointer turns null if the widget is deleted on close, which the Esc check counts as
            // closed.
            QPointer<ModalDialog> dialog;
            QPointer<Overlay> popup;
            switch (s) {
                case 1:
                    f.field->setFocus();
                    break;
                case 2:
                    f.slider->setFocus();
                    break;
                case 3:
                    f.toggle->setFocus();
                    break;
                case 4: {
                    auto* content = new QLabel(QStringLiteral("Hộp thoại"));
                    content->setFixedSize(200, 100);
                    dialog = new ModalDialog(content, &f.window);
                    dialog->open();
                    break;
                }
                case 5: {
                    auto* panel = new QLabel(QStringLiteral("Pop-up"));
                    panel->setFixedSize(200, 100);
                    popup = Overlay::open(&f.window, panel);
                    break;
                }
                default:
                    // State "none": focus goes to the window itself, so no child widget holds it.
                    f.window.setFocus();
                    break;
            }
            // Cleared so that a non-null clipboard image can only come from this Ctrl+C.
            QGuiApplication::clipboard()->clear();
            const auto view = viewOf(f.left);
            const auto otherView = viewOf(f.right);
            const int dialogsBefore = f.window.findChildren<ModalDialog*>().size();

            f.press(key, Qt::KeyboardModifiers(modifiers));
            // Lets queued work triggered by the key run before the results are checked.
            QCoreApplication::processEvents();

            bool acted = false;
            switch (key) {
                case Qt::Key_Space:
                    acted = f.starts == 1;
                    break;
                case Qt::Key_H:
                    acted = f.histories == 1;
                    break;
                case Qt::Key_E:
                    acted = f.exports == 1;
                    break;
                case Qt::Key_S:  // the name dialog of the picture
                    // Ctrl+S counts as acting when exactly one more ModalDialog exists than before
                    // the press.
                    acted = f.window.findChildren<ModalDialog*>().size() == dialogsBefore + 1;
                    break;
                case Qt::Key_C:
                    acted = !QGuiApplication::clipboard()->image().isNull();
                    break;
                case Qt::Key_Escape:
                    // Esc can only act in the dialog and pop-up states; in every other state it
                    // counts as not acting, which matches the "0" entries.
                    acted = s == 4   ? !dialog || !dialog->isVisible()
                            : s == 5 ? !popup || !popup->isVisible()
                                     : false;
                    break;
                default:
                    // All chart keys count as acting when the left pane's view changed in any
                    // field.
                    acted = viewOf(f.left) != view;
                    break;
            }
            const bool endOfLine = QKeySequence::keyBindings(QKeySequence::MoveToEndOfLine)
                                       .contains(QKeySequence(Qt::CTRL | Qt::Key_E));
            // For example, where Ctrl+E is bound to move to the end of the line, the "?" in the
            // text-field state expects the key not to act.
            const bool expected = acts[s] == '?' ? !endOfLine : acts[s] == '1';
            QVERIFY2(
                acted == expected,
                qPrintable(QStringLiteral("state \"%1\": acted %2").arg(states[s]).arg(acted)));
            // Only the pane under the pointer moves; nothing else happens on the way.
            QCOMPARE(viewOf(f.right), otherView);
            if (key != Qt::Key_Space) QCOMPARE(f.starts, 0);
            if (key != Qt::Key_H) QCOMPARE(f.histories, 0);
            if (key != Qt::Key_E) QCOMPARE(f.exports, 0);
            // Closes anything this state opened, including the Ctrl+S name dialog, so the next
            // state starts with no dialogs or pop-ups.
            for (auto* d : f.window.findChildren<ModalDialog*>()) d->reject();
            if (popup) popup->close();
            flushDeletes();
        }
    }

    // What the chart keys do to the view: a tenth of the span or all of it, 1.25× about the
    // middle, fit all, follow live.
    void chartKeysMoveAndZoomTheView() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        chart::ChartModel& m = modelOf(f.left);
        // Live follow with a span of 1000 ends the view at the last sample, 2999.
        QCOMPARE(m.visibleRange(), (chart::VisibleRange{1999, 2999}));
        f.press(Qt::Key_Left, Qt::NoModifier);
        // Left pans by a tenth of the span (100) and stops live follow.
        QCOMPARE(m.visibleRange(), (chart::VisibleRange{1899, 2899}));
        QVERIFY(!m.view().followLive);
        f.press(Qt::Key_Left, Qt::ShiftModifier);
        // Shift+Left pans by a whole span: 1899 − 1000 = 899.
        QCOMPARE(m.visibleRange(), (chart::VisibleRange{899, 1899}));
        f.press(Qt::Key_Right, Qt::NoModifier);
        QCOMPARE(m.visibleRange(), (chart::VisibleRange{999, 1999}));
        f.press(Qt::Key_Equal, Qt::NoModifier);
        // "=" zooms in about centre 1499: span 1000 / 1.25 = 800, which gives 1099…1899.
        QCOMPARE(m.visibleRange(), (chart::VisibleRange{1099, 1899}));
        f.press(Qt::Key_Minus, Qt::NoModifier);
        // "-" multiplies the span by 1.25: 800 × 1.25 = 1000.
        QCOMPARE(m.view().xSpan, 1000);
        f.press(Qt::Key_L, Qt::NoModifier);
        QVERIFY(m.view().followLive);
        f.press(Qt::Key_F, Qt::NoModifier);
        QVERIFY(!m.view().followLive);
        // F fits all samples and turns live follow off again.
        QCOMPARE(m.visibleRange(), (chart::VisibleRange{0, 2999}));
        // A held Space acts once; a held arrow keeps panning.
        QTest::keyPress(&f.window, Qt::Key_Space);
        // The last argument marks this press as an autorepeat, as a held key sends it.
        QKeyEvent heldSpace(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                            true);
        QCoreApplication::sendEvent(&f.window, &heldSpace);
        QTest::keyRelease(&f.window, Qt::Key_Space);
        // Only the first press started a run; the repeated press was ignored.
        QCOMPARE(f.starts, 1);
        f.press(Qt::Key_Plus, Qt::KeypadModifier);
        // Zoom keeps the fitted centre 1499.5 at the middle of the new range.
        QVERIFY(near(m.visibleRange(), {299.5, 2699.5}));
        QKeyEvent heldLeft(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(&f.window, &heldLeft);
        QCoreApplication::sendEvent(&f.window, &heldLeft);
        // Two repeats each pan a tenth of the 2400 span: the end moves 2699.5 → 2219.5, while the
        // start stops at the first sample instead of going to −180.5.
        QVERIFY(near(m.visibleRange(), {0, 2219.5}));
    }

    // The chart keys act on the chart under the pointer, else on the chart clicked last, else
    // on nothing; a pane of another kind under the pointer falls back the same way.
    void chartKeysFindTheirPane() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // A point outside the window, with no chart clicked yet, leaves no pane for the keys.
        f.pointer = f.window.mapToGlobal(QPoint(-50, -50));
        QCOMPARE(f.keys->chartPane(), nullptr);
        // With no pane, L changes nothing, so both charts keep the live follow they started with.
        f.press(Qt::Key_L, Qt::NoModifier);
        QVERIFY(modelOf(f.left).view().followLive);
        QVERIFY(modelOf(f.right).view().followLive);

        QWidget* canvas = qobject_cast<ManhinhDothi*>(f.right->display())->chart()->canvas();
        // The click makes the right chart the last one clicked.
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(f.keys->chartPane(), f.right);
        f.press(Qt::Key_L, Qt::NoModifier);
        // L toggles live follow, so the right chart, which was live, stops following.
        QVERIFY(!modelOf(f.right).view().followLive);

        f.pointer = f.left->mapToGlobal(QPoint(20, 20));
        // A chart under the pointer wins over the chart clicked last.
        QCOMPARE(f.keys->chartPane(), f.left);
        f.left->handleKieuhienthi(DisplayKind::bang);  // a table now: the last chart clicked again
        QCOMPARE(f.keys->paneUnderPointer(), f.left);
        QCOMPARE(f.keys->chartPane(), f.right);
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(KeyboardShortcutsTest)
#include "keyboardshortcuts_test.moc"
