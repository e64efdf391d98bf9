// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/storedrun.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace dolab {
namespace {

using Json = nlohmann::ordered_json;

// Reverses `sampleJson`. Numbers come back as they are and the two infinity strings as infinities.
// Every other value, including a JSON null or a nested object, becomes NaN, so no sample is
// dropped and positions in `data` stay aligned with time.
double sampleOf(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "Infinity") return std::numeric_limits<double>::infinity();
        if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    }
    return std::numeric_limits<double>::quiet_NaN();  // null, "NaN", anything else
}

// Plain JSON has no NaN or infinity, so those values go out as strings that `sampleOf` maps back;
// finite values stay numbers.
Json sampleJson(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return v;
}

// A whole number (a fraction is cut toward zero); missing, not a number or beyond int's range
// reads as 0: no period or run number is that large, and converting it would be undefined.
int intOf(const Json& record, const char* key) {
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return 0;
    // Non-negative integers are parsed as unsigned, so they are bounded only from above:
    // 3000000000 exceeds 2147483647 and reads as 0.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v <= std::uint64_t(highest) ? int(v) : 0;
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return v >= lowest && v <= highest ? int(v) : 0;
    }
    // A fraction gets one unit of slack on each side, so a value that is cut toward zero into
    // range still counts: 2147483647.9 becomes 2147483647, while 2147483648.0 reads as 0.
    const double v = it->get<double>();
    return v > double(lowest) - 1.0 && v < double(highest) + 1.0 ? int(v) : 0;
}

}  // namespace

std::optional<std::vector<std::shared_ptr<const StoredRun>>> storedRunsFromHistoryJson(
    QByteArrayView text) {
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // array, so bad text gives null instead of throwing.
    const Json parsed = Json::parse(text.data(), text.data() + text.size(), nullptr, false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<std::shared_ptr<const StoredRun>> runs;
    runs.reserve(parsed.size());
    for (const Json& record : parsed)
        if (std::optional<StoredRun> run = storedRunFromJson(record))
            runs.push_back(std::make_shared<const StoredRun>(std::move(*run)));
    return runs;
}

std::optional<StoredRun> storedRunFromJson(const Json& record) {
    if (!record.is_object()) return std::nullopt;
    const auto thietbi = record.find("thietbi");
    if (thietbi == record.end() || !thietbi->is_object()) return std::nullopt;
    StoredRun run;
    run.devices.reserve(thietbi->size());
    // Devices keep the stored object's order. An entry that is not an object still yields a device
    // with its name but no unit or samples.
    for (const auto& [key, entry] : thietbi->items()) {
        RunEntry e;
        e.name = QString::fromStdString(key);
        if (entry.is_object()) {
            if (const auto u = entry.find("donVi"); u != entry.end() && u->is_string())
                e.donVi = QString::fromStdString(u->get_ref<const std::string&>());
            if (const auto d = entry.find("data"); d != entry.end() && d->is_array()) {
                e.data.reserve(d->size());
                for (const Json& v : *d) e.data.push_back(sampleOf(v));
            }
        }
        run.devices.push_back(std::move(e));
    }
    run.tansolaymau = intOf(record, "tansolaymau");
    run.time = intOf(record, "time");
    return run;
}

Json storedRunToJson(const StoredRun& run) {
    Json thietbi = Json::object();
    for (const RunEntry& e : run.devices) {
        Json data = Json::array();
        data.get_ref<Json::array_t&>().reserve(e.data.size());
        for (double v : e.data) data.push_back(sampleJson(v));
        Json entry = Json::object();
        entry["donVi"] = e.donVi.toStdString();
        entry["data"] = std::move(data);
        // Two devices with the same name share one key: the later entry's unit and samples replace
        // the earlier one's, at the earlier position.
        thietbi[e.name.toStdString()] = std::move(entry);
    }
    Json record = Json::object();
    record["thietbi"] = std::move(thietbi);
    record["tansolaymau"] = run.tansolaymau;
    record["time"] = run.time;
    return record;
}

}  // namespace dolab
