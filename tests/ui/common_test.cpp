// SPDX-License-Identifier: GPL-3.0-or-later

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "common/messagedialog.h"
#include "common/modaldialog.h"
#include "common/overlayhost.h"
#include "common/snackbar.h"

using namespace dolab::ui;

namespace {

// A window with a text field and a button of its own, shown and active.
struct Window {
    // Declared first so it exists when the field and button are created as its children in the
    // member initializers below.
    QWidget widget;
    QLineEdit* field = new QLineEdit(&widget);
    QPushButton* button = new QPushButton(QStringLiteral("beneath"), &widget);

    Window() {
        widget.resize(800, 600);
        button->setGeometry(20, 20, 120, 40);
        field->setGeometry(20, 80, 200, 30);
        widget.show();
        widget.activateWindow();
        (void)QTest::qWaitForWindowActive(&widget);
    }
};

// Dialog content: a text field and two buttons.
QWidget* formContent() {
    // Left without a parent; the ModalDialog built around it takes it. The object names are what
    // the tests look up, and the field with two buttons gives three focus stops.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("field"));
    column->addWidget(field);
    for (const char* name : {"first", "second"}) {
        auto* b = new QPushButton(QString::fromLatin1(name));
        b->setObjectName(QString::fromLatin1(name));
        column->addWidget(b);
    }
    return content;
}

// True when focus is on the dialog itself or any widget inside it, false when nothing has focus.
bool focusInside(const QWidget* dialog) {
    QWidget* f = QApplication::focusWidget();
    return f && (f == dialog || dialog->isAncestorOf(f));
}

}  // namespace

class CommonTest : public QObject {
    Q_OBJECT
private slots:
    void snackBarShowsMessagesOneAfterTheOtherForTheirTime() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto* bar = new SnackBar(&window);
        SnackBar::install(bar);
        // Each message asks for 50 ms; the second waits in the queue while the first is shown.
        SnackBar::show("một", 50);
        SnackBar::show("hai", 50);
        QCOMPARE(bar->currentText(), QString("một"));
        // The long timeouts leave room for the timers; after both expire the bar shows no text,
        // and the history keeps both in order.
        QTRY_COMPARE_WITH_TIMEOUT(bar->currentText(), QString("hai"), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(bar->currentText(), QString(), 2000);
        QCOMPARE(bar->history(), (QStringList{"một", "hai"}));
        SnackBar::install(nullptr);
    }

