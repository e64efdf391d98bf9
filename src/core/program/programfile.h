// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include "program/commandmodel.h"
#include "program/valuemap.h"

namespace dolab::program {

/// A block program as a file holds it: the variables in order and the top-level commands.
struct Program {
    ValueMap variables;
    CommandList commands;
};

/// The program file's text: compact UTF-8 JSON, {"variables": {...}, "commands": [...]}.
/// Throws `ProgramError` when a variable is not a finite number (JSON cannot hold it) or the
/// program nests deeper than a file may.
QByteArray encodeProgram(const ValueMap& variables, const CommandList& commands);

/// Reads a program file's text. Nothing is returned unless all of it is valid: throws
/// `ProgramError` on text that is not JSON, nesting deeper than `kMaxNesting` commands, a missing
/// "variables" object or "commands" array, a variable that is not a number, or any command the
/// format does not allow.
Program decodeProgram(const QByteArray& text);

/// Reads and decodes the file at `path`; throws `ProgramError`.
Program readProgramFile(const QString& path);
/// Replaces the file at `path` with `text` atomically (the old content stays if writing fails);
/// throws `ProgramError`.
void writeProgramFile(const QString& path, const QByteArray& text);

}  // namespace dolab::program
