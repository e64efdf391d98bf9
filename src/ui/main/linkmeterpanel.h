// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QString>
#include <vector>

class QVBoxLayout;

namespace dolab {
class LinkMeter;
struct LinkReading;
}  // namespace dolab

namespace dolab::ui {

/// "Đường truyền": a small panel over the main window that shows, per device of the run, what
/// its Bluetooth link carries (expected and received samples per second, notifications and bytes
/// per second, gaps in numbered packets, the data's growth per minute), with the whole run's
/// growth below. A device falling behind shows its row in orange. Not modal: the window stays
/// usable under it, its title bar drags it aside, and it stays open until its cross is pressed. It
/// only shows the meter, which run control feeds.
class LinkMeterPanel : public QFrame {
    Q_OBJECT
public:
    explicit LinkMeterPanel(LinkMeter& meter, QWidget* parent = nullptr);

    /// The texts of row `row` (0 the first device), column by column.
    QStringList rowTexts(int row) const;
    /// Whether row `row` is shown in orange.
    bool rowFalling(int row) const;
    int rowCount() const { return int(rows_.size()); }
    QString totalText() const;

    /// The orange of a device falling behind.
    static QColor fallingColor() { return QColor(0xFF, 0x98, 0x00); }

    /// Shows the readings as they are now.
    void refresh();
    /// Moves the panel to `topLeft`, kept whole within its window.
    void moveWithin(QPoint topLeft);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QList<QLabel*> cells;
        bool falling = false;
    };
    QWidget* makeRow(const QStringList& texts, bool header, QList<QLabel*>* cells);
    void setFalling(Row& row, bool falling);
    static QStringList textsOf(const LinkReading& r);

    LinkMeter& meter_;
    QWidget* bar_ = nullptr;
    QPoint grabOffset_;
    QVBoxLayout* rowsBox_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* total_ = nullptr;
    std::vector<Row> rows_;
    QStringList ids_;
};

}  // namespace dolab::ui
