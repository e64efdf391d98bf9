// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/qttranslation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

#include "util/log.h"

namespace dolab::ui {

bool installQtTranslation() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // The translator is found by its object name among the application's children, so a repeated
    // call returns true without loading it again.
    if (app->findChild<QTranslator*>(QStringLiteral("QtVietnamese"))) return true;
    auto translator = std::make_unique<QTranslator>();
    translator->setObjectName(QStringLiteral("QtVietnamese"));
    // On failure the unique_ptr frees the unused translator.
    if (!translator->load(QStringLiteral(":/i18n/qt_vi.qm"))) {
        logLine(QStringLiteral("Không nạp được bản dịch của Qt"));
        return false;
    }
    // Owned by the application: the texts stay for its whole life.
    translator->setParent(app);
    // The parent is set before release, so the application owns the translator from here on.
    QCoreApplication::installTranslator(translator.release());
    return true;
}

}  // namespace dolab::ui
