// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/dialog/thumuc_dialog.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace dolab::ui;

// Drives the lesson-picker dialog with real mouse clicks and search text. It lists six lessons. A
// single click only highlights a row, and a double click emits chosen with the lesson's position
// in the full list. The search narrows the rows by a case-insensitive substring that still has to
// match diacritics, and each new search clears the highlight.
class ThumucDialogTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheSixLessonsAndChoosesByDoubleTap() {
        ThumucDialog dialog;
        dialog.show();
        QCOMPARE(dialog.entries(),
                 (QStringList{"Thí nghiệm 1: Nhà kính thông minh", "Thí nghiệm 2: Lò sấy nông sản",
                              "Thí nghiệm 3: Lên men sữa chua", "Thí nghiệm 4: Thủy canh tự động",
                              "Thí nghiệm 5: Tên lửa nước", "Thí nghiệm 6: Điều khiển robot"}));
        QCOMPARE(dialog.visibleEntries(), dialog.entries());
        // -1 means no row is highlighted.
        QCOMPARE(dialog.highlighted(), -1);
        QCOMPARE(dialog.searchField()->placeholderText(), QString("Tìm bài thí nghiệm..."));

        QSignalSpy chosen(&dialog, &ThumucDialog::chosen);
        QTest::mouseClick(dialog.rows()[2], Qt::LeftButton);
        QCOMPARE(dialog.highlighted(), 2);
        QCOMPARE(chosen.count(), 0);
        // Double-clicking row 3 reports 3 even though row 2 was highlighted.
        QTest::mouseDClick(dialog.rows()[3], Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen[0][0].toInt(), 3);
    }

    void searchFiltersByLowerCasedSubstringAndClearsTheHighlight() {
        ThumucDialog dialog;
        dialog.show();
        QSignalSpy chosen(&dialog, &ThumucDialog::chosen);
        QTest::mouseClick(dialog.rows()[1], Qt::LeftButton);
        struct Case {
            QString search;
            QStringList visible;
        };
        const QList<Case> cases{
            {"ROBOT", {"Thí nghiệm 6: Điều khiển robot"}},
            {"nha kinh", {}},  // diacritics must match
            {"NHÀ KÍNH", {"Thí nghiệm 1: Nhà kính thông minh"}},
            {"thí nghiệm 5", {"Thí nghiệm 5: Tên lửa nước"}},
            {"", dialog.entries()},
        };
        for (const Case& c : cases) {
            // Highlights the first row, or clicks the dialog itself when no rows are shown, so
            // each case proves the search resets the highlight.
            QTest::mouseClick(dialog.rows().value(0, &dialog), Qt::LeftButton);
            dialog.setSearchText(c.search);
            QCOMPARE(dialog.visibleEntries(), c.visible);
            QCOMPARE(dialog.highlighted(), -1);
            // Rows are rebuilt to match the filter rather than hidden.
            QCOMPARE(dialog.rows().size(), c.visible.size());
        }
        // A double tap under a filter reports the lesson's own position.
        dialog.setSearchText("ROBOT");
        QTest::mouseDClick(dialog.rows()[0], Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        // Row 0 of the filtered list is lesson 6, reported as its full-list index 5.
        QCOMPARE(chosen[0][0].toInt(), 5);
    }
};

QTEST_MAIN(ThumucDialogTest)
#include "thumuc_dialog_test.moc"
