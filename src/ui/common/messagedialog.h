// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QWidget>

namespace dolab::ui {

class ModalDialog;

/// A small notice: a bold title, the text and one "OK" button that closes it; a tap outside
/// closes it too. Opened with `open()` (never blocks); returns the dialog, deleted on close.
ModalDialog* showMessageDialog(const QString& title, const QString& text,
                               QWidget* parent = nullptr);

/// A question: the text and two buttons, `rejectText` (rejects) then `acceptText` (accepts).
/// A tap outside rejects unless `dismissible` is false. Opened with `open()`. Not deleted on
/// close: a coroutine awaiting `finished` resumes through a queued call that a dialog deleted
/// first would take with it, so the caller deletes it once it has the result.
ModalDialog* showChoiceDialog(const QString& text, const QString& rejectText,
                              const QString& acceptText, bool dismissible,
                              QWidget* parent = nullptr);

}  // namespace dolab::ui
