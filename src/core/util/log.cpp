// SPDX-License-Identifier: GPL-3.0-or-later

#include "util/log.h"

#include <cstdio>

namespace dolab {
namespace {
// The innermost live capture, or null; each capture links to the one it replaced and restores it
// on destruction.
LogCapture* activeCapture = nullptr;
}

void logLine(const QString& line) {
    if (activeCapture) {
        // A discarding capture still swallows the line, so nothing reaches stderr.
        if (!activeCapture->discard_) activeCapture->lines_.append(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    // Flushed per line so each line appears at once.
    std::fflush(stderr);
}

LogCapture::LogCapture() : previous_(activeCapture) { activeCapture = this; }

// Registers as active through the plain constructor first, then drops lines.
LogCapture::LogCapture(Discard) : LogCapture() { discard_ = true; }

LogCapture::~LogCapture() { activeCapture = previous_; }

bool LogCapture::contains(const QString& text) const {
    for (const QString& l : lines_)
        if (l.contains(text)) return true;
    return false;
}

}  // namespace dolab
