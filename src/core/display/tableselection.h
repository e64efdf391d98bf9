// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <vector>

#include "analysis/rangeanalysis.h"

namespace dolab {

/// One column's result of the difference analysis in the table: the channel key and its two
/// picked cells as (row index, value), in the order they were picked.
struct TableResult {
    QString key;
    QList<QPointF> coordinates;

    bool operator==(const TableResult&) const = default;
};

/// The cells picked in the table for the difference analysis, without any widget: at most two per
/// column, in pick order, each with the text it showed; and the results, one per column that holds
/// two cells, in the order the columns first reached two. Kept by channel key, so a column that is
/// removed keeps its picks until `clear`.
class TableSelection {
public:
    struct Cell {
        size_t row;
        QString text;
    };

    /// A tap on the cell of column `key` at `row` showing `text`. A column that already holds two
    /// cells drops the one picked first; a row picked again takes the new text and keeps its place.
    /// A cell that shows no number (an empty cell past the end of a shorter column) picks nothing.
    /// True when the column then holds two cells and its result was set (to be posted).
    bool pick(const QString& key, size_t row, const QString& text);
    /// No picks and no results.
    void clear();

    bool isSelected(const QString& key, size_t row) const;
    /// The picks of column `key`, in pick order (empty when none).
    const std::vector<Cell>& cells(const QString& key) const;
    const std::vector<TableResult>& results() const { return results_; }
    bool isEmpty() const { return columns_.empty(); }

private:
    struct Column {
        QString key;
        std::vector<Cell> cells;
    };
    std::vector<Column> columns_;
    std::vector<TableResult> results_;
};

/// The results as the analysis box reads them: per column, "coordinates" [[row, value],
/// [row, value]] in pick order.
analysis::Results toAnalysisResults(const std::vector<TableResult>& results);

}  // namespace dolab
