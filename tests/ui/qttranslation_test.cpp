// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/qttranslation.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

using namespace dolab::ui;

namespace {

// The texts of a context menu, without the shortcut Qt appends after a tab.
QStringList menuTexts(QMenu* menu) {
    // Takes ownership of menu and deletes it, so the caller must not use the menu afterwards.
    // Separators are skipped, and the ampersand accelerators stay in the texts.
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text().section(QLatin1Char('\t'), 0, 0);
    delete menu;
    return out;
}

// What a user reads in a dialog: labels, button texts and tool tips.
QStringList shownTexts(QWidget* dialog) {
    // Empty labels are skipped. A button adds its text and its tool tip, each only when non-empty.
    QStringList out;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (!b->text().isEmpty()) out << b->text();
        if (!b->toolTip().isEmpty()) out << b->toolTip();
    }
    return out;
}

}  // namespace

// Checks that the installed Qt translation turns Qt's built-in widgets (text-field menus and the
// non-native file dialog) into Vietnamese.
class QtTranslationTest : public QObject {
    Q_OBJECT

private slots:
    // installQtTranslation runs once for the whole test run. Counting the QTranslator children of
    // qApp only works if the translator is parented to the application.
    void initTestCase() {
        QVERIFY(installQtTranslation());
        // Installing again adds no second translator.
        QVERIFY(installQtTranslation());
        QCOMPARE(qApp->findChildren<QTranslator*>().size(), 1);
    }

    // A read-only field keeps only copy and select all.
    void textFieldMenusAreVietnamese() {
        QLineEdit edit(QStringLiteral("25,5"));
        QCOMPARE(menuTexts(edit.createStandardContextMenu()),
                 (QStringList{"&Hoàn tác", "&Làm lại", "&Cắt", "&Sao chép", "&Dán", "&Xóa",
                              "Chọn &tất cả"}));
        edit.setReadOnly(true);
        QCOMPARE(menuTexts(edit.createStandardContextMenu()),
                 (QStringList{"&Sao chép", "Chọn &tất cả"}));

        // Multi-line fields use another context of Qt's.
        QPlainTextEdit text(QStringLiteral("x"));
        // Only membership is checked here, not the full list or its order.
        const QStringList plain = menuTexts(text.createStandardContextMenu());
        for (const char* t : {"&Hoàn tác", "&Cắt", "&Sao chép", "&Dán", "&Xóa", "Chọn &tất cả"})
            QVERIFY2(plain.contains(t), qPrintable(plain.join(" | ")));
    }

    // Qt's own file dialog, used where the desktop offers none: every label, button and tool tip
    // is Vietnamese, and so are the columns of its detail view.
    void fileDialogIsVietnamese_data() {
        // The accept mode is stored as an int column and cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("accept");
        QTest::newRow("open") << int(QFileDialog::AcceptOpen) << QStringLiteral("&Mở");
        QTest::newRow("save") << int(QFileDialog::AcceptSave) << QStringLiteral("&Lưu");
    }
    void fileDialogIsVietnamese() {
        QFETCH(int, mode);
        QFETCH(QString, accept);
        QFileDialog dialog;
        // Forces Qt's own widgets, so the children can be found by Qt's internal object names.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptMode(mode));
        dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));

        QCOMPARE(dialog.findChild<QLabel*>("lookInLabel")->text(), QStringLiteral("Tìm trong:"));
        QCOMPARE(dialog.findChild<QLabel*>("fileNameLabel")->text(), QStringLiteral("&Tên tệp:"));
        QCOMPARE(dialog.findChild<QLabel*>("fileTypeLabel")->text(), QStringLiteral("Loại tệp:"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
        QVERIFY(buttons);
        QStringList buttonTexts;
        for (QAbstractButton* b : buttons->buttons()) buttonTexts << b->text();
        QVERIFY2(buttonTexts.contains(accept), qPrintable(buttonTexts.join(" | ")));
        // Either form of "Hủy", with or without an accelerator, passes.
        QVERIFY2(buttonTexts.contains("Hủy") || buttonTexts.contains("&Hủy"),
                 qPrintable(buttonTexts.join(" | ")));
        QCOMPARE(dialog.findChild<QToolButton*>("backButton")->toolTip(),
                 QStringLiteral("Quay lại"));
        QCOMPARE(dialog.findChild<QToolButton*>("newFolderButton")->toolTip(),
                 QStringLiteral("Tạo thư mục mới"));

        // None of Qt's English texts is left anywhere a user reads.
        const QStringList english{
            "Look in:",    "File &name:",      "Files of type:",    "&Open",
            "&Save",       "Cancel",           "&Cancel",           "Back",
            "Forward",     "Parent Directory", "Create New Folder", "List View",
            "Detail View", "Sidebar"};
        // Each shown text must not exactly equal one of Qt's English texts.
        for (const QString& shown : shownTexts(&dialog))
            QVERIFY2(!english.contains(shown), qPrintable(shown));

        auto* details = dialog.findChild<QTreeView*>("treeView");
        QVERIFY(details && details->model());
        QStringList columns;
        // Only the first four columns of the detail view are checked.
        for (int c = 0; c < 4; ++c)
            columns << details->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(columns, (QStringList{"Tên", "Kích thước", "Loại", "Ngày sửa"}));
    }
};

QTEST_MAIN(QtTranslationTest)
#include "qttranslation_test.moc"
