// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runxlsx.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "store/runcsv.h"
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace dolab::xlsx {
namespace {

/// Holds the C locale for the calling thread while it lives. The workbook writer formats numbers
/// with the C library's printf, which follows the process's LC_NUMERIC: under a Vietnamese desktop
/// it would write "23,746", which no spreadsheet reads as a number. Other threads keep their
/// locale.
class ThreadCLocale {
public:
#if defined(_WIN32)
    ThreadCLocale() : mode_(_configthreadlocale(_ENABLE_PER_THREAD_LOCALE)) {
        if (const char* current = std::setlocale(LC_NUMERIC, nullptr)) previous_ = current;
        held_ = std::setlocale(LC_NUMERIC, "C") != nullptr;
    }
    ~ThreadCLocale() {
        if (!previous_.empty()) std::setlocale(LC_NUMERIC, previous_.c_str());
        _configthreadlocale(mode_);
    }
    bool held() const { return held_; }

private:
    int mode_;
    std::string previous_;
    bool held_ = false;
#else
    ThreadCLocale() : c_(newlocale(LC_ALL_MASK, "C", locale_t(0))) {
        if (c_) previous_ = uselocale(c_);
    }
    ~ThreadCLocale() {
        if (!c_) return;
        uselocale(previous_);
        freelocale(c_);
    }
    bool held() const { return c_ != locale_t(0); }

private:
    locale_t c_;
    locale_t previous_ = locale_t(0);
#endif
    ThreadCLocale(const ThreadCLocale&) = delete;
    ThreadCLocale& operator=(const ThreadCLocale&) = delete;
};

/// Column widths in characters: the header's length and a margin, at least enough for a number.
double widthFor(qsizetype characters) { return std::max(12.0, double(characters) + 3.0); }

/// One column of the layout: a run's time column or one device's.
struct Column {
    const RunEntry* entry;  // null for the time column
    int periodMs;
};

/// The sheets of one workbook: the columns of the runs side by side, their header texts and
/// widths worked out once, then each sheet written with its share of the sample rows.
class SheetWriter {
public:
    SheetWriter(lxw_workbook* workbook, const std::vector<std::shared_ptr<const StoredRun>>& runs)
        : workbook_(workbook) {
        for (const auto& run : runs) {
            const int period = run->tansolaymau > 0 ? run->tansolaymau : 1000;
            columns_.push_back(Column{nullptr, period});
            const QString label = csv::runLabel(*run);
            labels_.push_back(label.toUtf8());
            headers_.push_back(QByteArrayLiteral("Thời gian"));
            widths_.push_back(widthFor(std::max(label.size(), qsizetype(9))));
            for (const RunEntry& e : run->devices) {
                columns_.push_back(Column{&e, period});
                labels_.push_back({});
                const QString header = csv::deviceHeader(e);
                headers_.push_back(header.toUtf8());
                widths_.push_back(widthFor(header.size()));
            }
        }
    }

    /// Adds sheet `index` (0-based) with the header rows and the samples [first, first + count).
    lxw_error addSheet(int index, std::size_t first, std::size_t count) {
        QByteArray name = QByteArray(kSheetName);
        if (index > 0) name += " (" + QByteArray::number(index + 1) + ')';
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, name.constData());
        if (!sheet) return LXW_ERROR_MEMORY_MALLOC_FAILED;
        worksheet_freeze_panes(sheet, 2, 0);
        for (std::size_t c = 0; c < columns_.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths_[c], nullptr);

        lxw_error error = LXW_NO_ERROR;
        auto keep = [&error](lxw_error e) {
            if (e != LXW_NO_ERROR && error == LXW_NO_ERROR) error = e;
        };
        // Row by row, left to right: the writer streams each finished row to its temporary file
        // and refuses a cell above it.
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (!labels_[c].isEmpty())
                keep(worksheet_write_string(sheet, 0, lxw_col_t(c), labels_[c].constData(),
                                            nullptr));
        for (std::size_t c = 0; c < columns_.size(); ++c)
            keep(worksheet_write_string(sheet, 1, lxw_col_t(c), headers_[c].constData(), nullptr));
        for (std::size_t i = first; i < first + count; ++i) {
            const auto row = lxw_row_t(2 + i - first);
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                const Column& column = columns_[c];
                if (!column.entry) {
                    // i × period exactly in ms, then one division: 0.3, not 3 × 0.1.
                    keep(worksheet_write_number(sheet, row, lxw_col_t(c),
                                                double(i) * double(column.periodMs) / 1000.0,
                                                nullptr));
                    continue;
                }
                if (i >= column.entry->data.size()) continue;
                const double v = column.entry->data[i];
                if (std::isfinite(v)) {
                    keep(worksheet_write_number(sheet, row, lxw_col_t(c), v, nullptr));
                } else {
                    const char* text = std::isnan(v) ? "NaN" : v > 0 ? "Infinity" : "-Infinity";
                    keep(worksheet_write_string(sheet, row, lxw_col_t(c), text, nullptr));
                }
            }
        }
        return error;
    }

private:
    lxw_workbook* workbook_;
    std::vector<Column> columns_;
    std::vector<QByteArray> labels_;
    std::vector<QByteArray> headers_;
    std::vector<double> widths_;
};

