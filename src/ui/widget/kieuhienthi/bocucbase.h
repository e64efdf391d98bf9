// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "analysis/combinedstream.h"
#include "common/overlayhost.h"
#include "model/cambienhienthi.h"
#include "model/cambienstream.h"

namespace dolab {
class SampleStream;
struct AppState;
}  // namespace dolab

namespace dolab::ui {

/// What a pane needs of the application besides the sample stream: the shared state (the
/// connected channels, what the panes show), and what its analysis button does to a running
/// measurement (ends it).
struct PaneContext {
    AppState& state;
    std::function<void()> stopRun;
};

class PhantichButton;
class PhantichBox;

/// A square button of a pane's button column: a box with curved corners and one icon.
class PaneButton : public QAbstractButton {
    Q_OBJECT
public:
    PaneButton(QString iconName, QWidget* parent = nullptr);
    QString iconName() const { return iconName_; }
    void setIconName(const QString& name);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString iconName_;
};

/// A display pane: the display area and, to its right, a column with the add-channel button, the
/// display-kind button, the analysis button and the analysis box. It keeps the display kind and
/// the channels chosen for it, and builds the display of the kind (chart, number, table, gauge).
/// Channels are picked through the channel pop-up: the pane keeps its list, then posts the pick
/// on its pick stream, to which its display listens. The analysis kind chosen in the analysis
/// pop-up goes to the display; the results the display posts come back and, with the latest kind,
/// fill the analysis box.
class BocucBase : public QWidget {
    Q_OBJECT
public:
    /// `fullWidth`: the pane spans the window's width (its button column is then narrower).
    BocucBase(SampleStream& stream, const PaneContext& context, bool fullWidth,
              QWidget* parent = nullptr);

    int kieuHienthi() const { return kieuHienthi_; }
    /// The icon shown on the display-kind button.
    QString currentIcon() const { return kindButton_->iconName(); }
    const QList<CambienHienthi>& listCambienHienthi() const { return listCambienHienthi_; }
    bool fullWidth() const { return fullWidth_; }
    QWidget* display() const { return display_; }

    /// Shows display kind `kind` (1 chart, 2 number, 3 table, 4 gauge); another kind empties the
    /// channel list and starts a new display, the same kind keeps both.
    void handleKieuhienthi(int kind);
    /// The analysis pop-up chose analysis kind `kind`.
    void handleKieuphantich(int kind);
    /// The display posted analysis results.
    void postDiemcat(const dolab::analysis::Results& results);
    /// A channel was picked in the channel pop-up.
    void onChoncambien(const CambienHienthi& c);

    PaneButton* addSensorButton() const { return addSensorButton_; }
    PaneButton* kindButton() const { return kindButton_; }
    PhantichButton* phantichButton() const { return phantichButton_; }
    PhantichBox* analysisBox() const { return analysisBox_; }
    /// The latest analysis kind and results, as the analysis box receives them.
    const analysis::CombinedStream& combinedStream() const { return combinedStream_; }
    /// The open pop-ups of the add-channel and display-kind buttons, or null.
    Overlay* channelPopup() const { return channelPopup_; }
    Overlay* kindPopup() const { return kindPopup_; }

signals:
    /// The analysis kind chosen for this pane (0–4, or 7 for none).
    void kieuPhantich(int kind);
    /// The analysis results of the pane's display.
    void diemcat(const dolab::analysis::Results& results);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openChannelPopup();
    void openKindPopup();
    /// The channel list's rule for a picked channel; the pane keeps its list before its display
    /// hears of the pick.
    void bookkeep(const CambienHienthi& c);
    QWidget* getBocucWidget();

    SampleStream& stream_;
    PaneContext context_;
    bool fullWidth_;
    int kieuHienthi_ = 1;
    CambienStream streamAddSensor_;
    QList<CambienHienthi> listCambienHienthi_;
    QWidget* displayArea_;
    QWidget* display_ = nullptr;
    QWidget* column_;
    PaneButton* addSensorButton_;
    PaneButton* kindButton_;
    PhantichButton* phantichButton_;
    PhantichBox* analysisBox_;
    analysis::CombinedStream combinedStream_;
    QPointer<Overlay> channelPopup_;
    QPointer<Overlay> kindPopup_;
};

}  // namespace dolab::ui
