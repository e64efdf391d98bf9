// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "model/samplerange.h"
#include "model/sampleseries.h"

namespace dolab {

/// The rows of the table view, without any widget: one data column per channel key in the order
/// the columns were added, raw values as the batches brought them, and the time column. A column
/// of a stored run shares the run's samples instead of copying them, and makes its own copy only
/// when samples are appended to it.
///
/// The time column grows to the longest data column and shrinks only on `clearRows`. Its texts
/// are not stored: each stretch of rows added under one sampling period is kept as (first row,
/// period), and row i reads i × period / 1000 seconds with the period in force when it was added.
class TableRows {
public:
    int columnCount() const { return int(columns_.size()); }
    const QString& columnKey(int column) const { return columns_[size_t(column)].key; }
    /// The position of the column of `key` among the data columns, or -1.
    int columnIndex(const QString& key) const;
    bool hasColumn(const QString& key) const { return columnIndex(key) >= 0; }

    /// Adds an empty column at the end; a key already present keeps its column.
    void addColumn(const QString& key);
    /// Removes the column of `key`; the rows stay.
    void removeColumn(const QString& key);
    /// The column of `key` (added at the end when missing) shows `samples`, shared with their
    /// owner.
    void setColumnShared(const QString& key, std::shared_ptr<const SampleSeries> samples);
    /// Appends to the column at `column`.
    void append(int column, const double* values, size_t count);
    /// Appends a stretch of a run's data to the column at `column`: an empty column, and then
    /// each stretch that follows, is read in place from the run; anything else is copied.
    void append(int column, const SampleRange& range);
    /// Every column empty and no rows; the columns stay.
    void clearRows();

    size_t columnSize(int column) const;
    double value(int column, size_t row) const;
    /// The number of samples of the longest column.
    size_t longestColumn() const;

    size_t rowCount() const { return rows_; }
    /// Extends the time column to the longest column, the new rows under `periodMs`; returns the
    /// number of rows added.
    size_t extendRows(int periodMs);
    /// Seconds of row `row`.
    double timeAt(size_t row) const;
    /// Row `row` of the time column: its seconds in shortest form ("0.0", "0.3", "12.5").
    QString timeText(size_t row) const;
    /// A data cell: the value with three decimals, or "" past the end of the column.
    QString cellText(int column, size_t row) const;

private:
    struct Column {
        QString key;
        std::shared_ptr<const SampleSeries> shared;  ///< a stored run's samples, or null
        SampleRange live;  ///< a live run's channel read in place, or empty
        SampleSeries own;
        size_t size() const {
            if (shared) return shared->size();
            return live.isEmpty() ? own.size() : live.size();
        }
        double at(size_t i) const {
            if (shared) return (*shared)[i];
            return live.isEmpty() ? own[i] : live[i];
        }
        /// Leaves the samples shown in place and keeps its own copy of them.
        void takeOwnCopy();
    };
    struct Stretch {
        size_t firstRow;
        int periodMs;
    };

    std::vector<Column> columns_;
    std::vector<Stretch> stretches_;
    size_t rows_ = 0;
};

}  // namespace dolab
