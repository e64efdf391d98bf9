// SPDX-License-Identifier: GPL-3.0-or-later

#include "analysis/scopemath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/testsignals.h"

using namespace dolab;
using dolab::test::kTwoPi;
using dolab::test::sine;
using dolab::test::withNoise;

namespace {

CambienHienthi sensor(const QString& device, const QString& name, const QString& unit = "V") {
    CambienHienthi c;
    c.id = device + "," + name;
    c.name = name;
    c.donvi = unit;
    return c;
}

DulieuCB batchOf(const QString& key, const std::vector<double>& samples) {
    return DulieuCB::batch(key, QList<double>(samples.begin(), samples.end()));
}

}  // namespace

// The result moves in steps of 1 / (2 × 200 × 1 ms) = 2.5 Hz: a 50 Hz sine whose window holds 20
// crossings reads 50 Hz, one whose last crossing falls after the window reads 47.5 Hz.
TEST(ZeroCrossings, CountHalfPeriodsOfTheWindow) {
    struct Case {
        const char* what;
        std::vector<double> samples;
        double dt;
        double hz;
    };
    const std::vector<Case> cases{
        {"50 Hz, 20 crossings", sine(50, 0.001, 200, -0.3), 0.001, 50.0},
        {"50 Hz, 19 crossings", sine(50, 0.001, 200, 0.3), 0.001, 47.5},
        {"offset does not matter", sine(50, 0.001, 200, -0.3, 2.0, 7.0), 0.001, 50.0},
        {"constant", std::vector<double>(200, -3.5), 0.001, 0.0},
        {"one sample", {1.0}, 0.001, 0.0},
        {"no sample", {}, 0.001, 0.0},
        // + − + − : three crossings over 4 samples of 0.5 s → 1.5 / 2 = 0.75 Hz
        {"alternating", {1, -1, 1, -1}, 0.5, 0.75},
        {"NaN never crosses", {1, NAN, -1, NAN, 1}, 1.0, 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(tinhTanso(c.samples, c.dt), c.hz) << c.what;
}

TEST(SpectrumPeak, OneKilohertzToneAtTenKilohertzPeaksInBin819) {
    const auto tone = sine(1000, 0.0001, 256, 0.4, 1.5);
    Spectrum8192 spectrum;
    EXPECT_EQ(spectrum.peakBin(tone), 819);
    EXPECT_EQ(tinhTansoAmThanhFFT(tone, 10000), 999.755859375);
    EXPECT_EQ(tinhTansoAmThanhFFT(withNoise(tone, 0.05), 10000), 999.755859375);
    // A constant has no peak beyond bin 0: the first bin, 1, wins.
    EXPECT_EQ(tinhTansoAmThanhFFT(std::vector<double>(256, 4.0), 10000), 10000.0 / 8192);
    // More than 8192 samples: only the first 8192 count.
    auto longTone = sine(500, 0.0001, 9000);
    std::fill(longTone.begin() + 8192, longTone.end(), 100.0);
    EXPECT_EQ(spectrum.peakBin(longTone), 410);  // 500 × 8192 / 10000 = 409.6
}

TEST(WindowStats, MinimumMaximumAndRmsWithoutRemovingTheMean) {
    const std::vector<double> constant(200, -3.5);
    const ThongSo c = windowStats(constant);
    EXPECT_EQ(c.min, -3.5);
    EXPECT_EQ(c.max, -3.5);
    EXPECT_DOUBLE_EQ(c.rms, 3.5);
    const ThongSo s = windowStats(std::vector<double>{3, -4, 0, 0});
    EXPECT_EQ(s.min, -4);
    EXPECT_EQ(s.max, 3);
    EXPECT_DOUBLE_EQ(s.rms, 2.5);  // sqrt((9 + 16) / 4)
}

TEST(YMaxSlider, BoundsByTheSensorTable) {
    EXPECT_EQ(getYMax("Dòng điện"), 2.0);
    EXPECT_EQ(getMin("Dòng điện"), 0.1);
    EXPECT_EQ(getYMax("Điện áp"), 24.0);
    EXPECT_EQ(getMin("Âm thanh"), 1.0);
    EXPECT_EQ(getYMax("Nhiệt độ"), 20.0);
    EXPECT_EQ(getMin("Nhiệt độ"), 20.0);

    const SliderRange current = yMaxSliderRange(sensor("VA", "Dòng điện", "A"));
    EXPECT_EQ(current.min, 0.1);
    EXPECT_EQ(current.max, 2.0);
    EXPECT_DOUBLE_EQ(sliderValue(current, 1) - sliderValue(current, 0), 0.19);
    EXPECT_EQ(sliderValue(current, 10), 2.0);
    EXPECT_EQ(sliderStep(current, 2.0), 10);
    EXPECT_EQ(sliderStep(current, 50.0), 10);  // clamped to the maximum

    const SliderRange outside = yMaxSliderRange(sensor("T", "Nhiệt độ"));
    EXPECT_EQ(outside.min, 1.0);
    EXPECT_EQ(outside.max, 20.0);
    const SliderRange empty = yMaxSliderRange(std::nullopt);
    EXPECT_EQ(empty.min, 1.0);
    EXPECT_EQ(empty.max, 10.0);
    EXPECT_EQ(sliderStep(empty, 5.0), 4);  // 5.0 lies at 4/9 of 1 … 10
}

TEST(YMaxSlider, ASensorOutsideTheTableTakesItsCatalogueMaximum) {
    struct Case {
        QString name;
        std::optional<Range> daido;
        double yMax;
        double sliderMax;
    };
    const Case cases[] = {
        {"Cường độ âm thanh", Range{0, 130}, 130.0, 130.0},  // dB: all of it can be seen
        {"Nhiệt độ", Range{-40, 125}, 125.0, 125.0},
        {"Nhiệt độ", std::nullopt, 20.0, 20.0},  // no range in the catalogue
        {"pH", Range{0, 0.5}, 20.0, 20.0},       // a bound the slider's 1 … cannot cover
        {"Dòng điện", Range{-5, 5}, 2.0, 2.0},   // the table holds for a sensor in it
    };
    for (const Case& c : cases) {
        CambienHienthi s = sensor("D", c.name);
        s.daido = c.daido;
        EXPECT_EQ(yMaxForSensor(s), c.yMax) << c.name.toStdString();
        const SliderRange range = yMaxSliderRange(s);
        EXPECT_EQ(range.max, c.sliderMax) << c.name.toStdString();
        EXPECT_EQ(sliderValue(range, 10), c.sliderMax) << c.name.toStdString();
    }
    CambienHienthi sound = sensor("S", "Cường độ âm thanh", "dB");
    sound.daido = Range{0, 130};
    EXPECT_EQ(yMaxSliderRange(sound).min, 1.0);
    EXPECT_EQ(sliderStep(yMaxSliderRange(sound), 130.0), 10);
}

TEST(ScopeChannel, EvaluatesWindowsOfItsSensorTypeAndDropsTheRest) {
    KenhDaoDong k;
    EXPECT_FALSE(k.nhanLoMau(batchOf("VA-1,Điện áp", sine(50, 0.001, 300)), 1));  // no sensor
    EXPECT_TRUE(k.mau.empty());

    k.chonCambien(sensor("VA-1", "Điện áp"));
    const auto wave = sine(50, 0.001, 250, -0.3, 12.0);
    EXPECT_FALSE(k.nhanLoMau(batchOf("T-1,Nhiệt độ", wave), 1));  // another type
    // Another device of the same type feeds the channel too: matched by sensor name.
    EXPECT_FALSE(k.nhanLoMau(batchOf("VA-2,Điện áp", {wave.begin(), wave.begin() + 150}), 1));
    EXPECT_TRUE(k.nhanLoMau(batchOf("VA-1,Điện áp", {wave.begin() + 150, wave.end()}), 1));
    EXPECT_TRUE(k.mau.empty());  // the 50 samples beyond the window are dropped
    ASSERT_EQ(k.diem.size(), 200);
    EXPECT_EQ(k.diem[0], (ChartData{0.0, wave[0]}));
    EXPECT_EQ(k.diem[199], (ChartData{0.199, wave[199]}));
    EXPECT_EQ(k.thongSo.freq, 50.0);
    EXPECT_NEAR(k.thongSo.rms, 12.0 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(k.thongSo.max, 12.0, 0.01);
}

// One microphone reads one frequency: both channels take the spectrum peak of the first 256 of
// 512 samples at 10 kHz, whatever the sampling period.
TEST(ScopeChannel, SoundReadsItsSpectrumPeakOnEitherChannel) {
    KenhDaoDong k1, k2;
    k1.chonCambien(sensor("SoundF-1", "Âm thanh", "dB"));
    k2.chonCambien(sensor("SoundF-1", "Âm thanh", "dB"));
    const auto tone = withNoise(sine(1000, 0.0001, 512, 0.2, 1.5), 0.05);
    const DulieuCB first = batchOf("SoundF-1,Âm thanh", {tone.begin(), tone.begin() + 300});
    const DulieuCB second = batchOf("SoundF-1,Âm thanh", {tone.begin() + 300, tone.end()});
    for (KenhDaoDong* k : {&k1, &k2}) {
        EXPECT_FALSE(k->nhanLoMau(first, 100));
        EXPECT_TRUE(k->nhanLoMau(second, 100));
        EXPECT_EQ(k->thongSo.freq, 999.755859375);
        ASSERT_EQ(k->diem.size(), 256);
        EXPECT_DOUBLE_EQ(k->diem[255].x, 0.0255);
    }
    EXPECT_EQ(scopeXMax(k1, k2, 100), 0.0256);
}

TEST(ScopeChannel, ChoosingTheShownSensorAgainEmptiesTheChannel) {
    KenhDaoDong k;
    const auto volts = sensor("VA-1", "Điện áp");
    k.chonCambien(volts);
    k.nhanLoMau(batchOf(volts.id, sine(50, 0.001, 200)), 1);
    k.nhanLoMau(batchOf(volts.id, {1.0, 2.0}), 1);
    ASSERT_FALSE(k.diem.isEmpty());
    const double freq = k.thongSo.freq;

    k.chonCambien(volts);
    EXPECT_FALSE(k.cambien);
    EXPECT_TRUE(k.diem.isEmpty());
    EXPECT_EQ(k.mau.size(), 2u);  // collected samples and figures stay
    EXPECT_EQ(k.thongSo.freq, freq);

    k.chonCambien(sensor("VA-2", "Điện áp"));
    k.chonCambien(sensor("VA-1", "Điện áp"));  // another device: replaces, does not empty
    ASSERT_TRUE(k.cambien);
    EXPECT_EQ(k.cambien->id, volts.id);
}

TEST(ScopeChannel, HorizontalRange) {
    KenhDaoDong a, b;
    EXPECT_EQ(scopeXMax(a, b, 100), 10.0);
    a.cambien = sensor("VA-1", "Điện áp");
    a.diem = {{0.0, 1.0}, {0.1, 2.0}};
    b.diem = {{0.0, 1.0}, {0.3, 2.0}};
    EXPECT_DOUBLE_EQ(scopeXMax(a, b, 100), 0.4);
    EXPECT_DOUBLE_EQ(scopeXMax(a, KenhDaoDong{}, 20), 0.12);
}
