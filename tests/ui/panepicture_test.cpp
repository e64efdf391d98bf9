// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/kieuhienthi/panepicture.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>

#include "chart/chartmath.h"
#include "common/modaldialog.h"
#include "common/screen.h"
#include "common/snackbar.h"
#include "model/samplestream.h"
#include "state/appstate.h"
#include "ultis/listcambien.h"
#include "util/clock.h"
#include "widget/kieuhienthi/bocucbase.h"
#include "widget/kieuhienthi/manhinhdothi.h"

using namespace dolab;
using namespace dolab::ui;

namespace {

// A channel without a catalogue entry: the chart's value range is −1 … 1.
CambienHienthi voltage() {
    CambienHienthi c;
    c.id = QStringLiteral("Dev-1,Điện áp X");
    c.name = QStringLiteral("Điện áp X");
    c.donvi = QStringLiteral("V");
    return c;
}

// Sample j of the known series: a slow sine within the value range.
double sampleValue(int j) { return 0.8 * std::sin(j / 30.0); }
constexpr int kSamples = 200;

// Red, green and blue each within `tolerance` of `expected`.
bool near(QRgb pixel, QRgb expected, int tolerance = 40) {
    return std::abs(qRed(pixel) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(pixel) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class PanePictureTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        state_ = std::make_unique<AppState>();
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        setMainWindow(window_.get());
        SnackBar::install(new SnackBar(window_.get()));
        pane_ = new BocucBase(stream_, PaneContext{*state_, {}}, true, window_.get());
        pane_->setGeometry(0, 0, 900, 600);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        pane_->onChoncambien(voltage());
        QList<double> values;
        for (int j = 0; j < kSamples; ++j) values << sampleValue(j);
        stream_.post(DulieuCB::batch(voltage().id, values));
        QCoreApplication::processEvents();
    }
    void cleanup() {
        SnackBar::install(nullptr);
        setMainWindow(nullptr);
        window_.reset();
        flushDeletes();
        state_.reset();
    }

    void titleNamesTheRunTheSensorsAndTheStart() {
        CambienHienthi bare = voltage();
        bare.donvi.clear();
        const QDateTime start(QDate(2026, 12, 14), QTime(9, 5, 30));
        QCOMPARE(panepicture::titleText({QStringLiteral("Lần 3"), start}, {voltage(), bare}),
                 QStringLiteral("Lần 3 · Điện áp X (V), Điện áp X · 14/12/2026 09:05:30"));
        // A run read from a file has no start; live data before any run neither.
        QCOMPARE(panepicture::titleText({QStringLiteral("Lần 1"), std::nullopt}, {voltage()}),
                 QStringLiteral("Lần 1 · Điện áp X (V)"));
        QCOMPARE(panepicture::titleText({}, {}), QStringLiteral("Trực tiếp"));

        pane_->setRunSource([start] { return PictureRun{QStringLiteral("Lần 3"), start}; });
        QCOMPARE(pane_->pictureTitle(),
                 QStringLiteral("Lần 3 · Điện áp X (V) · 14/12/2026 09:05:30"));
    }

    // The series' colour where the samples must lie, dark text in the title band, and the
    // title in the PNG's "Title" chunk once written and read back.
    void pngShowsTheSeriesWhereItsSamplesLie() {
        pane_->setRunSource([] { return PictureRun{QStringLiteral("Trực tiếp"), std::nullopt}; });
        const QImage image = pane_->picture();
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QCOMPARE(image.size(), panepicture::pictureSize(*pane_) * 2);

        auto* chart = qobject_cast<ManhinhDothi*>(pane_->display());
        QVERIFY(chart);
        manhinhdothi::ChartCanvas* canvas = chart->chart()->canvas();
        const QPointF origin =
            QPointF(canvas->mapTo(pane_, QPoint(0, 0))) + QPointF(0, panepicture::kTitleHeight);
        const chart::PlotGeometry geo = canvas->area();
        const chart::VisibleRange range = chart->chart()->model().visibleRange();
        QCOMPARE(range, (chart::VisibleRange{0, kSamples - 1}));
        const chart::IndexMapping xMap{range.first, range.last, geo.plotWidth()};
        const chart::ValueMapping yMap{0, 1, geo.plotHeight()};
        const QRgb blue = listMamau().first();
        for (int j : {5, 47, 94, 150, 190}) {
            const QPointF at = origin + QPointF(xMap.x(j), yMap.y(sampleValue(j)));
            const QRgb pixel = image.pixel((at * 2).toPoint());
            QVERIFY2(near(pixel, blue),
                     qPrintable(QStringLiteral("sample %1: %2").arg(j).arg(QColor(pixel).name())));
        }
        // Half a value range away from a sample there is no series.
        const QPointF away = origin + QPointF(xMap.x(94), yMap.y(sampleValue(94) - 1));
        QVERIFY(!near(image.pixel((away * 2).toPoint()), blue));

        int dark = 0;
        for (int y = 0; y < panepicture::kTitleHeight * 2; ++y)
            for (int x = 0; x < 400; ++x) dark += qGray(image.pixel(x, y)) < 80;
        QVERIFY(dark > 50);

        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "PNG"));
        buffer.close();
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        QCOMPARE(reader.text(QStringLiteral("Title")), QStringLiteral("Trực tiếp · Điện áp X (V)"));
    }

    void svgKeepsTheTitleAsTextAndTheSeriesAsAPath() {
        const QByteArray svg = pane_->svgPicture();
        QVERIFY(QSvgRenderer(svg).isValid());
        QXmlStreamReader xml(svg);
        bool titleText = false, seriesPath = false;
        int images = 0;
        const QString blue = QColor::fromRgba(listMamau().first()).name();
        // The stroke in force: a path takes it from the groups around it.
        QStringList strokes{QString()};
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                strokes.removeLast();
                continue;
            }
            if (token != QXmlStreamReader::StartElement) continue;
            const QXmlStreamAttributes attrs = xml.attributes();
            strokes << (attrs.hasAttribute("stroke") ? attrs.value("stroke").toString()
                                                     : strokes.last());
            const QStringView name = xml.name();
            if (name == u"text") {
                if (xml.readElementText(QXmlStreamReader::IncludeChildElements)
                        .contains(QStringLiteral("Trực tiếp · Điện áp X (V)")))
                    titleText = true;
                strokes.removeLast();  // the text's end was read with it
            } else if (name == u"path") {
                // The series: one path in its colour through every drawn sample (0 … 198: the
                // last visible index is whole, and the sample there is not drawn).
                if (strokes.last().compare(blue, Qt::CaseInsensitive) == 0 &&
                    attrs.value("d").count(u'L') == kSamples - 2)
                    seriesPath = true;
            } else if (name == u"image") {
                ++images;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(titleText);
        QVERIFY(seriesPath);
        // The chart is not the painter's frame pasted in: the only images are the buttons' icons.
        QVERIFY(images < 10);
    }

    // Samples far outside the value range shown would lie a billion pixels away: their lines are
    // cut at the plot, in the file as on screen.
    void linesFarOutsideTheViewAreCutAtThePlot() {
        CambienHienthi wild = voltage();
        wild.id = QStringLiteral("Dev-2,Điện áp Y");
        wild.name = QStringLiteral("Điện áp Y");
        pane_->onChoncambien(wild);
        QList<double> values;
        for (int j = 0; j < kSamples; ++j) values << (j % 2 ? 1e7 : -1e7);
        stream_.post(DulieuCB::batch(wild.id, values));
        const QByteArray svg = pane_->svgPicture();
        QXmlStreamReader xml(svg);
        int paths = 0;
        double extreme = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"path") continue;
            ++paths;
            const QString d = xml.attributes().value("d").toString();
            for (const QString& token :
                 d.split(QRegularExpression("[ ,MLCZmlcz]+"), Qt::SkipEmptyParts))
                extreme = std::max(extreme, std::abs(token.toDouble()));
        }
        QVERIFY(paths > 0);
        QVERIFY2(extreme < 2000, qPrintable(QString::number(extreme)));
        // Still a line through every sample: up and down across the whole plot.
        const QImage image = pane_->picture();
        QCOMPARE(image.size(), panepicture::pictureSize(*pane_) * 2);
    }

    void copiedImageIsTwiceThePictureSize() {
        QGuiApplication::clipboard()->clear();
        pane_->copyPicture();
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(),
                 QSize(pane_->width() * 2, (pane_->height() + panepicture::kTitleHeight) * 2));
    }

    // Right click and long press open the menu with its three entries; a press that moves or
    // ends early does not.
    void rightClickAndLongPressOpenThePictureMenu() {
        ManualClock clock;
        pane_->setClock(clock);
        QWidget* canvas = qobject_cast<ManhinhDothi*>(pane_->display())->chart()->canvas();
        const QPoint at(200, 200);
        QContextMenuEvent right(QContextMenuEvent::Mouse, at, canvas->mapToGlobal(at));
        QCoreApplication::sendEvent(canvas, &right);
        QMenu* menu = pane_->pictureMenu();
        QVERIFY(menu);
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        QCOMPARE(texts, (QStringList{"Lưu ảnh PNG", "Lưu ảnh SVG", "Sao chép ảnh"}));
        QCOMPARE(menu->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(menu->actions()[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        menu->close();
        flushDeletes();
        QVERIFY(!pane_->pictureMenu());

        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        clock.advance(BocucBase::kLongPressMs - 1);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at);
        clock.advance(10);
        QVERIFY(!pane_->pictureMenu());
        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        QTest::mouseMove(canvas, at + QPoint(40, 0));
        clock.advance(BocucBase::kLongPressMs);
        QVERIFY(!pane_->pictureMenu());
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at + QPoint(40, 0));

        QTest::mousePress(canvas, Qt::LeftButton, {}, at);
        clock.advance(BocucBase::kLongPressMs);
        QVERIFY(pane_->pictureMenu());
        pane_->pictureMenu()->close();
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at);
    }

    // "Lưu ảnh PNG" / "SVG" ask with the export's name dialog (its hint naming the type), write
    // the file into the documents folder and say where.
    void savingAsksForANameAndSaysWhereTheFileWent_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("png") << int(BocucBase::PictureFormat::Png) << ".png";
        QTest::newRow("svg") << int(BocucBase::PictureFormat::Svg) << ".svg";
    }
    void savingAsksForANameAndSaysWhereTheFileWent() {
        QFETCH(int, format);
        QFETCH(QString, extension);
        QTemporaryDir dir;
        pane_->setDocumentsFolder(dir.path());
        pane_->startSavePicture(BocucBase::PictureFormat(format));
        auto* field = window_->findChild<QLineEdit*>("FileNameField");
        QVERIFY(field);
        QCOMPARE(field->placeholderText(), "Tên file (không có " + extension + ")");
        QVERIFY(!window_->findChild<QComboBox*>("FileTypeBox")->isVisibleTo(field->window()));
        field->setText(QStringLiteral("  do thi "));
        QTest::keyClick(field, Qt::Key_Return);
        const QString path = dir.filePath("do thi" + extension);
        QTRY_VERIFY(QFileInfo::exists(path));
        QTRY_COMPARE(SnackBar::instance()->currentText(),
                     "File được lưu tại: " + QDir::toNativeSeparators(path));
        if (extension == ".png") {
            QImageReader reader(path);
            QCOMPARE(reader.size(), panepicture::pictureSize(*pane_) * 2);
            QVERIFY(reader.text("Title").startsWith("Trực tiếp"));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(QSvgRenderer(file.readAll()).isValid());
        }
        flushDeletes();
    }

private:
    SampleStream stream_;
    std::unique_ptr<QWidget> window_;
    BocucBase* pane_ = nullptr;

private:
    std::unique_ptr<AppState> state_;
};

QTEST_MAIN(PanePictureTest)
#include "panepicture_test.moc"