    void overlayClosesOnATapOutsideItsPanelOnly() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        auto* panel = new QWidget;
        panel->setFixedSize(200, 100);
        QPointer<Overlay> overlay = Overlay::open(&window, panel);
        // The overlay covers its whole window and centres the panel on it.
        QCOMPARE(overlay->geometry(), window.rect());
        QCOMPARE(panel->geometry().center(), window.rect().center());
        QTest::mouseClick(overlay, Qt::LeftButton, {}, panel->geometry().center());
        QVERIFY(overlay && overlay->isVisible());  // inside the panel: stays
        // A point near the corner lies outside the 200×100 panel.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        // The overlay is deleted, not merely hidden, after a tap outside.
        QTRY_VERIFY(!overlay);
    }

    void messageDialogClosesWithOk() {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QPointer<ModalDialog> dialog =
            showMessageDialog("Thông báo", "Chưa có cảm biến nào được chọn!", &window);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel*>("MessageText")->text(),
                 QString("Chưa có cảm biến nào được chọn!"));
        // The message dialog's first push button, clicked to close it.
        dialog->findChild<QPushButton*>()->click();
        // Closing with OK also deletes the dialog.
        QTRY_VERIFY(!dialog);
    }

    void dialogCoversItsWindowAsAChildAndItsBarrierTakesTheMouse() {
        Window window;
        auto* dialog = new ModalDialog(formContent(), &window.widget);
        dialog->open();
        // The dialog is a child covering the whole window, not a separate window.
        QVERIFY(!dialog->isWindow());
        QCOMPARE(dialog->parentWidget(), &window.widget);
        QCOMPARE(dialog->geometry(), window.widget.rect());
        // What lies under the barrier gets no clicks: the window routes them to the dialog.
        const QPoint beneath = window.button->geometry().center();
        QWidget* hit = window.widget.childAt(beneath);
        QVERIFY(hit == dialog || dialog->isAncestorOf(hit));
        // The dialog follows its window's size.
        window.widget.resize(900, 700);
        QCOMPARE(dialog->geometry(), window.widget.rect());
        QSignalSpy pressed(window.button, &QPushButton::clicked);
        QSignalSpy finished(dialog, &QDialog::finished);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window.widget, beneath));
        QCOMPARE(finished.count(), 1);  // a tap on the barrier closes the dialog ...
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(pressed.count(), 0);  // ... and reaches nothing beneath
    }

    void focusAndTabStayInTheTopDialogAndEscapeClosesIt() {
        Window window;
        window.field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), window.field);

        auto* lower = new ModalDialog(formContent(), &window.widget);
        lower->open();
        QVERIFY(focusInside(lower));
        // Five Tabs over three focus stops wrap around at least once and must never land outside
        // the dialog or on the dialog itself.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(focusInside(lower) && QApplication::focusWidget() != lower,
                     "Tab leaves the dialog");
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(focusInside(lower));
        QWidget* lowerFocus = QApplication::focusWidget();
        // Focus given to something beneath comes back.
        window.field->setFocus();
        QVERIFY(focusInside(lower));
        lowerFocus->setFocus();

        // A dialog opened from a dialog covers the same window and takes the keyboard.
        auto* upper = new ModalDialog(formContent(), lower->content());
        upper->open();
        QCOMPARE(upper->parentWidget(), &window.widget);
        QVERIFY(focusInside(upper));
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(focusInside(upper));
        }
        lowerFocus->setFocus();
        QVERIFY(focusInside(upper));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!upper->isVisible());
        QCOMPARE(upper->result(), int(QDialog::Rejected));
        // Closing the upper dialog hands focus back to where it was in the lower one.
        QCOMPARE(QApplication::focusWidget(), lowerFocus);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!lower->isVisible());
        // Closing the last dialog returns focus to the field that had it before any dialog opened.
        QCOMPARE(QApplication::focusWidget(), window.field);

        // A dialog opened from a dialog goes with the content that owns it.
        QPointer<ModalDialog> owned = upper;
        delete lower;
        QVERIFY(!owned);
    }

    void enterInADialogPressesNoButtonEvenOnesAddedLater() {
        Window window;
        auto* content = formContent();
        auto* dialog = new ModalDialog(content, &window.widget);
        dialog->open();
        // Rows rebuilt while the dialog is open bring new buttons.
        auto* later = new QPushButton(QStringLiteral("later"));
        content->layout()->addWidget(later);
        QCoreApplication::processEvents();
        QVERIFY(later->isVisible());
        QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        // The two buttons of the form and the one added later.
        QCOMPARE(buttons.size(), 3);
        QList<std::shared_ptr<QSignalSpy>> clicks;
        for (QPushButton* b : buttons) {
            // No button may be auto-default, including the one added after opening.
            QVERIFY2(!b->autoDefault(), qPrintable(b->text()));
            clicks << std::make_shared<QSignalSpy>(b, &QPushButton::clicked);
        }
        auto* field = content->findChild<QLineEdit*>("field");
        // Return and keypad Enter are tried on both the field and the later button.
        for (QWidget* target : {static_cast<QWidget*>(field), static_cast<QWidget*>(later)}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        }
        // Neither key clicks any button, and the dialog stays open.
        for (const auto& spy : clicks) QCOMPARE(spy->count(), 0);
        QVERIFY(dialog->isVisible());
    }

    void snackBarStaysAboveOpenDialogs() {
        Window window;
        auto* bar = new SnackBar(&window.widget);
        SnackBar::install(bar);
        SnackBar::show("một");
        auto* first = new ModalDialog(formContent(), &window.widget);
        first->open();
        auto* second = new ModalDialog(formContent(), &window.widget);
        second->open();
        // Siblings stack in the order of this list, later ones drawn above the earlier.
        const QObjectList& stack = window.widget.children();
        QVERIFY(bar->isVisible());
        // The bar, created before either dialog, still sits above both, and the second dialog
        // above the first.
        QVERIFY(stack.indexOf(bar) > stack.indexOf(second));
        QVERIFY(stack.indexOf(second) > stack.indexOf(first));
        // The bar lies fully inside the window.
        QVERIFY(window.widget.rect().contains(bar->geometry()));
        SnackBar::install(nullptr);
    }
};

QTEST_MAIN(CommonTest)
#include "common_test.moc"
