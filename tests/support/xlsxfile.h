// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <unzip.h>

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <cmath>
#include <optional>
#include <vector>

namespace dolab::test {

/// One member of a zip file (a workbook's part), or null when the file or the member is missing.
inline std::optional<QByteArray> zipMember(const QString& zipPath, const char* member) {
    unzFile zip = unzOpen64(QFile::encodeName(zipPath).constData());
    if (!zip) return std::nullopt;
    std::optional<QByteArray> out;
    if (unzLocateFile(zip, member, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        QByteArray bytes;
        char buffer[1 << 16];
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
        if (unzCloseCurrentFile(zip) == UNZ_OK && n == 0) out = bytes;
    }
    unzClose(zip);
    return out;
}

/// A cell of a sheet's XML: its type attribute ("" for a number, "inlineStr" or "s" for text)
/// and its text (the number as written, or the string).
struct XmlCell {
    QString type;
    QString text;
};

/// The cells of a sheet's XML by reference ("B3"). Reads what a workbook writer produces: numbers
/// in <v>, texts inline in <is><t>.
inline QMap<QString, XmlCell> sheetCells(const QByteArray& xml) {
    static const QRegularExpression cell(
        QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(?:/>|>(.*?)</c>)"));
    static const QRegularExpression type(QStringLiteral("t=\"([^\"]*)\""));
    static const QRegularExpression value(QStringLiteral("<(?:v|t)(?: [^>]*)?>(.*?)</(?:v|t)>"));
    QMap<QString, XmlCell> cells;
    const QString text = QString::fromUtf8(xml);
    for (auto it = cell.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        XmlCell c;
        c.type = type.match(m.captured(2)).captured(1);
        QString v = value.match(m.captured(3)).captured(1);
        v.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        c.text = v;
        cells.insert(m.captured(1), c);
    }
    return cells;
}

/// The sheet names listed in a workbook's xl/workbook.xml, in order.
inline QStringList sheetNames(const QByteArray& workbookXml) {
    static const QRegularExpression sheet(QStringLiteral("<sheet name=\"([^\"]*)\""));
    QStringList names;
    for (auto it = sheet.globalMatch(QString::fromUtf8(workbookXml)); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

/// Samples whose text needs every digit, of many magnitudes and both signs.
inline std::vector<double> samplesNeedingEveryDigit() {
    std::vector<double> v{23.746,
                          0.1 + 0.2,
                          1.0 / 3.0,
                          -2.0 / 3.0,
                          123456789.123456789,
                          double(23.746f),
                          -1e-7,
                          1e300,
                          6.02214076e23,
                          1e-300,
                          -0.0,
                          25.0,
                          9.999999999999999e5};
    for (int k = -8; k <= 15; ++k) v.push_back(std::sin(k + 1.0) * std::pow(10.0, k));
    return v;
}

/// Whether `read` equals `sample` to 15 significant digits: within half a unit of the 15th.
inline bool equalTo15Digits(double read, double sample) {
    if (std::isnan(sample)) return std::isnan(read);
    if (std::isinf(sample) || sample == 0) return read == sample;
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(sample))) - 14);
    return std::fabs(read - sample) <= 0.5 * unit * (1 + 1e-9);
}

}  // namespace dolab::test
