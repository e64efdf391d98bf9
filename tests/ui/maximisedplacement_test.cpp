// SPDX-License-Identifier: GPL-3.0-or-later

// The main window's placement against the orders in which window managers were seen to report a
// maximised window: a scripted window manager drives the keeper through its seam.

#include "main/maximisedplacement.h"

#include <QMargins>
#include <QtTest>

using namespace dolab::ui;

namespace {

// A window under a window manager that adds a title bar, maximises when it decides to, and may
// later put the window back where it was before (keeping the fixed size, or not).
class ScriptedWindow : public PlacedWindow {
public:
    const QRect available{0, 24, 1600, 1016};  // a panel along the top
    const QMargins decorations{0, 30, 0, 0};
    QRect frame{160, 108, 1280, 832};  // placed centred at four fifths
    bool visible = false;
    int fixes = 0;
    QSize fixedAt;

    QRect availableGeometry() const override { return available; }
    QRect frameGeometry() const override { return frame; }
    QSize size() const override { return frame.marginsRemoved(decorations).size(); }
    bool isVisible() const override { return visible; }
    void fixSize(QSize size) override {
        ++fixes;
        fixedAt = size;
        frame.setSize(size.grownBy(decorations));
    }
    void moveFrameTo(QPoint topLeft) override { frame.moveTopLeft(topLeft); }

    QRect maximised() const { return available; }
    QSize maximisedSize() const { return available.marginsRemoved(decorations).size(); }
};

// One thing the window manager does, then the report the window makes of it.
namespace Wm {
enum Step { Map, Maximise, StateOnly, Restore, RestoreWithOldSize };
}
using Script = QList<int>;

}  // namespace

class MaximisedPlacementTest : public QObject {
    Q_OBJECT
private slots:
    void windowEndsMaximisedAtTheTopLeft_data() {
        QTest::addColumn<Script>("script");
        QTest::newRow("maximised after mapping") << Script{Wm::Map, Wm::Maximise};
        QTest::newRow("maximised late")
            << Script{Wm::Map, Wm::StateOnly, Wm::StateOnly, Wm::StateOnly, Wm::Maximise};
        QTest::newRow("configured before mapping") << Script{Wm::Maximise, Wm::Map};
        QTest::newRow("un-maximised after the size is fixed")
            << Script{Wm::Map, Wm::Maximise, Wm::StateOnly, Wm::Restore};
        QTest::newRow("un-maximised late, twice")
            << Script{Wm::Maximise, Wm::Map,       Wm::StateOnly, Wm::StateOnly,
                      Wm::Restore,  Wm::StateOnly, Wm::Restore};
        QTest::newRow("restored to its old size")
            << Script{Wm::Map, Wm::Maximise, Wm::RestoreWithOldSize};
    }
    void windowEndsMaximisedAtTheTopLeft() {
        QFETCH(Script, script);
        ScriptedWindow w;
        MaximisedPlacement keeper(w);
        keeper.start();
        const QRect before = w.frame;
        for (int step : script) {
            switch (step) {
                case Wm::Map:
                    w.visible = true;
                    break;
                case Wm::Maximise:
                    w.frame = w.maximised();
                    break;
                case Wm::StateOnly:  // a state change that moves nothing (yet)
                    break;
                case Wm::Restore:
                    w.frame.moveTopLeft(before.topLeft());
                    break;
                case Wm::RestoreWithOldSize:
                    w.frame = before;
                    break;
            }
            keeper.update();
        }
        QVERIFY(keeper.sizeFixed());
        QCOMPARE(w.fixedAt, w.maximisedSize());
        QCOMPARE(w.frame, w.maximised());
    }

    // Before the window is maximised nothing is fixed or moved: a window manager that never
    // maximises leaves the window as it placed it, resizable.
    void nothingIsFixedBeforeTheFrameSpansTheScreen() {
        ScriptedWindow w;
        MaximisedPlacement keeper(w);
        keeper.start();
        w.visible = true;
        keeper.update();
        w.frame.moveTopLeft({100, 100});
        keeper.update();
        QVERIFY(!keeper.sizeFixed());
        QCOMPARE(w.fixes, 0);
        QCOMPARE(w.frame.topLeft(), QPoint(100, 100));
    }
};

QTEST_MAIN(MaximisedPlacementTest)
#include "maximisedplacement_test.moc"
