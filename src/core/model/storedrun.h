// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "model/rundata.h"

namespace dolab {

/// A finished run as the history keeps it: the run's own data, which nobody appends to any more.
/// Screens share one instance through `std::shared_ptr<const StoredRun>` and never copy the
/// samples to show them.
using StoredRun = RunData;

/// Reads a stored run record {"thietbi": {name: {"donVi", "data"}}, "tansolaymau", "time"}.
/// Samples may be numbers, null (read as NaN) or the strings "NaN", "Infinity" and "-Infinity";
/// anything else reads as NaN. A missing unit reads as empty, missing samples as none, a missing
/// period or run number as 0. Null when `record` is not an object with a "thietbi" object.
std::optional<StoredRun> storedRunFromJson(const nlohmann::ordered_json& record);

/// Reads the history file's text: a JSON array of run records, each read by `storedRunFromJson`
/// (records it rejects are skipped). Null when the text is not a JSON array.
std::optional<std::vector<std::shared_ptr<const StoredRun>>> storedRunsFromHistoryJson(
    QByteArrayView text);

/// The stored form, keys in the order above. Not-a-number and the infinities are written as the
/// strings that `storedRunFromJson` reads back.
nlohmann::ordered_json storedRunToJson(const StoredRun& run);

}  // namespace dolab
