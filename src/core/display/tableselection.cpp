// SPDX-License-Identifier: GPL-3.0-or-later

#include "display/tableselection.h"

#include <algorithm>
#include <cmath>

#include "util/numberformat.h"

namespace dolab {

bool TableSelection::pick(const QString& key, size_t row, const QString& text) {
    // A text that does not parse as a number is rejected before any state changes.
    if (!parseNumber(QStringView(text))) return false;
    auto column = std::find_if(columns_.begin(), columns_.end(),
                               [&](const Column& c) { return c.key == key; });
    // A column's first pick appends its entry, so columns stay in first-pick order.
    if (column == columns_.end()) column = columns_.insert(columns_.end(), Column{key, {}});
    std::vector<Cell>& cells = column->cells;
    // Dropping the oldest cell before the lookup holds the limit to two. Example: with rows 3 and
    // 7 held, picking 9 leaves 7 and 9. Picking 7 again drops 3 and leaves 7 alone, with the new
    // text.
    if (cells.size() >= 2) cells.erase(cells.begin());
    const auto same =
        std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.row == row; });
    if (same != cells.end())
        same->text = text;
    else
        cells.push_back(Cell{row, text});
    // With one cell, or after a repeat pick, there is no result to post, and any earlier result of
    // the column stays.
    if (cells.size() != 2) return false;

    TableResult result{key, {}};
    for (const Cell& c : cells)
        result.coordinates.append(QPointF(double(c.row), *parseNumber(QStringView(c.text))));
    const auto held = std::find_if(results_.begin(), results_.end(),
                                   [&](const TableResult& r) { return r.key == key; });
    // A column that already has a result is replaced in place, keeping its position among the
    // results.
    if (held != results_.end())
        *held = std::move(result);
    else
        results_.push_back(std::move(result));
    return true;
}

void TableSelection::clear() {
    columns_.clear();
    results_.clear();
}

bool TableSelection::isSelected(const QString& key, size_t row) const {
    const std::vector<Cell>& picked = cells(key);
    return std::any_of(picked.begin(), picked.end(), [&](const Cell& c) { return c.row == row; });
}

const std::vector<TableSelection::Cell>& TableSelection::cells(const QString& key) const {
    // A static empty vector lets unknown keys return a reference that stays valid.
    static const std::vector<Cell> none;
    for (const Column& c : columns_)
        if (c.key == key) return c.cells;
    return none;
}

analysis::Results toAnalysisResults(const std::vector<TableResult>& results) {
    analysis::Results out;
    for (const TableResult& r : results) {
        QVariantList coordinates;
        for (const QPointF& cell : r.coordinates)
            coordinates.append(QVariant(QVariantList{cell.x(), cell.y()}));
        out.append({r.key, QVariantMap{{QStringLiteral("coordinates"), coordinates}}});
    }
    return out;
}

}  // namespace dolab
