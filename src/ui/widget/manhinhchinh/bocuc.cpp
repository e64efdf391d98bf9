// SPDX-License-Identifier: GPL-3.0-or-later

#include "widget/manhinhchinh/bocuc.h"

#include <QBoxLayout>

#include "widget/kieuhienthi/bocucbase.h"

namespace dolab::ui {
namespace {

// A box whose 1-px gaps show the black background between its panes.
QBoxLayout* lines(QBoxLayout::Direction direction, QWidget* parent = nullptr) {
    // With a parent the box becomes that widget's layout; with none it stays unattached, so it can
    // later be nested into another box with addLayout.
    auto* box = new QBoxLayout(direction, parent);
    box->setContentsMargins(0, 0, 0, 0);
    // Zero margins and a spacing of 1 leave exactly one pixel between neighbouring panes, and the
    // black background set by BocucLayout shows through it.
    box->setSpacing(1);
    return box;
}

}  // namespace

BocucLayout::BocucLayout(SampleStream& stream, const PaneContext& context, QWidget* parent)
    : QWidget(parent), stream_(stream), context_(context) {
    setObjectName(QStringLiteral("BocucLayout"));
    // A plain QWidget subclass paints a style-sheet background only with WA_StyledBackground. The
    // object-name selector keeps the black background on this widget and off its child panes.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#BocucLayout { background: black; }"));
}

BocucBase* BocucLayout::pane(bool fullWidth) {
    // The pane is created without a parent and is reparented when a box takes it.
    auto* p = new BocucBase(stream_, context_, fullWidth);
    // Panes are appended as they are created, so the order of pane() calls in each constructor
    // sets the order of panes().
    panes_ << p;
    return p;
}

Bocuc1Manhinh::Bocuc1Manhinh(SampleStream& stream, const PaneContext& context, QWidget* parent)
    : BocucLayout(stream, context, parent) {
    lines(QBoxLayout::TopToBottom, this)->addWidget(pane(true));
}

Bocuc2Manhinhngang::Bocuc2Manhinhngang(SampleStream& stream, const PaneContext& context,
                                       QWidget* parent)
    : BocucLayout(stream, context, parent) {
    QBoxLayout* row = lines(QBoxLayout::LeftToRight, this);
    // An equal stretch of 1 on both panes splits the width evenly.
    row->addWidget(pane(false), 1);
    row->addWidget(pane(false), 1);
}

Bocuc2Manhinhdoc::Bocuc2Manhinhdoc(SampleStream& stream, const PaneContext& context,
                                   QWidget* parent)
    : BocucLayout(stream, context, parent) {
    QBoxLayout* column = lines(QBoxLayout::TopToBottom, this);
    column->addWidget(pane(true), 1);
    column->addWidget(pane(true), 1);
}

Bocuc3Manhinh::Bocuc3Manhinh(SampleStream& stream, const PaneContext& context, QWidget* parent)
    : BocucLayout(stream, context, parent) {
    QBoxLayout* column = lines(QBoxLayout::TopToBottom, this);
    // The row has no parent so that it can be nested below. Its two panes are created before the
    // bottom pane, which keeps panes() in reading order.
    QBoxLayout* top = lines(QBoxLayout::LeftToRight);
    top->addWidget(pane(false), 1);
    top->addWidget(pane(false), 1);
    column->addLayout(top, 1);
    column->addWidget(pane(true), 1);
}

}  // namespace dolab::ui
