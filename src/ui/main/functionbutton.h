// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

namespace dolab::ui::main {

/// A toolbar button: an icon on a white rounded square in the upper two thirds and the label in
/// the lower third (13 px, shrunk down to 10 px when needed, at most two lines, elided). A tap
/// anywhere on it runs the action. The Start button uses the same shape with other colours.
class FunctionButton : public QWidget {
    Q_OBJECT
public:
    FunctionButton(QString label, QString iconName, std::function<void()> action,
                   QWidget* parent = nullptr);

    QString label() const { return label_; }
    QString iconName() const { return iconName_; }
    void setLabel(const QString& label);
    void setIconName(const QString& name);
    /// Colours of the icon and of the square behind it.
    void setColors(const QColor& iconColor, const QColor& squareColor);
    QColor squareColor() const { return square_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString label_;
    QString iconName_;
    std::function<void()> action_;
    QColor iconColor_;
    QColor square_ = Qt::white;
};

/// The label font: `maxPx` shrunk one pixel at a time down to `minPx` until `text` fits `box` in
/// at most `maxLines` lines.
QFont fittingFont(const QString& text, const QSize& box, int maxPx, int minPx, int maxLines,
                  QFont base = QFont());

}  // namespace dolab::ui::main
