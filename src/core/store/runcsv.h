// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/storedrun.h"

namespace dolab::csv {

/// Runs as a CSV file for spreadsheets, side by side as blocks of columns, and back.
///
/// Each run is a block of 1 + n columns (n devices): row 1 holds "Chạy <run number> (<period in
/// seconds>Hz)" over the block's first column, row 2 "Thời gian" and "<device> (<unit>)" for each
/// device, then one row per sample index with the time and each device's sample, all with three
/// decimals (empty past a device's last sample). Every block's time column runs to the longest
/// device of all runs. Cells are separated by "," and quoted when they hold a comma, a quotation
/// mark, CR or LF; rows end with CR LF, the last without.
///
/// The label keeps "Hz" after the period in seconds: files written so far carry it, and the
/// reader reads the period from it.

/// The CSV text of `runs`, in the order given, as UTF-8 without a byte-order mark. No runs give
/// "\r\n" (two empty rows).
std::string formatRuns(const std::vector<std::shared_ptr<const StoredRun>>& runs);

/// The period written into a label: the period in ms, a missing (non-positive) one as 1000.
double labelPeriodSeconds(const StoredRun& run);

/// The label over a run's block: "Chạy <run number> (<period in seconds>Hz)".
QString runLabel(const StoredRun& run);

/// A device column's header: "<name> (<unit>)", "()" for a missing unit.
QString deviceHeader(const RunEntry& entry);

/// Splits CSV text into rows of cells: `separator` between cells, '"' around quoted cells (a
/// doubled one inside stands for one), CR LF, LF or a lone CR between rows (outside quotes).
/// Malformed quoting is read as it stands rather than rejected.
class Reader {
public:
    Reader(std::string_view text, char separator);
    /// The next row's cells (views into the text or into storage held until the next call);
    /// false after the last row.
    bool next(std::vector<std::string_view>& cells);

private:
    std::string_view text_;
    size_t pos_ = 0;
    char separator_;
    bool done_ = false;
    std::deque<std::string> unquoted_;  // stable: cells point into it
};

/// What reading a CSV file of runs gave: the runs from left to right, or why none could be read.
struct ReadResult {
    std::vector<StoredRun> runs;
    /// Empty when the text was read; otherwise why not (shown to nobody, logged).
    QString error;
};

/// Reads runs from CSV text: a leading byte-order mark is ignored; text that is not UTF-8 is an
/// error. When the first row is a single cell holding ';', the text is read again with ';' as the
/// separator (a spreadsheet's export in a comma-decimal locale), and a ',' in a number is its
/// decimal point. Runs start at the header cells beginning with "Thời gian"; the label above
/// gives the period ("(<seconds>Hz)", 1 s when missing or unreadable, below 1 ms read as 1 s too)
/// and the run number ("Chạy <n>", 1 when missing). Blank header cells are skipped; a header
/// "name (unit)" is split at its last parentheses; blank sample cells are skipped and a cell that
/// is not a number reads as 0. A run start without a label cell is an error.
ReadResult parseRuns(std::string_view utf8);

/// Writes the CSV text of `runs` to `path` at once or not at all (the previous file stays whole
/// when anything fails), creating missing folders. Empty on success, otherwise the reason.
QString writeRunsFile(const std::vector<std::shared_ptr<const StoredRun>>& runs,
                      const QString& path);

/// Reads the whole file at `path` and its runs; a file that cannot be read is an error.
ReadResult readRunsFile(const QString& path);

/// The trimmed name split off a header: "Temp-01 (°C)" gives {"Temp-01", "°C"}.
std::pair<QString, QString> splitHeader(const QString& header);

}  // namespace dolab::csv
