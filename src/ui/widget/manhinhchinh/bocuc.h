// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QWidget>

#include "widget/kieuhienthi/bocucbase.h"

namespace dolab {
class SampleStream;
}

namespace dolab::ui {

/// A layout of display panes separated by 1-px black lines, every pane fed by the main sample
/// stream. The four arrangements below differ only in how they place their panes.
class BocucLayout : public QWidget {
    Q_OBJECT
public:
    /// The panes, in reading order (left to right, top to bottom).
    const QList<BocucBase*>& panes() const { return panes_; }

protected:
    BocucLayout(SampleStream& stream, const PaneContext& context, QWidget* parent);
    BocucBase* pane(bool fullWidth);

private:
    SampleStream& stream_;
    PaneContext context_;
    QList<BocucBase*> panes_;
};

/// One pane filling the area.
class Bocuc1Manhinh : public BocucLayout {
    Q_OBJECT
public:
    explicit Bocuc1Manhinh(SampleStream& stream, const PaneContext& context,
                           QWidget* parent = nullptr);
};

/// Two panes side by side, equal widths.
class Bocuc2Manhinhngang : public BocucLayout {
    Q_OBJECT
public:
    explicit Bocuc2Manhinhngang(SampleStream& stream, const PaneContext& context,
                                QWidget* parent = nullptr);
};

/// Two panes one above the other, equal heights.
class Bocuc2Manhinhdoc : public BocucLayout {
    Q_OBJECT
public:
    explicit Bocuc2Manhinhdoc(SampleStream& stream, const PaneContext& context,
                              QWidget* parent = nullptr);
};

/// Two panes side by side in the top half, one pane in the bottom half.
class Bocuc3Manhinh : public BocucLayout {
    Q_OBJECT
public:
    explicit Bocuc3Manhinh(SampleStream& stream, const PaneContext& context,
                           QWidget* parent = nullptr);
};

}  // namespace dolab::ui
