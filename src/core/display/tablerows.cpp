// SPDX-License-Identifier: GPL-3.0-or-later

#include "display/tablerows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "util/numberformat.h"

namespace dolab {

// A linear search that returns the first match. addColumn keeps keys unique, so there is at most
// one match.
int TableRows::columnIndex(const QString& key) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key) return int(i);
    return -1;
}

void TableRows::addColumn(const QString& key) {
    if (hasColumn(key)) return;
    // A new column has no shared series, no live range and an empty own series, so its size is 0.
    columns_.push_back(Column{key, nullptr, {}});
}

void TableRows::removeColumn(const QString& key) {
    const int i = columnIndex(key);
    if (i >= 0) columns_.erase(columns_.begin() + i);
}

void TableRows::setColumnShared(const QString& key, std::shared_ptr<const SampleSeries> samples) {
    addColumn(key);
    // The index is valid here because addColumn has just ensured the key exists.
    Column& c = columns_[size_t(columnIndex(key))];
    // The other two sources are emptied so that size() and at() read the shared series alone.
    c.own.clear();
    c.live = {};
    c.shared = std::move(samples);
}

void TableRows::Column::takeOwnCopy() {
    if (shared) {
        // A stored run's samples are never changed: the column takes its own copy first.
        own = *std::exchange(shared, nullptr);
    } else if (!live.isEmpty()) {
        // The live range is copied into own and then emptied, so size() and at() fall back to own
        // from now on. A column with neither source keeps own as it is.
        own = SampleSeries(live.toVector());
        live = {};
    }
}

void TableRows::append(int column, const SampleRange& range) {
    if (range.isEmpty()) return;
    Column& c = columns_[size_t(column)];
    // A range that continues exactly where the live range ends extends it, with nothing copied.
    if (c.live.isFollowedBy(range)) {
        c.live = c.live.joinedWith(range);
        return;
    }
    // Only a completely empty column can start reading a range in place, and only when range.run()
    // holds.
    if (!c.shared && c.live.isEmpty() && c.own.size() == 0 && range.run()) {
        c.live = range;
        return;
    }
    // Any other case copies first, then appends each contiguous piece the range reports.
    c.takeOwnCopy();
    range.forEachSpan([&](std::span<const double> piece) { c.own.append(piece); });
}

void TableRows::append(int column, const double* values, size_t count) {
    Column& c = columns_[size_t(column)];
    // Raw values are always copied, so a shared or live column first turns into its own copy.
    c.takeOwnCopy();
    c.own.append(std::span<const double>(values, count));
}

void TableRows::clearRows() {
    for (Column& c : columns_) {
        c.shared.reset();
        c.live = {};
        c.own.clear();
    }
    // Stretches go too, so times restart from the first stretch added afterwards.
    stretches_.clear();
    rows_ = 0;
}

size_t TableRows::columnSize(int column) const { return columns_[size_t(column)].size(); }

double TableRows::value(int column, size_t row) const { return columns_[size_t(column)].at(row); }

size_t TableRows::longestColumn() const {
    size_t longest = 0;
    for (const Column& c : columns_) longest = std::max(longest, c.size());
    return longest;
}

// Example: with rows_ 10, longest 15 and period 100 it returns 5. A new stretch {10, 100} is
// pushed only if the last stretch had another period.
size_t TableRows::extendRows(int periodMs) {
    const size_t target = longestColumn();
    // Removing a column can make longestColumn smaller than rows_. Rows never shrink here.
    if (target <= rows_) return 0;
    if (stretches_.empty() || stretches_.back().periodMs != periodMs)
        stretches_.push_back(Stretch{rows_, periodMs});
    const size_t added = target - rows_;
    rows_ = target;
    return added;
}

double TableRows::timeAt(size_t row) const {
    // The last stretch that starts at or before the row.
    const auto next = std::upper_bound(stretches_.begin(), stretches_.end(), row,
                                       [](size_t r, const Stretch& s) { return r < s.firstRow; });
    // Example: with stretches {0, 100} and {10, 50}, row 12 reads 12 × 50 / 1000 = 0.6 s. A row
    // before the first stretch, or any row when there are none, reads period 0.
    const int period = next == stretches_.begin() ? 0 : std::prev(next)->periodMs;
    // In whole milliseconds first, as the product of two integers, then to seconds.
    return double(qint64(row) * period) / 1000.0;
}

QString TableRows::timeText(size_t row) const { return formatShortest(timeAt(row)); }

QString TableRows::cellText(int column, size_t row) const {
    const Column& c = columns_[size_t(column)];
    // A row past the end of a shorter column gives an empty text, which pick later rejects.
    return row < c.size() ? formatFixed(c.at(row), 3) : QString();
}

}  // namespace dolab
