// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "model/cambienhienthi.h"
#include "model/sodocambien.h"
#include "model/storedrun.h"
class QPushButton;

namespace dolab::ui {

class ListviewSodo;

/// The catalogue entry of a device kept in a stored run. A channel key ("V&A-01,Điện áp") takes the
/// entry whose name is the text after its first comma; otherwise, or when no entry has that name,
/// the first (or, with `last`, the last) entry whose device-name key occurs in `storedKey`. Null
/// when none does.
const Cambien* storedRunSensor(const QString& storedKey, bool last);

/// The channels offered for picking: every channel once, in order; a channel with the same
/// advertised name and sensor name as an earlier one (a device reported connected twice) is
/// dropped.
QList<SodoCambien> filterUniqueDevices(const QList<SodoCambien>& channels);

/// What one row of the channel list shows.
struct ChonsodoData {
    QString picture;      ///< asset path; empty for a sensor the catalogue does not know
    QString name;         ///< sensor name
    QString deviceLine;   ///< advertised name, or the stored device key
    QStringList units;    ///< unit choices
    QString unit;         ///< the row's unit
    bool inPane = false;  ///< the pane already shows this channel
};

/// One row of the channel list: picture, sensor name over the device line, a mark telling whether
/// the pane shows the channel already, and a unit button with its drop-down. A tap elsewhere on
/// the row picks the channel.
class Chonsodo : public QWidget {
    Q_OBJECT
public:
    Chonsodo(ListviewSodo* list, int index, ChonsodoData data, QWidget* parent = nullptr);

    const ChonsodoData& data() const { return data_; }
    QString unit() const { return data_.unit; }
    QPushButton* unitButton() const { return unitButton_; }
    /// The unit drop-down while it is open, else null.
    QMenu* unitMenu() const { return menu_; }
    /// Opens the unit drop-down under the unit button.
    void showMenuDonvi();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pickUnit(const QString& unit);

    ListviewSodo* list_;
    int index_;
    ChonsodoData data_;
    QPushButton* unitButton_;
    QPointer<QMenu> menu_;
};

/// The list from which a display pane picks a channel: the connected channels, or, while a stored
/// run is shown, the devices of that run. The unit last chosen in any row is the unit a tap uses
/// (a row whose channel lacks that unit uses its own first unit). A tap runs the close action and
/// then hands the chosen channel, unit and conversion pair to the selection action.
class ListviewSodo : public QWidget {
    Q_OBJECT
public:
    using CloseAction = std::function<void()>;
    using SelectAction = std::function<void(const CambienHienthi&)>;

    /// `shown` is the pane's list of channels, for the rows' marks; `storedRun` the stored run
    /// the panes show (null for live data), read now.
    ListviewSodo(const QList<SodoCambien>& channels, const StoredRun* storedRun,
                 CloseAction onClose, SelectAction onSelect, QList<CambienHienthi> shown,
                 QWidget* parent = nullptr);

    const QString& chondonvi() const { return chondonvi_; }
    const std::optional<HesoPair>& hesoCambien() const { return hesoCambien_; }
    const QList<SodoCambien>& filteredSodoCambienList() const { return filtered_; }
    const QList<Chonsodo*>& rows() const { return rows_; }
    /// True when the rows are the devices of a stored run.
    bool showsStoredRun() const { return storedRun_; }

    /// A unit was picked in a row's drop-down.
    void chonDonvi(const QString& unit);
    /// Row `index` was tapped.
    void tapRow(int index);

private:
    ChonsodoData liveRow(const SodoCambien& channel) const;
    ChonsodoData storedRow(const QString& key, const QString& storedUnit) const;
    bool shownHas(const QString& id) const;

    CloseAction onClose_;
    SelectAction onSelect_;
    QList<CambienHienthi> shown_;
    QString chondonvi_;
    std::optional<HesoPair> hesoCambien_;
    QList<SodoCambien> filtered_;
    bool storedRun_ = false;
    QStringList storedKeys_;
    QStringList storedUnits_;
    QList<Chonsodo*> rows_;
};

/// The panel of a pane's channel pop-up: the title "Chọn Số Đo" over the channel list, at most
/// 30 % of the window wide. A pane puts it in an `Overlay`.
class PopupChonsodo : public QWidget {
    Q_OBJECT
public:
    PopupChonsodo(const QList<SodoCambien>& channels, const StoredRun* storedRun,
                  ListviewSodo::CloseAction onClose, ListviewSodo::SelectAction onSelect,
                  QList<CambienHienthi> shown, QWidget* parent = nullptr);
    ListviewSodo* list() const { return list_; }

private:
    ListviewSodo* list_;
};

}  // namespace dolab::ui
