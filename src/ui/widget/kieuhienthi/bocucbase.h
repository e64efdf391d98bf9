// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <qcorotask.h>

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "analysis/combinedstream.h"
#include "common/overlayhost.h"
#include "model/cambienhienthi.h"
#include "model/cambienstream.h"
#include "widget/kieuhienthi/panepicture.h"
#include "widget/popup/popupkieuhienthi.h"

class QMenu;

namespace dolab {
class Clock;
class ClockTimer;
class RunHistory;
class SampleStream;
struct AppState;
}  // namespace dolab

namespace dolab::ui {

/// What a pane needs of the application besides the sample stream: the shared state (the
/// connected channels, what the panes show), and what its analysis button does to a running
/// measurement (ends it); for the lessons, the stored runs a program can be tried on.
struct PaneContext {
    AppState& state;
    std::function<void()> stopRun;
    const RunHistory* history = nullptr;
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
///
/// A right click or a long press opens the pane's picture menu: "Lưu ảnh PNG", "Lưu ảnh SVG" and
/// "Sao chép ảnh", each a picture of the pane as shown under a title band (the run, the sensors
/// with their units, the run's date and time).
class BocucBase : public QWidget {
    Q_OBJECT
public:
    /// Where the run shown by the panes is learnt, for the title of their pictures.
    using RunSource = std::function<PictureRun()>;
    enum class PictureFormat { Png, Svg };
    /// A press held this long without moving opens the picture menu.
    static constexpr int kLongPressMs = 600;

    /// `fullWidth`: the pane spans the window's width (its button column is then narrower).
    BocucBase(SampleStream& stream, const PaneContext& context, bool fullWidth,
              QWidget* parent = nullptr);
    ~BocucBase() override;

    DisplayKind kieuHienthi() const { return kieuHienthi_; }
    /// The icon shown on the display-kind button.
    QString currentIcon() const { return kindButton_->iconName(); }
    const QList<CambienHienthi>& listCambienHienthi() const { return listCambienHienthi_; }
    bool fullWidth() const { return fullWidth_; }
    QWidget* display() const { return display_; }

    /// Shows display kind `kind` (1 chart, 2 number, 3 table, 4 gauge); another kind empties the
    /// channel list and starts a new display, the same kind keeps both.
    void handleKieuhienthi(DisplayKind kind);
    /// The analysis pop-up chose analysis kind `kind`.
    void handleKieuphantich(dolab::analysis::AnalysisKind kind);
    /// The analysis pop-up chose the curve fit's model.
    void handleCurveModel(dolab::analysis::CurveModel model);
    /// The display posted analysis results.
    void postDiemcat(const dolab::analysis::Results& results);
    /// A channel was picked in the channel pop-up.
    void onChoncambien(const CambienHienthi& c);

    void setRunSource(RunSource source) { runSource_ = std::move(source); }
    /// The title of the pane's pictures.
    QString pictureTitle() const;
    /// The picture as an image (device pixel ratio 2, the title as its "Title" text).
    QImage picture();
    QByteArray svgPicture();
    /// "Sao chép ảnh": the picture to the clipboard.
    void copyPicture();
    /// "Lưu ảnh PNG" / "Lưu ảnh SVG": asks for a name, writes the file into the documents folder
    /// and tells where it went.
    QCoro::Task<void> savePicture(PictureFormat format);
    /// `savePicture` without waiting for it (failures are logged).
    void startSavePicture(PictureFormat format);
    /// Opens the picture menu at `globalPos`.
    void openPictureMenu(QPoint globalPos);
    /// The open picture menu, or null.
    QMenu* pictureMenu() const;
    /// The folder pictures are saved in (the user's documents folder unless set).
    void setDocumentsFolder(QString folder) { documents_ = std::move(folder); }
    /// Test seam: the clock of the long press.
    void setClock(Clock& clock) { clock_ = &clock; }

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
    /// The analysis kind chosen for this pane (0–6, 8, or 7 for none).
    void kieuPhantich(dolab::analysis::AnalysisKind kind);
    /// The model of the curve fit chosen for this pane.
    void curveModel(dolab::analysis::CurveModel model);
    /// The analysis results of the pane's display.
    void diemcat(const dolab::analysis::Results& results);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Watches `object` and its children for a long press.
    void watch(QObject* object);
    void openChannelPopup();
    void openKindPopup();
    /// The channel list's rule for a picked channel; the pane keeps its list before its display
    /// hears of the pick.
    void bookkeep(const CambienHienthi& c);
    QWidget* getBocucWidget();

    SampleStream& stream_;
    PaneContext context_;
    bool fullWidth_;
    DisplayKind kieuHienthi_ = DisplayKind::dothi;
    analysis::CurveModel curveModel_ = analysis::CurveModel::quadratic;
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
    RunSource runSource_;
    QString documents_;
    Clock* clock_;
    std::unique_ptr<ClockTimer> longPress_;
    QPoint longPressAt_;
    QPointer<QMenu> pictureMenu_;
};

}  // namespace dolab::ui
