// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/scopetrigger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/scopemath.h"
#include "support/testsignals.h"
#include "util/clock.h"

using namespace dolab;
using dolab::test::kTwoPi;
using dolab::test::sine;
using dolab::test::withNoise;

namespace {

CambienHienthi sensor(const QString& name, const QString& unit = "V") {
    CambienHienthi c;
    c.id = "D-1," + name;
    c.name = name;
    c.donvi = unit;
    return c;
}

DulieuCB batchOf(const QString& name, const std::vector<double>& v, std::size_t from,
                 std::size_t to) {
    return DulieuCB::batch("D-1," + name, QList<double>(v.begin() + std::ptrdiff_t(from),
                                                        v.begin() + std::ptrdiff_t(to)));
}

struct Window {
    qint64 start = 0;
    std::vector<double> values;
    bool autoTriggered = false;
};

// Feeds `signal` to the channel in batches of `batch` samples and collects every window drawn.
std::vector<Window> windowsOf(KenhDaoDong& k, const std::vector<double>& signal, int periodMs,
                              std::size_t batch = 173) {
    std::vector<Window> out;
    for (std::size_t from = 0; from < signal.size(); from += batch) {
        const std::size_t to = std::min(signal.size(), from + batch);
        if (!k.nhanLoMau(batchOf(k.cambien->name, signal, from, to), periodMs)) continue;
        Window w{*k.lastWindowStart, {}, k.autoTriggered};
        for (const ChartData& p : k.diem) w.values.push_back(p.y);
        out.push_back(std::move(w));
    }
    return out;
}

}  // namespace

