// SPDX-License-Identifier: GPL-3.0-or-later

// Program-file text through the reader; a program it accepts must write and read back.
#include <QByteArray>

#include "fuzzsupport.h"
#include "program/programfile.h"

using namespace dolab::program;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    Program program;
    try {
        program = decodeProgram(text);
    } catch (const ProgramError&) {
        return 0;
    }
    QByteArray written;
    try {
        written = encodeProgram(program.variables, program.commands);
    } catch (const ProgramError&) {
        return 0;  // text that is not valid UTF-8 has no JSON form
    }
    const Program again = decodeProgram(written);  // throws (and so fails) if it cannot be read
    FUZZ_CHECK(encodeProgram(again.variables, again.commands) == written);
    return 0;
}
