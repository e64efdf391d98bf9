// SPDX-License-Identifier: GPL-3.0-or-later

#include <QFontInfo>
#include <QTest>

#include "common/icons.h"
#include "ultis/listcambien.h"

using namespace dolab;

/// Every picture the application names is bundled and decodes: a missing resource or an image
/// plugin absent at run time would otherwise show as an empty tile.
class AssetsTest : public QObject {
    Q_OBJECT
private slots:
    void everyCataloguePictureLoads() {
        for (const Cambien& c : cambiens()) {
            const QPixmap pm = ui::assetPixmap(c.icon);
            QVERIFY2(!pm.isNull(), qPrintable(c.id + QLatin1String(": ") + c.icon));
            QCOMPARE(pm.size(), QSize(128, 128));
        }
        QVERIFY(!ui::assetPixmap(kUnknownIcon).isNull());
    }

    void iconFontIsBundled() {
        // Without the bundled font, icons fall back to their ligature names drawn as words.
        QCOMPARE(QFontInfo(ui::iconFont(24)).family(), QStringLiteral("Material Icons"));
    }

    void layoutThumbnailsLoad() {
        for (int i = 1; i <= 4; ++i) {
            const QString path = QStringLiteral("assets/bocuc/bocuc%1.png").arg(i);
            QVERIFY2(!ui::assetPixmap(path).isNull(), qPrintable(path));
        }
    }

    void applicationIconHasEveryThemeSize() {
        const QIcon icon = ui::applicationIcon();
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QPixmap pm = icon.pixmap(QSize(size, size));
            QVERIFY2(!pm.isNull(), qPrintable(QString::number(size)));
            QCOMPARE(pm.size(), QSize(size, size));
        }
    }
};

QTEST_MAIN(AssetsTest)
#include "assets_test.moc"