// Each triggered window starts where the signal crosses the level in the chosen direction (the
// sample before it on the other side, the noise-free wave heading that way), the drawn points
// are the signal from there, and a periodic signal draws the same window every time. Noise
// smaller than the hysteresis never starts a window on the wrong slope.
TEST(ScopeTrigger, WindowsStartAtACrossingOfTheLevelInTheChosenDirection) {
    struct Case {
        const char* what;
        QString sensorName;
        double hz;
        int periodMs;  // ignored for sound (10 kHz)
        double phase;
        TriggerEdge edge;
        double level;
        double noise;
    };
    // Amplitude 10 on a ±12 axis: the hysteresis is 0.96; noise of ±0.38 stays within it.
    const std::vector<Case> cases{
        {"rising at 0", "Điện áp", 50, 1, 0.1, TriggerEdge::Rising, 0.0, 0.0},
        {"rising high", "Điện áp", 50, 1, 1.0, TriggerEdge::Rising, 6.0, 0.0},
        {"falling low", "Điện áp", 50, 1, 2.5, TriggerEdge::Falling, -4.0, 0.0},
        {"falling at 0, two periods a window", "Điện áp", 10, 1, 0.3, TriggerEdge::Falling, 0.0,
         0.0},
        {"slow rising at 0, noisy", "Điện áp", 10, 1, 0.0, TriggerEdge::Rising, 0.0, 0.38},
        {"slow falling high, noisy", "Điện áp", 10, 1, 4.0, TriggerEdge::Falling, 7.0, 0.38},
        {"rising low, noisy", "Điện áp", 20, 1, 4.0, TriggerEdge::Rising, -8.0, 0.38},
        {"sound tone, 256 samples", "Âm thanh", 500, 100, 0.7, TriggerEdge::Rising, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool sound = c.sensorName == "Âm thanh";
        const double dt = sound ? 0.0001 : c.periodMs / 1000.0;
        const std::vector<double> clean = sine(c.hz, dt, 4000, c.phase, 10.0);
        const std::vector<double> signal = withNoise(clean, c.noise);
        KenhDaoDong k;
        k.chonCambien(sensor(c.sensorName));
        k.yMax = 12.0;
        k.datTrigger({c.edge, c.level, 20.0});
        const std::vector<Window> windows = windowsOf(k, signal, c.periodMs);
        ASSERT_GE(windows.size(), 4u);
        const std::size_t n = sound ? 256 : 200;
        const double sign = c.edge == TriggerEdge::Rising ? 1.0 : -1.0;
        for (const Window& w : windows) {
            const auto s = std::size_t(w.start);
            ASSERT_GE(s, 1u);
            EXPECT_FALSE(w.autoTriggered);
            ASSERT_EQ(w.values.size(), n);
            EXPECT_EQ(w.values.front(), signal[s]);
            EXPECT_EQ(w.values.back(), signal[s + n - 1]);
            EXPECT_LT(sign * signal[s - 1], sign * c.level) << "at " << s;
            EXPECT_GE(sign * signal[s], sign * c.level) << "at " << s;
            const double slope = std::cos(kTwoPi * c.hz * double(s) * dt + c.phase);
            EXPECT_GT(sign * slope, 0) << "at " << s;
            EXPECT_LT(std::abs(clean[s] - c.level), 3.0) << "at " << s;
        }
        if (c.noise == 0.0) {
            for (std::size_t i = 1; i < windows.size(); ++i)
                for (std::size_t j = 0; j < n; ++j)
                    ASSERT_NEAR(windows[i].values[j], windows[0].values[j], 1e-9)
                        << "window " << i << ", point " << j;
        }
        EXPECT_EQ(k.diem.size(), qsizetype(n));
    }
}

// The trigger moves the trace only: the figures are those of the first 200 samples collected,
// as without a trigger. A 50 Hz window starting at a rising crossing holds 19 crossings (47.5 Hz);
// the collected one here holds 20 and reads 50 Hz.
TEST(ScopeTrigger, FiguresStayThoseOfTheCollectedWindow) {
    const auto wave = sine(50, 0.001, 300, -0.3, 10.0);
    KenhDaoDong k;
    k.chonCambien(sensor("Điện áp"));
    k.yMax = 12;
    k.datTrigger({TriggerEdge::Rising, 0.0, 20.0});
    ASSERT_TRUE(k.nhanLoMau(batchOf("Điện áp", wave, 0, 300), 1));
    ASSERT_EQ(*k.lastWindowStart, 1);
    EXPECT_EQ(k.diem[0].y, wave[1]);
    EXPECT_EQ(k.thongSo.freq, 50.0);
    EXPECT_EQ(k.thongSo.freq, tinhTanso(std::span(wave).first(200), 0.001));
    EXPECT_EQ(k.thongSo.min, *std::min_element(wave.begin(), wave.begin() + 200));
    EXPECT_EQ(tinhTanso(std::span(wave).subspan(1, 200), 0.001), 47.5);
}

// A window starts at the first crossing among two windows' worth of samples, once the window
// from there has come; without one, the first window is drawn untriggered.
TEST(ScopeTrigger, WindowStartWaitsForACrossingOrGoesAutoAfterTwoWindows) {
    const auto rampThrough = [](std::size_t n, std::size_t crossingAt) {
        std::vector<double> v(n, -5.0);
        for (std::size_t i = crossingAt; i < n; ++i) v[i] = 5.0;
        return v;
    };
    // Falling from 10 to 7, then rising back to 10, with ±0.3 of noise: on the way down the
    // noise crosses 9.02 upwards at sample 16; the wave itself does so at sample 96.
    std::vector<double> noisyValley;
    for (int i = 0; i < 300; ++i)
        noisyValley.push_back((i < 60 ? 10 - 0.05 * i : std::min(10.0, 7 + 0.05 * (i - 60))) +
                              (i % 2 ? -0.3 : 0.3));
    struct Case {
        const char* what;
        std::vector<double> samples;
        TriggerEdge edge;
        double level;
        std::optional<std::size_t> start;  // nothing: more samples needed
        bool triggered;
    };
    const std::vector<Case> cases{
        {"crossing, window complete", rampThrough(250, 50), TriggerEdge::Rising, 0, 50, true},
        {"crossing, window not complete", rampThrough(249, 50), TriggerEdge::Rising, 0, {}, {}},
        {"crossing at the last searched sample", rampThrough(599, 399), TriggerEdge::Rising, 0, 399,
         true},
        {"crossing beyond two windows: auto", rampThrough(600, 400), TriggerEdge::Rising, 0, 0,
         false},
        {"no crossing yet", std::vector<double>(399, 3.0), TriggerEdge::Rising, 0, {}, {}},
        {"never crosses: auto", std::vector<double>(400, 3.0), TriggerEdge::Rising, 0, 0, false},
        {"the level above the signal: auto", sine(50, 0.001, 400, 0, 2), TriggerEdge::Rising, 5, 0,
         false},
        {"a rising step is no falling edge", rampThrough(400, 50), TriggerEdge::Falling, 0, 0,
         false},
        {"starting above the level is no crossing", std::vector<double>(400, 5.0),
         TriggerEdge::Rising, 0, 0, false},
        {"noise within the hysteresis on the way down", noisyValley, TriggerEdge::Rising, 9.02, 96,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto at = findWindowStart(c.samples, 200, c.edge, c.level, 0.96);
        ASSERT_EQ(at.has_value(), c.start.has_value());
        if (!at) continue;
        EXPECT_EQ(at->index, *c.start);
        EXPECT_EQ(at->triggered, c.triggered);
    }

    // Through the channel: a constant draws untriggered windows, marked "Auto", every 400
    // samples; turning the trigger off goes back to a window every 200 without the mark.
    KenhDaoDong k;
    k.chonCambien(sensor("Điện áp"));
    k.datTrigger({TriggerEdge::Rising, 0.0, 20.0});
    const std::vector<double> flat(1200, 3.0);
    const auto windows = windowsOf(k, flat, 1, 100);
    ASSERT_EQ(windows.size(), 3u);
    for (const Window& w : windows) EXPECT_TRUE(w.autoTriggered);
    EXPECT_EQ(windows[1].start, 400);
    k.datTrigger({});
    EXPECT_TRUE(k.nhanLoMau(batchOf("Điện áp", flat, 0, 200), 1));
    EXPECT_FALSE(k.autoTriggered);
}

// The next window starts at the first crossing at least the hold-off after the previous
// window's start. On a 50 Hz sine (a rising crossing every 20 samples) in batches of 100, 400 ms
// starts it at the crossing exactly 400 samples on, although the samples before it were
// dropped, and 410 ms at the one after.
TEST(ScopeTrigger, HoldOffDelaysTheNextWindow) {
    const auto signal = sine(50, 0.001, 4000, 0.1, 10.0);
    for (const auto& [holdOff, step] : {std::pair{400.0, 400}, {410.0, 420}, {1000.0, 1000}}) {
        SCOPED_TRACE(holdOff);
        KenhDaoDong k;
        k.chonCambien(sensor("Điện áp"));
        k.yMax = 12;
        k.datTrigger({TriggerEdge::Rising, 0.0, holdOff});
        const auto windows = windowsOf(k, signal, 1, 100);
        ASSERT_GE(windows.size(), 3u);
        EXPECT_EQ(windows[0].start, 20);
        for (std::size_t i = 1; i < windows.size(); ++i)
            EXPECT_EQ(windows[i].start - windows[i - 1].start, step) << "window " << i;
    }
    EXPECT_EQ(holdOffSamples(20, 0.0001), 200);  // sound: 10 kHz
    EXPECT_EQ(holdOffSamples(12.5, 0.001), 13);
    EXPECT_EQ(holdOffSamples(0, 0.001), 0);
}

TEST(ScopeTrigger, HoldOffReadsADecimalCommaAndRefusesAnythingElse) {
    const std::vector<std::pair<QString, std::optional<double>>> cases{
        {"20", 20.0},       {"12,5", 12.5},  {" 12.5 ", 12.5}, {"0", 0.0},  {"-0", 0.0},
        {"10000", 10000.0}, {"10000,5", {}}, {"-5", {}},       {"abc", {}}, {"", {}},
        {"1,2,3", {}},      {"1.2,5", {}},   {"5,", {}},       {",5", {}},  {"NaN", {}},
        {"Infinity", {}},   {"20 ms", {}},   {"1 000", {}},
    };
    for (const auto& [text, expected] : cases) {
        const auto got = parseHoldOffMs(text);
        EXPECT_EQ(got, expected) << text.toStdString();
        if (got) {
            EXPECT_FALSE(std::signbit(*got)) << text.toStdString();
        }
    }
}

TEST(ScopeTrigger, LevelSliderCoversTheVerticalRange) {
    EXPECT_EQ(levelAtStep(24, 0), -24.0);
    EXPECT_EQ(levelAtStep(24, 100), 0.0);
    EXPECT_EQ(levelAtStep(24, 200), 24.0);
    EXPECT_EQ(stepForLevel(24, 6.0), 125);
    EXPECT_EQ(stepForLevel(2, 6.0), 200);  // clamped
    EXPECT_EQ(stepForLevel(2, -6.0), 0);
    EXPECT_DOUBLE_EQ(triggerHysteresis(24), 0.96);
}

// A run at a sampling rate that cannot show the signal: a 50 Hz sine sampled at 10 Hz reads the
// same value every time and is flat, which the panel points out once it has lasted 2 s; at 100 or
// 200 Hz the window reads fewer than 8 samples per period. At 1000 Hz nothing is said, not even
// for a truly flat signal (no faster rate can be advised), and never for sound.
TEST(ScopeRate, TooLowWhenFewerThanEightSamplesPerPeriodOrFlatForTwoSeconds) {
    struct Case {
        const char* what;
        QString sensorName;
        double hz;
        double amplitude;
        int periodMs;
        int runMs;
        bool running;
        bool tooLow;
    };
    const std::vector<Case> cases{
        {"50 Hz at 10 Hz, 1.8 s", "Điện áp", 50, 12, 100, 1800, true, false},
        {"50 Hz at 10 Hz, 2 s", "Điện áp", 50, 12, 100, 2000, true, true},
        {"50 Hz at 10 Hz without a run", "Điện áp", 50, 12, 100, 5000, false, false},
        {"50 Hz at 100 Hz", "Điện áp", 50, 12, 10, 2000, true, true},
        {"50 Hz at 200 Hz", "Điện áp", 50, 12, 5, 1000, true, true},
        {"50 Hz at 500 Hz", "Điện áp", 50, 12, 2, 5000, true, false},
        {"50 Hz at 1000 Hz", "Điện áp", 50, 12, 1, 5000, true, false},
        {"a slow wave at 10 Hz", "Điện áp", 0.5, 10, 100, 25000, true, false},
        {"flat at 1000 Hz", "Điện áp", 0, 0, 1, 5000, true, false},
        {"a wiggle above 1 % of the range", "Điện áp", 0.3, 0.3, 100, 5000, true, false},
        {"a wiggle below 1 % of the range", "Điện áp", 0.3, 0.1, 100, 5000, true, true},
        {"sound", "Âm thanh", 50, 1, 100, 5000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KenhDaoDong k;
        k.chonCambien(sensor(c.sensorName));
        k.yMax = 12.0;  // flat: a spread below 0.24
        ManualClock clock;
        k.runStarted(clock.nowMs());
        const bool sound = c.sensorName == "Âm thanh";
        const double dt = sound ? 0.0001 : c.periodMs / 1000.0;
        const auto signal =
            sine(c.hz, dt, int(std::lround(c.runMs / 1000.0 / dt)), 0.4, c.amplitude);
        // The oscilloscope's batches come every 200 ms.
        const std::size_t perBatch = std::size_t(std::lround(0.2 / dt));
        for (std::size_t from = 0; from < signal.size(); from += perBatch) {
            clock.advance(200);
            const auto now = c.running ? std::optional<qint64>(clock.nowMs()) : std::nullopt;
            const std::size_t to = std::min(signal.size(), from + perBatch);
            k.nhanLoMau(batchOf(c.sensorName, signal, from, to), c.periodMs, now);
        }
        EXPECT_EQ(k.tanSoQuaThap(), c.tooLow);
        if (c.tooLow && k.thongSo.freq == 0) {
            // Flat: a new run starts over, and so does another sensor.
            k.runStarted(clock.nowMs());
            EXPECT_FALSE(k.tanSoQuaThap());
            k.nhanLoMau(batchOf(c.sensorName, signal, 0, 10), c.periodMs, clock.nowMs());
            clock.advance(2000);
            k.nhanLoMau(batchOf(c.sensorName, signal, 0, 2), c.periodMs, clock.nowMs());
            EXPECT_TRUE(k.tanSoQuaThap());
            k.chonCambien(sensor("Dòng điện", "A"));
            EXPECT_FALSE(k.tanSoQuaThap());
        }
    }
}
