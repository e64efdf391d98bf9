// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/historytexts.h"

#include <QStringList>

namespace dolab::history {

QString rowText(const StoredRun& run) {
    const QString frequency =
        run.tansolaymau > 0 ? QString::number(1000 / run.tansolaymau) : QStringLiteral("?");
    QString text = QStringLiteral("Lần ") + QString::number(run.time) + QStringLiteral(" - ") +
                   frequency + QStringLiteral(" Hz");
    if (run.unfinished) text += QStringLiteral(" (chưa kết thúc)");
    return text;
}

QString savedPathLabel(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    // "a/b/c.csv" gives "b/c.csv"; a path without '/' splits into one part and is returned whole.
    if (parts.size() < 2) return path;
    return parts[parts.size() - 2] + QLatin1Char('/') + parts.last();
}

bool isValidFileName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
    for (const QChar c : name) {
        // Rejects C0 control characters and DEL first, then any of the nine reserved characters,
        // so "a:b" is refused.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
        if (QStringLiteral("/\\:*?\"<>|").contains(c)) return false;
    }
    return true;
}

}  // namespace dolab::history
