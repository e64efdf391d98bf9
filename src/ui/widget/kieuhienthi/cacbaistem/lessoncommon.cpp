#include "widget/kieuhienthi/cacbaistem/lessoncommon.h"

#include <QLabel>
#include <QWidget>

#include "common/screen.h"

namespace dolab::ui {

QWidget* lessonTitleBar(const QString& title, int height, bool bold, const QColor& background,
                        QWidget* parent) {
    auto* bar = new QLabel(title, parent);
    bar->setObjectName(QStringLiteral("LessonTitle"));
    bar->setFixedHeight(height);
    bar->setAlignment(Qt::AlignCenter);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#LessonTitle { background: %1; color: white; %2 "
                                      "font-size: %3px; }")
                           .arg(background.name(),
                                bold ? QStringLiteral("font-weight: bold;") : QString(),
                                QString::number(height >= 30 ? 18 : 14)));
    return bar;
}

bool windowIsLandscape(const QWidget* w) {
    const QWidget* win = mainWindow() ? mainWindow() : (w ? w->window() : nullptr);
    if (!win) return true;
    return win->width() > win->height();
}

QColor blend(const QColor& a, const QColor& b, double t) {
    const auto mix = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

}  // namespace dolab::ui
