// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/storedrun.h"

namespace dolab::xlsx {

/// Runs as an Excel workbook, in the layout of the CSV export (runs side by side as blocks of
/// columns: the label row, the header row, then one row per sample index with the time and each
/// device's sample), but typed: times and samples are numeric cells, so that a spreadsheet in any
/// language reads them as the numbers they are. Not-a-number and infinite samples are the texts
/// "NaN", "Infinity" and "-Infinity"; a device's cells past its last sample stay empty.
///
/// The two header rows are frozen and each column is as wide as its header. Samples that do not
/// fit on one sheet continue on further sheets ("Dữ liệu (2)", "Dữ liệu (3)", …), each starting
/// with the same two header rows.

/// Rows of a worksheet, header rows included.
inline constexpr std::size_t kSheetRows = 1'048'576;
/// Columns of a worksheet.
inline constexpr std::size_t kSheetColumns = 16'384;
/// The name of the first sheet; the next ones add " (2)", " (3)", ….
inline constexpr const char* kSheetName = "Dữ liệu";

struct WriteResult {
    /// Empty on success, otherwise the reason.
    QString error;
    /// Sheets written.
    int sheets = 0;
};

/// Writes the workbook of `runs`, in the order given, to `path` at once or not at all (the
/// previous file stays whole when anything fails), creating missing folders. Numbers are written
/// as the shortest decimal text that reads back as exactly the same double, with a decimal point,
/// whatever the process locale.
/// `sheetRows` is the rows of a sheet (tests use fewer).
WriteResult writeRunsFile(const std::vector<std::shared_ptr<const StoredRun>>& runs,
                          const QString& path, std::size_t sheetRows = kSheetRows);

}  // namespace dolab::xlsx