QString reasonOf(lxw_error error) { return QString::fromUtf8(lxw_strerror(error)); }

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

}  // namespace

WriteResult writeRunsFile(const std::vector<std::shared_ptr<const StoredRun>>& runs,
                          const QString& path, std::size_t sheetRows) {
    WriteResult result;
    std::size_t samples = 0;
    std::size_t columns = 0;
    for (const auto& run : runs) {
        columns += 1 + run->devices.size();
        for (const RunEntry& e : run->devices) samples = std::max(samples, e.data.size());
    }
    if (columns > kSheetColumns) {
        result.error = QStringLiteral("more than %1 columns").arg(kSheetColumns);
        return result;
    }
    const std::size_t perSheet = std::max<std::size_t>(sheetRows, 3) - 2;
    const std::size_t sheets = std::max<std::size_t>(1, (samples + perSheet - 1) / perSheet);

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot create the folder ") + folder;
        return result;
    }
    // Written beside the target under a temporary name, then renamed over it.
    QTemporaryFile temp(folder + QStringLiteral("/.export-XXXXXX.xlsx"));
    if (!temp.open()) {
        result.error = temp.errorString();
        return result;
    }
    const QString tempPath = temp.fileName();
    temp.close();

    const ThreadCLocale cLocale;
    if (!cLocale.held()) {
        result.error = QStringLiteral("the C locale is not available");
        return result;
    }
    const QByteArray tempName = tempPath.toUtf8();
    QByteArray scratch = QDir::tempPath().toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.data();
    // A sheet's XML past 4 GiB needs the zip format's 64-bit sizes (about 48 bytes a cell).
    options.use_zip64 = double(std::min(samples, perSheet) + 2) * double(columns) * 48.0 > 4.0e9
                            ? LXW_TRUE
                            : LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(tempName.constData(), &options);
    if (!workbook) {
        result.error = QStringLiteral("cannot create the workbook");
        return result;
    }

    lxw_error error = LXW_NO_ERROR;
    {
        SheetWriter writer(workbook, runs);
        for (std::size_t s = 0; s < sheets && error == LXW_NO_ERROR; ++s) {
            const std::size_t first = s * perSheet;
            error = writer.addSheet(int(s), first, std::min(perSheet, samples - first));
        }
    }
    const lxw_error closed = workbook_close(workbook);  // frees the workbook in any case
    if (error == LXW_NO_ERROR) error = closed;
    if (error != LXW_NO_ERROR) {
        result.error = reasonOf(error);
        return result;
    }

    std::error_code ec;
    std::filesystem::rename(fsPath(tempPath), fsPath(path), ec);
    if (ec) {
        result.error = QString::fromStdString(ec.message());
        return result;
    }
    temp.setAutoRemove(false);  // renamed: nothing left to remove
    result.sheets = int(sheets);
    return result;
}

}  // namespace dolab::xlsx
