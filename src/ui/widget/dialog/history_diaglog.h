// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/storedrun.h"
#include "store/runxlsx.h"

class QLabel;
class QVBoxLayout;

namespace dolab {
class BleClient;
class KeyValueStore;
class RunHistory;
class RunControl;
class ConnectionManager;
}  // namespace dolab

namespace dolab::ui {

class ModalDialog;

/// A labelled icon button of the history dialog's action row: a 28-pixel icon above its label,
/// both in "xanhdatroi" when enabled and grey when not.
class ActionIcon : public QAbstractButton {
    Q_OBJECT
public:
    ActionIcon(const QString& label, const QString& iconName, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString iconName_;
};

/// The history dialog's content: the runs of this session, one row each ("Lần N - F Hz", a check
/// mark when selected), and the actions "Mở" (import runs from a CSV file, replacing the history),
/// "Lưu" (export the selected runs, or all, to a CSV file or an Excel workbook in the documents
/// folder), "Xem" (show the one selected run in the panes), "Xóa" (delete the selected runs) and
/// "So sánh" (compare two to four selected runs in one chart instead of the panes).
///
/// Reading and writing files happen on a worker thread; a spinner shows when that takes longer
/// than 300 ms. An import changes nothing unless the file gives runs: only then does it end a
/// running measurement, disconnect the devices and replace the history. The flows hold only the
/// long-lived objects once they wait, so closing the dialog meanwhile is safe.
class HistoryDialogContent : public QWidget {
    Q_OBJECT
public:
    using RunPtr = std::shared_ptr<const StoredRun>;
    using ViewAction = std::function<void(RunPtr)>;
    /// Shows runs compared with one another, in the order they were selected.
    using CompareAction = std::function<void(std::vector<RunPtr>)>;
    /// Asks the user for a CSV file to open; empty when cancelled.
    using FileChooser = std::function<QCoro::Task<QString>()>;

    /// The file types "Lưu" writes: the CSV layout (the default) or the same layout as an Excel
    /// workbook with numeric cells.
    enum class ExportType { Csv, Xlsx };
    /// What the file-name dialog gives: the trimmed name (without extension) and the type.
    struct ExportName {
        QString name;
        ExportType type = ExportType::Csv;
    };
    /// ".csv" or ".xlsx".
    static QString extensionOf(ExportType type);

    /// Runs read from a file end a running measurement (`runControl`) and let the devices go
    /// (`connections`); both outlive the dialog.
    HistoryDialogContent(RunHistory& history, KeyValueStore& storage, BleClient& client,
                         ConnectionManager& connections, RunControl& runControl, ViewAction onView,
                         QWidget* parent = nullptr);

    const std::vector<RunPtr>& historyList() const { return historyList_; }
    /// Selected row indexes, in the order they were selected.
    const std::vector<int>& selectedRows() const { return selectedRows_; }
    QList<QWidget*> rowWidgets() const { return rows_; }
    ActionIcon* moButton() const { return mo_; }
    ActionIcon* luuButton() const { return luu_; }
    ActionIcon* xemButton() const { return xem_; }
    ActionIcon* xoaButton() const { return xoa_; }
    ActionIcon* soSanhButton() const { return soSanh_; }
    /// What "So sánh" does with the selected runs.
    void setCompareAction(CompareAction action) { onCompare_ = std::move(action); }

    void loadHistory();
    /// Toggles row `index` in the selection.
    void toggleRow(int index);
    void onXem();
    void onXoa();
    /// "So sánh": with two to four rows selected, closes the dialog and compares their runs.
    void onSoSanh();
    /// "Lưu": the selected runs (all when none is selected) to a CSV file or an Excel workbook.
    QCoro::Task<void> exportSelectedCsv();
    /// "Mở": runs from a CSV file replace the history.
    QCoro::Task<void> importCsv();

    /// The folder exports go to (the user's documents folder unless set).
    void setDocumentsFolder(QString folder) { documents_ = std::move(folder); }
    QString documentsFolder() const;
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    /// Test seam: runs on the worker thread before each file job, so that a test can hold it.
    void setBeforeWorkForTest(std::function<void()> hook) { beforeWork_ = std::move(hook); }
    /// Test seam: the rows of a workbook's sheet, so that a test sees sheets continued.
    void setSheetRowsForTest(std::size_t rows) { sheetRows_ = rows; }

    // The stacked dialogs cover the window of `owner` (the main window when null) and are
    // deleted with it.

    /// The file-name dialog: the trimmed name and the file type (`initial` chosen at first; the
    /// field's hint names its extension), or nothing ("Hủy", an empty name, dismissed). A name
    /// that cannot name a file is refused with a line under the field; Enter means "OK".
    static QCoro::Task<std::optional<ExportName>> showFileNameDialog(
        QWidget* owner, ExportType initial = ExportType::Csv);
    /// The same dialog for a file of one type, `extension` (".png"): its hint names it and there
    /// is no type to choose. The trimmed name, or nothing.
    static QCoro::Task<std::optional<QString>> showFileNameDialog(QWidget* owner,
                                                                  QString extension);
    /// Asks for a name (the dialog above) until it names no existing file in `folder` or the user
    /// lets it be overwritten; the path, or empty when the user gave no name.
    static QCoro::Task<QString> askSavePath(QString folder, QString extension);
    /// Writes `runs` as "Lưu" does: asks for the name and type, writes the file in `folder` on a
    /// worker thread and tells where it went (or why not) in a snack bar.
    static QCoro::Task<void> exportRuns(std::vector<RunPtr> runs, QString folder,
                                        std::function<void()> beforeWork = {},
                                        std::size_t sheetRows = xlsx::kSheetRows);
    /// The user's documents folder (the home folder when there is none).
    static QString defaultDocumentsFolder();
    /// The overwrite question for `fileName` ("<name>.csv"): true only for "Ghi đè".
    static QCoro::Task<bool> askOverwrite(QWidget* owner, QString fileName);
    /// The choice among saved files: the chosen path, or empty.
    static QCoro::Task<QString> chooseSavedPath(QWidget* owner, QStringList paths);

signals:
    /// A file job has finished (tests).
    void fileWorkDone();

private:
    void rebuild();
    /// The dialog around this content, closed.
    void closeDialog();
    /// Paths of "saved_csv_paths" whose files exist; the stored list is trimmed to them.
    QStringList savedCsvPaths();

    RunHistory& history_;
    KeyValueStore& storage_;
    BleClient& client_;
    ConnectionManager& connections_;
    RunControl& runControl_;
    ViewAction onView_;
    CompareAction onCompare_;
    std::vector<RunPtr> historyList_;
    std::vector<int> selectedRows_;
    QString documents_;
    FileChooser chooser_;
    std::function<void()> beforeWork_;
    std::size_t sheetRows_ = xlsx::kSheetRows;

    ActionIcon* mo_;
    ActionIcon* luu_;
    ActionIcon* xem_;
    ActionIcon* xoa_;
    ActionIcon* soSanh_;
    QVBoxLayout* list_;
    QList<QWidget*> rows_;
    QLabel* empty_;
};

}  // namespace dolab::ui
