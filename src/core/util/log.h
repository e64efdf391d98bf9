// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace dolab {

/// Writes one console line (stderr, no prefix, the text exactly as given). Every device, file and
/// store failure goes through here so that tests can see what a user would see on the console.
void logLine(const QString& line);

/// Captures console lines for the lifetime of the object (tests). Lines are still not printed
/// while a capture is active. Captures nest; the innermost receives the lines.
class LogCapture {
public:
    /// Tag for a capture that drops every line (a null sink: fuzzing feeds millions of malformed
    /// inputs, each of which may log a line).
    struct Discard {};

    LogCapture();
    explicit LogCapture(Discard);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    bool contains(const QString& text) const;  ///< any line containing text
    void clear() { lines_.clear(); }

private:
    friend void logLine(const QString& line);
    QStringList lines_;
    LogCapture* previous_;
    bool discard_ = false;
};

}  // namespace dolab
