// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/fastchartpainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "chart/comparison.h"
#include "chart/seriespath.h"
#include "widget/kieuhienthi/chartvectorpainter.h"
#include "widget/kieuhienthi/spanraster.h"

using namespace dolab;
using namespace dolab::chart;
using namespace dolab::ui;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr QRgb kRed = 0xFFF44336;

QImage whiteImage(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(0xFFFFFFFFu);
    return image;
}

// Every pixel of `colour` in `a` lies within one pixel (Chebyshev) of one in `b`; returns the
// number of pixels that do not.
int strays(const QImage& a, const QImage& b, QRgb colour) {
    int out = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != colour) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int u = x + dx, v = y + dy;
                    near = u >= 0 && v >= 0 && u < b.width() && v < b.height() &&
                           b.pixel(u, v) == colour;
                }
            }
            out += !near;
        }
    }
    return out;
}

int count(const QImage& image, QRgb colour, QRect area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

std::vector<double> series(const char* kind, int n) {
    std::vector<double> v(std::size_t(n), 0.0);
    const std::string k = kind;
    for (int i = 0; i < n; ++i) {
        double& x = v[std::size_t(i)];
        if (k == "sine") x = std::sin(0.0015 * i) + 0.01 * std::sin(1.7 * i);
        if (k == "steps") x = (i / 523) % 2 ? 0.8 : -0.6;
        if (k == "spikes") x = i % 997 == 500 ? 1.1 : 0.0;
        if (k == "sparse") x = std::sin(0.05 * i) * 0.9;
        if (k == "gaps") x = (i / 700) % 3 == 1 ? kNaN : std::cos(0.002 * i);
        if (k == "nonfinite") x = i % 40 == 0 ? kInf : i % 40 == 20 ? 3e38 : std::sin(0.02 * i);
    }
    return v;
}

// A model with one channel holding `values`, everything visible, values −1.2 … 1.2.
struct OneChannel {
    ChartModel model;
    OneChannel(const std::vector<double>& values, QRgb colour = kRed) {
        CambienHienthi c{"Sim-1,Kênh", "Kênh",       "",    std::nullopt,
                         std::nullopt, std::nullopt, colour};
        model.start({c});
        model.setCapForTest(1'000'000);
        model.onNewData(c.id, values);
        ChartView& v = model.viewForTest();
        v.yMin = -1.2, v.yMax = 1.2, v.yCenter = 0;
        v.followLive = false;
        v.xSpan = double(values.size());
        v.xCenter = double(values.size()) / 2;
    }
};

}  // namespace

