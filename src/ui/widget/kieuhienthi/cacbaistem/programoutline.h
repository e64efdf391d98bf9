// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStringList>

#include "program/commandmodel.h"

class QWidget;

namespace dolab::ui {

class DieuKhienWidget;
class ModalDialog;

/// The outline of a program: one rich-text line per command (and per THEN:, ELSE:, DO: label),
/// with its indentation level. Tokens are coloured: variables indigo, offered sensor names green,
/// numbers red.
struct OutlineLine {
    int level = 0;
    QString html;
};
QList<OutlineLine> buildOutline(const program::CommandList& commands,
                                const DieuKhienWidget& editor);

/// Opens the outline dialog "Tổng quan lệnh (Outline)" over the editor's window. It shows the
/// program as it is now and does not follow later changes.
ModalDialog* showOutlineDialog(DieuKhienWidget* editor);

}  // namespace dolab::ui
