// SPDX-License-Identifier: GPL-3.0-or-later

#include "model/storedrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

using namespace dolab;
using Json = nlohmann::ordered_json;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Samples compared bit for bit, so that NaN equals NaN.
void expectSamples(const SampleSeries& got, const SampleSeries& want) {
    // The size is asserted first so that the loop below never indexes past the end of either
    // series; a fatal failure here leaves only this helper, and the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // NaN never equals itself under ==, so an expected NaN is checked with isnan; every other
        // value, infinities included, is compared with plain equality.
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << "sample " << i;
        else
            EXPECT_EQ(got[i], want[i]) << "sample " << i;
    }
}

}  // namespace

TEST(StoredRun, ReadsSamplesNullAndTheNonFiniteStringsInStoredOrder) {
    // The record mixes numbers, null, the three non-finite spellings, a stray string, a large
    // finite value and a boolean under one device, and also holds an entry with no unit and an
    // entry that is a bare number instead of an object.
    const Json record = Json::parse(R"({
        "thietbi": {
            "Temp-02": {"donVi": "°C", "data": [25.5, -3, null, "NaN", "Infinity", "-Infinity",
                                              "x", 3e38, true]},
            "V&A-01,Điện áp": {"donVi": "V", "data": []},
            "Humid-01": {"data": [1]},
            "Odd-1": 7
        },
        "tansolaymau": 250, "time": 3})");
    const std::optional<StoredRun> run = storedRunFromJson(record);
    ASSERT_TRUE(run);
    // "Odd-1" is not an object, yet it still counts as one of the four entries.
    ASSERT_EQ(run->devices.size(), 4u);
    QStringList names;
    for (const RunEntry& e : run->devices) names << e.name;
    // The names come back in the order the record stores them, which ordered_json keeps, and not
    // sorted.
    EXPECT_EQ(names, (QStringList{"Temp-02", "V&A-01,Điện áp", "Humid-01", "Odd-1"}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Traced entry by entry: null, "x" and true each read as NaN, the three spellings read as NaN
    // and the two infinities, and 3e38 stays a finite double.
    expectSamples(run->devices[0].data, {25.5, -3, nan, nan, kInf, -kInf, nan, 3e38, nan});
    EXPECT_EQ(run->devices[0].donVi, "°C");
    EXPECT_EQ(run->devices[2].donVi, "");  // missing unit
    expectSamples(run->devices[2].data, {1});
    EXPECT_TRUE(run->devices[3].data.empty());  // not an entry: no unit, no samples
    EXPECT_EQ(run->tansolaymau, 250);
    EXPECT_EQ(run->time, 3);
    // find matches the whole stored name and returns a pointer into devices; the device part of a
    // combined name alone finds nothing.
    EXPECT_EQ(run->find("V&A-01,Điện áp"), &run->devices[1]);
    EXPECT_EQ(run->find("V&A-01"), nullptr);
}

TEST(StoredRun, WritesInOrderAndReadsBackWhatItWrote) {
    StoredRun run;
    run.devices = {{"Zeta-1", "°F", {1.5, std::nan(""), kInf, -kInf, -0.25}},
                   {"Alpha-2,Dòng điện", "A", {}}};
    run.tansolaymau = 100;
    run.time = 2;
    const Json written = storedRunToJson(run);
    // Non-finite samples are written as the strings "NaN", "Infinity" and "-Infinity", the keys
    // follow the run's own order (Zeta before Alpha), and an empty series is written as [].
    EXPECT_EQ(
        written.dump(),
        R"({"thietbi":{"Zeta-1":{"donVi":"°F","data":[1.5,"NaN","Infinity","-Infinity",-0.25]},)"
        R"("Alpha-2,Dòng điện":{"donVi":"A","data":[]}},"tansolaymau":100,"time":2})");
    // The dump is parsed back from text, so the round trip goes through the same serialized form a
    // file would hold.
    const std::optional<StoredRun> back = storedRunFromJson(Json::parse(written.dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(storedRunToJson(*back), written);
    // The samples are compared with expectSamples because the NaN in the series would make plain
    // equality fail.
    expectSamples(back->devices[0].data, run.devices[0].data);
}

// The run's data is written as the samples arrive and is itself the stored run: what it holds
// goes to the file and back unchanged, each name once with the unit it first came with.
TEST(StoredRun, ReadsWhatARunsDataHolds) {
    RunData data;
    // The version is taken before any entry exists, so the first append can be seen to raise it.
    const std::uint64_t fresh = data.version();
    const int temp = data.entryIndex("Temp-01", "°C");
    const int volts = data.entryIndex("V&A-01,Điện áp", "V");
    // Asking again for a known name returns its index and ignores the new unit; the first unit,
    // "°C", is the one that stays.
    EXPECT_EQ(data.entryIndex("Temp-01", "K"), temp);
    data.append(temp, std::vector<double>{20.0, 20.5});
    data.append(volts, std::vector<double>{1.25});
    EXPECT_GT(data.version(), fresh);
    const std::uint64_t filled = data.version();
    // An empty append adds nothing, so the version stays where it was.
    data.append(volts, {});
    EXPECT_EQ(data.version(), filled) << "nothing new, nothing to redraw";
    data.tansolaymau = 100;
    data.time = 1;
    // Three samples in all: two in the temperature entry and one in the voltage entry.
    EXPECT_EQ(data.sampleCount(), 3u);
    // The single sensor is stored under its device name alone, yet its channel key still finds it.
    EXPECT_EQ(data.find("Temp-01,Nhiệt độ"), &data.devices[0]) << "found by its channel key too";

    // The RunData is passed straight to storedRunToJson, and the StoredRun read back compares
    // equal to it.
    const std::optional<StoredRun> run = storedRunFromJson(storedRunToJson(data));
    ASSERT_TRUE(run);
    EXPECT_EQ(*run, data);
    EXPECT_EQ(run->devices[0].donVi, "°C");
}

// Samples live in fixed chunks: every index reads back its sample across chunk boundaries, a
// full chunk never moves as the series grows, and a short series stays small.
TEST(SampleSeries, ChunksKeepOrderAndNeverMoveWhatIsFull) {
    constexpr std::size_t kChunk = SampleSeries::kChunkSize;
    SampleSeries s{1.0, 2.0};
    EXPECT_LT(s.capacityBytes(), 1024u);
    // These values start at 3, so with the two samples already held, sample i is i + 1 everywhere
    // in the series.
    std::vector<double> more(3 * kChunk + 5);
    for (std::size_t i = 0; i < more.size(); ++i) more[i] = double(i + 3);
    // After this append the series holds kChunk + 2 samples: one full chunk and two more.
    s.append(std::span<const double>(more).first(kChunk));  // crosses into the second chunk
    // The address is taken once the first chunk is full; later appends must not move it.
    const double* firstChunk = &s[0];
    s.append(std::span<const double>(more).subspan(kChunk));
    EXPECT_EQ(&s[0], firstChunk);
    // The total is 2 + (3 * kChunk + 5) = 3 * kChunk + 7.
    ASSERT_EQ(s.size(), 3 * kChunk + 7);
    // The indices sit on both sides of the chunk boundaries and at the last sample.
    for (std::size_t i : {std::size_t(0), kChunk - 1, kChunk, 2 * kChunk + 1, s.size() - 1})
        EXPECT_EQ(s[i], double(i + 1)) << i;
    EXPECT_EQ(s.back(), double(s.size()));
    // 3 * kChunk + 7 samples need four chunks, so the storage reserves at most four chunks' worth
    // of bytes.
    EXPECT_LE(s.capacityBytes(), 4 * kChunk * sizeof(double));

    std::vector<std::size_t> pieces;
    std::size_t next = kChunk - 3;
    // The range runs from kChunk - 3 up to, but not including, 2 * kChunk + 2, so it covers kChunk
    // + 5 samples. It comes back split at the chunk boundaries as 3, kChunk and 2 samples, and
    // since sample i is i + 1, each piece starts at next + 1.
    s.forEachSpan(kChunk - 3, 2 * kChunk + 2, [&](std::span<const double> piece) {
        pieces.push_back(piece.size());
        EXPECT_EQ(piece.front(), double(next + 1));
        next += piece.size();
    });
    EXPECT_EQ(pieces, (std::vector<std::size_t>{3, kChunk, 2}));
    // copy also takes an end that is not included: the range from kChunk - 1 to kChunk + 1 gives
    // the two samples that straddle the first boundary.
    EXPECT_EQ(s.copy(kChunk - 1, kChunk + 1),
              (std::vector<double>{double(kChunk), double(kChunk + 1)}));
    // The iterators walk every chunk in order, so the sum of 1..n equals n(n + 1)/2.
    EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0.0),
              double(s.size()) * double(s.size() + 1) / 2);
}

// A period or run number too large for an int (as a damaged file may hold) reads as a missing one;
// a fraction is cut toward zero.
TEST(StoredRun, NumbersBeyondAnIntReadAsMissing) {
    const struct {
        const char* value;
        int expected;
    } cases[] = {
        {"250", 250},
        {"-7", -7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"18446744073709551615", 0},
        {"10555555555555555555555550", 0},
        {"99.9", 99},
        {"-1e300", 0},
        {"2147483647.5", 2147483647},
        {"\"100\"", 0},
    };
    for (const auto& c : cases) {
        // Each value is used for both tansolaymau and time, so one case checks both fields.
        const std::string text = std::string(R"({"thietbi": {}, "tansolaymau": )") + c.value +
                                 R"(, "time": )" + c.value + "}";
        const std::optional<StoredRun> run = storedRunFromJson(Json::parse(text));
        // An unreadable number still leaves a run; only that field reads as 0. A fraction is
        // truncated toward zero, so 99.9 gives 99 and 2147483647.5 gives 2147483647, still in
        // range. The quoted "100" is a string, not a number, and reads as 0.
        ASSERT_TRUE(run) << text;
        EXPECT_EQ(run->tansolaymau, c.expected) << text;
        EXPECT_EQ(run->time, c.expected) << text;
    }
}

TEST(StoredRun, SomethingElseIsNoRun) {
    // Each of these fails as a run: a non-object, an object without thietbi, thietbi that is not
    // an object, a string and null.
    for (const char* text : {R"([])", R"({})", R"({"thietbi": []})", R"("run")", "null"})
        EXPECT_FALSE(storedRunFromJson(Json::parse(text))) << text;
    // An object with an empty thietbi is still a run; a missing tansolaymau reads as 0.
    const std::optional<StoredRun> empty = storedRunFromJson(Json::parse(R"({"thietbi": {}})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->devices.empty());
    EXPECT_EQ(empty->tansolaymau, 0);
}