class FastChartPainterTest : public QObject {
    Q_OBJECT
private slots:
    void spansMatchQPainter_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("samples");
        // 20 000 samples are drawn as an envelope with 1 px lines; 3 000 and 250 sample by sample
        // with 1.6 px lines.
        for (const char* kind : {"sine", "steps", "spikes", "gaps", "nonfinite"}) {
            for (int n : {20000, 3000}) {
                QTest::addRow("%s %d", kind, n) << QString::fromLatin1(kind) << n;
            }
        }
        QTest::addRow("sparse 250") << QStringLiteral("sparse") << 250;
    }

    // Every pixel written straight into the image lies within one pixel of QPainter's stroke of
    // the same path (no antialiasing), and the other way round.
    void spansMatchQPainter() {
        QFETCH(QString, kind);
        QFETCH(int, samples);
        const std::vector<double> values = series(kind.toLatin1().constData(), samples);
        SeriesBuffer buffer(1'000'000);
        buffer.append(values);
        const PlotGeometry geo{1600, 800};
        const VisibleRange range{0, double(samples)};
        const SeriesPlan plan = planSeries(range, values.size(), geo.plotWidth());
        QCOMPARE(plan.envelope, samples == 20000);
        SeriesPath path;
        buildSeriesPath(buffer, plan, IndexMapping{0, double(samples), geo.plotWidth()},
                        ValueMapping{0, 1.2, geo.plotHeight()}, path);

        const QRect clip(50, 10, 1530, 760);
        const double width = plan.envelope ? 1.0 : 1.6;
        QImage fast = whiteImage(1600, 800);
        SpanRaster(fast, clip).polyline(path.points, 1, width / 2, kRed);

        QImage reference = whiteImage(1600, 800);
        {
            QPainterPath p;
            bool open = false;
            for (QPointF q : path.points) {
                if (SeriesPath::isBreak(q)) {
                    open = false;
                } else if (!open) {
                    p.moveTo(q);
                    open = true;
                } else {
                    p.lineTo(q);
                }
            }
            QPainter painter(&reference);
            painter.setClipRect(QRectF(50, 10, 1530, 760));
            painter.setPen(QPen(QColor::fromRgba(kRed), width));
            painter.drawPath(p);
        }
        QVERIFY(count(fast, kRed, fast.rect()) > 0);
        QCOMPARE(strays(fast, reference, kRed), 0);
        QCOMPARE(strays(reference, fast, kRed), 0);
    }

    void imageKeepsSeriesInsideThePlot() {
        // Huge, infinite and missing values around a channel: nothing of its colour outside the
        // plot except its name, which sits inside the plot's top right corner.
        OneChannel chart(series("nonfinite", 3000));
        QImage image = whiteImage(900, 500);
        FastChartPainter painter;
        painter.paint(image, chart.model, 1);
        const QRect plot(50, 10, 830, 460);  // x 50 … 880, y 10 … 470
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                outside += !plot.contains(x, y) && image.pixel(x, y) == kRed;
        QCOMPARE(outside, 0);
        QVERIFY(count(image, kRed, plot) > 500);
    }

    void tinyPlotIsAllWhite_data() {
        QTest::addColumn<QSize>("size");
        QTest::addRow("80 wide") << QSize(80, 400);
        QTest::addRow("50 high") << QSize(400, 50);
    }
    void tinyPlotIsAllWhite() {
        QFETCH(QSize, size);
        OneChannel chart(series("sine", 500));
        QImage image = whiteImage(size.width(), size.height());
        image.fill(Qt::black);
        FastChartPainter().paint(image, chart.model, 100);
        QCOMPARE(count(image, 0xFFFFFFFF, image.rect()), size.width() * size.height());
    }

    void constantLiesWhereItsValueMapsTo() {
        // 0.6 on a −1.2 … 1.2 axis lies a quarter down the plot: y = 10 + 460 / 4.
        OneChannel chart(std::vector<double>(400, 0.6), 0xFF4CAF50);
        QImage image = whiteImage(900, 500);
        FastChartPainter().paint(image, chart.model, 100);
        const int row = 10 + 460 / 4;
        for (int x : {100, 300, 500, 700}) {
            const bool onLine =
                image.pixel(x, row) == 0xFF4CAF50 || image.pixel(x, row - 1) == 0xFF4CAF50;
            QVERIFY2(onLine, qPrintable(QString::number(x)));
        }
        QCOMPARE(count(image, 0xFF4CAF50, QRect(50, 200, 830, 270)), 0);  // nothing far below
    }

    // Compared runs: the first is solid, the second dashed where its samples are drawn one by
    // one, and solid again where the plot shows it as a min–max envelope.
    void comparedRunsAreDashedOnlyWhereSamplesAreDrawnOneByOne_data() {
        QTest::addColumn<int>("secondRunSamples");
        QTest::addColumn<bool>("dashed");
        QTest::newRow("samples one by one") << 2000 << true;
        QTest::newRow("envelope") << 20000 << false;
    }
    void comparedRunsAreDashedOnlyWhereSamplesAreDrawnOneByOne() {
        QFETCH(int, secondRunSamples);
        QFETCH(bool, dashed);
        const int firstPeriod = secondRunSamples / 200;  // both runs last as long
        const std::vector<std::shared_ptr<const RunData>> runs{
            std::make_shared<const RunData>(
                std::vector<RunEntry>{{"Temp-1", "°C", std::vector<double>(200, 0.6)}}, firstPeriod,
                1),
            std::make_shared<const RunData>(
                std::vector<RunEntry>{
                    {"Temp-2", "°C", std::vector<double>(std::size_t(secondRunSamples), -0.6)}},
                1, 2)};
        ChartModel model;
        model.showComparison(comparison::seriesOf(runs), comparison::basePeriodMs(runs));
        const QRgb first = model.channels()[0].colour, second = model.channels()[1].colour;
        QImage image = whiteImage(900, 500);
        FastChartPainter().paint(image, model, model.periodMs(100));
        // Columns of the plot (50 … 880) that hold each run's colour somewhere.
        int firstColumns = 0, secondColumns = 0;
        for (int x = 60; x < 840; ++x) {
            firstColumns += count(image, first, QRect(x, 10, 1, 460)) > 0;
            secondColumns += count(image, second, QRect(x, 10, 1, 460)) > 0;
        }
        QCOMPARE(firstColumns, 780);
        if (dashed) {
            QVERIFY2(secondColumns < 700 && secondColumns > 300,
                     qPrintable(QString::number(secondColumns)));
        } else {
            QCOMPARE(secondColumns, 780);
        }
    }

    void emptySeriesDrawOnlyGridsAndAxes() {
        ChartModel model;
        model.start({});
        QImage image = whiteImage(600, 400);
        FastChartPainter().paint(image, model, 100);
        // The axes are black; no series colour anywhere.
        QCOMPARE(image.pixel(50, 200), 0xFF000000);
        QCOMPARE(image.pixel(300, 370), 0xFF000000);
        QCOMPARE(count(image, 0xFF2196F3, image.rect()), 0);
    }

    void marksLieAtTheTimeOfTheirSample_data() {
        QTest::addColumn<bool>("vector");
        QTest::addRow("pixels") << false;
        QTest::addRow("shapes") << true;
    }

    // A run previewed at its own 100 ms period, marked at 2.1 s and 4.0 s: each mark is a
    // vertical line at the x of sample 21 and 40, the first with its text at the top.
    void marksLieAtTheTimeOfTheirSample() {
        QFETCH(bool, vector);
        ChartModel model;
        CambienHienthi c{"Temp-01,Nhiệt độ", "Nhiệt độ",   "",  std::nullopt,
                         std::nullopt,       std::nullopt, kRed};
        model.start({c});
        RunEntry entry{QStringLiteral("Temp-01"), QStringLiteral("°C"), {}};
        entry.data.append(std::vector<double>(60, -1.0));  // low, clear of the marks
        model.showPreview(std::make_shared<const RunData>(std::vector<RunEntry>{entry}, 100, 1));
        model.addMark({2.1, QStringLiteral("D6 := 25")});
        model.addMark({4.0, QStringLiteral("D6 := 0")});
        ChartView& v = model.viewForTest();
        v.yMin = -1.2, v.yMax = 1.2, v.yCenter = 0;
        v.xSpan = 60;
        v.xCenter = 30;
        const int period = model.periodMs(1000);
        QCOMPARE(period, 100);

        QImage image = whiteImage(600, 400);
        if (vector) {
            QPainter p(&image);
            paintChartVector(p, model, QSizeF(600, 400), period);
        } else {
            FastChartPainter().paint(image, model, period);
        }
        const PlotGeometry geo{600, 400};
        const VisibleRange r = model.visibleRange();
        const auto xOf = [&](double index) {
            return PlotGeometry::left + (index - r.first) / (r.last - r.first) * geo.plotWidth();
        };
        const double expected[] = {xOf(21), xOf(40)};
        const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 215; };
        // Columns dark over much of the plot's middle, away from the texts and the series.
        QList<int> columns;
        for (int x = int(PlotGeometry::left) + 3; x < int(geo.right()); ++x) {
            int n = 0;
            for (int y = 60; y < 180; ++y) n += dark(x, y);
            if (n >= 30) columns << x;
        }
        QVERIFY(!columns.isEmpty());
        for (int x : columns) {
            QVERIFY2(
                std::fabs(x + 0.5 - expected[0]) <= 1.5 || std::fabs(x + 0.5 - expected[1]) <= 1.5,
                qPrintable(QString::number(x)));
        }
        for (double e : expected) {
            QVERIFY(std::any_of(columns.begin(), columns.end(),
                                [e](int x) { return std::fabs(x + 0.5 - e) <= 1.5; }));
        }
        int text = 0;
        for (int y = int(PlotGeometry::top); y < int(PlotGeometry::top) + 16; ++y)
            for (int x = int(expected[0]) + 3; x < int(expected[0]) + 50; ++x) text += dark(x, y);
        QVERIFY(text > 10);
    }

    void paintsAtAHigherPixelRatio() {
        OneChannel chart(std::vector<double>(400, 0.0), kRed);
        QImage image(1800, 1000, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        FastChartPainter().paint(image, chart.model, 100);
        // The middle line of a 900 × 500 area lies at y = 240 logical, 480 device pixels.
        QVERIFY(image.pixel(900, 480) == kRed || image.pixel(900, 479) == kRed);
        QCOMPARE(image.pixel(1790, 990), 0xFFFFFFFF);  // the margin stays white
    }
};

QTEST_MAIN(FastChartPainterTest)
#include "fastchartpainter_test.moc"
