// SPDX-License-Identifier: GPL-3.0-or-later

#include "acquisition/calibration.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <cstring>

#include "util/numberformat.h"

namespace dolab::calibration {
namespace {

// A plain decimal number. Words such as "NaN" or "Infinity" and hexadecimal forms that a
// general-purpose parser would take are not reference values.
const QRegularExpression& decimalPattern() {
    static const QRegularExpression re(
        QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    return re;
}

std::optional<double> parseOne(const QString& part) {
    const QString t = part.trimmed();
    if (!decimalPattern().match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The device receives a single-precision float: a value beyond its range would arrive as an
    // infinity and corrupt the sensor's calibration, so it is refused like any other bad input.
    if (!ok || !std::isfinite(v) || !std::isfinite(float(v))) return std::nullopt;
    return v;
}

void appendFloatLE(QByteArray& out, double value) {
    const float f = float(value);  // IEEE-754 conversion rounds to nearest
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    char bytes[4];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 4);
}

QString joinValues(const QList<double>& values) {
    QStringList parts;
    for (double v : values) parts << formatShortest(v);
    return parts.join(QLatin1Char(','));
}

}  // namespace

bool takesTwoValues(const QString& deviceNameKey) { return deviceNameKey == QStringLiteral("V&A"); }

std::optional<QList<double>> parseValues(const QString& input, bool oneValue) {
    if (input.isEmpty()) return std::nullopt;
    QString text = input;
    if (oneValue) {
        // A Vietnamese user writes 1,5 for one and a half: between digits the comma is a decimal
        // point, never a separator that would silently send 1.
        for (qsizetype i = 1; i + 1 < text.size(); ++i) {
            if (text[i] == QLatin1Char(',') && text[i - 1].isDigit() && text[i + 1].isDigit() &&
                text[i - 1].unicode() < 128 && text[i + 1].unicode() < 128)
                text[i] = QLatin1Char('.');
        }
    }
    const QStringList parts =
        text.contains(QLatin1Char(',')) ? text.split(QLatin1Char(',')) : QStringList{text};
    QList<double> values;
    for (const QString& part : parts) {
        const std::optional<double> v = parseOne(part);
        if (!v) return std::nullopt;
        values << *v;
    }
    return values;
}

QByteArray buildFrame(Step step, const QList<double>& values, const QString& deviceNameKey) {
    Q_ASSERT(!values.isEmpty());
    QByteArray frame;
    frame.append(char(0x05));
    frame.append(char(step.mode));
    if (step.mode == 2) frame.append(char(step.point));
    appendFloatLE(frame, values.value(0));
    if (takesTwoValues(deviceNameKey) && values.size() >= 2) appendFloatLE(frame, values[1]);
    frame.append(char(0x03));
    return frame;
}

QString successMessage(Step step, const QList<double>& values, const QString& deviceName) {
    const QString head = step.mode == 1 ? QStringLiteral("Hiệu chỉnh tại điểm ")
                                        : QStringLiteral("Hiệu chỉnh điểm %1: ").arg(step.point);
    return head + joinValues(values) + QStringLiteral(" thành công cho ") + deviceName;
}

QString failureLogLine(const QString& deviceId, const QString& error) {
    return QStringLiteral("Lỗi gửi calib cho ") + deviceId + QStringLiteral(": ") + error;
}

QString selectionSummary(int selectedCount, int deviceCount) {
    if (selectedCount == 0) return QStringLiteral("Chưa chọn cảm biến");
    if (selectedCount == deviceCount) return QStringLiteral("Tất cả cảm biến");
    return QString::number(selectedCount) + QStringLiteral(" cảm biến đã chọn");
}

}  // namespace dolab::calibration
