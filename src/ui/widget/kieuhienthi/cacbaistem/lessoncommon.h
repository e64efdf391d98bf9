#pragma once

#include <QColor>
#include <QString>

class QWidget;
class QBoxLayout;

namespace dolab::ui {

/// The band across the top of a lesson screen: the lesson title in white on `background`.
QWidget* lessonTitleBar(const QString& title, int height, bool bold,
                        const QColor& background = QColor(0x21, 0x96, 0xF3),
                        QWidget* parent = nullptr);

/// Whether the main window (or, without one, `w`'s window) is wider than high.
bool windowIsLandscape(const QWidget* w);

/// Blends `a` into `b` by `t` (0 gives a, 1 gives b).
QColor blend(const QColor& a, const QColor& b, double t);

}  // namespace dolab::ui
