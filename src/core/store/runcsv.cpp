// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runcsv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <climits>
#include <cmath>

#include "util/numberformat.h"

namespace dolab::csv {
namespace {

// Rows written by formatRuns are joined by CR LF, but the last row gets no terminator.
constexpr std::string_view kRowEnd = "\r\n";
// The UTF-8 byte order mark that parseRuns strips from the start of a file being read.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A cell is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled: a"b
// becomes "a""b". A ';' never triggers quoting.
void appendCell(std::string& out, std::string_view cell) {
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendCell(std::string& out, const QString& cell) { appendCell(out, cell.toStdString()); }

bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

/// The byte length of the UTF-8 sequence that starts with `lead` (the text is known to be UTF-8).
std::size_t sequenceLength(unsigned char lead) {
    // Lead bytes from 0xF0 up start 4 bytes, from 0xE0 up 3, and from 0xC0 up 2. Anything lower,
    // whether ASCII or a stray continuation byte, counts as 1.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

char32_t codePoint(std::string_view seq) {
    const auto b = [&](std::size_t i) { return char32_t(static_cast<unsigned char>(seq[i])); };
    switch (seq.size()) {
        case 2:
            // Example: bytes C2 A0 give (0x02 << 6) | 0x20 = 0xA0, the no-break space.
            return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3:
            return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        case 4:
            return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
        default:
            return b(0);
    }
}

/// A cell without the white space around it: the same white space as QString::trimmed removes
/// from a header (Unicode's, the no-break space a spreadsheet may leave included), so that a
/// cell holding only such space is empty rather than a 0.
std::string_view trimmed(std::string_view s) {
    // From the front, ASCII white space goes byte by byte. A multi-byte character goes only when
    // it is a Unicode space; a non-space ASCII byte or a truncated sequence stops the loop.
    while (!s.empty()) {
        if (isAsciiSpace(s.front())) {
            s.remove_prefix(1);
            continue;
        }
        const std::size_t n = sequenceLength(static_cast<unsigned char>(s.front()));
        if (n == 1 || n > s.size() || !QChar::isSpace(codePoint(s.substr(0, n)))) break;
        s.remove_prefix(n);
    }
    while (!s.empty()) {
        if (isAsciiSpace(s.back())) {
            s.remove_suffix(1);
            continue;
        }
        if (static_cast<unsigned char>(s.back()) < 0x80) break;
        // Back over the continuation bytes to the lead byte of the last character.
        std::size_t start = s.size() - 1;
        // Steps back at most three bytes, so the last character spans at most four.
        while (start > 0 && s.size() - start < 4 &&
               (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        const std::string_view last = s.substr(start);
        // If the byte found does not lead a sequence of exactly that length, such as a lone
        // continuation byte, trimming stops rather than misreading it.
        if (sequenceLength(static_cast<unsigned char>(last.front())) != last.size() ||
            !QChar::isSpace(codePoint(last)))
            break;
        s.remove_suffix(last.size());
    }
    return s;
}

/// A sample cell: a ',' is a decimal point; anything that is not a number reads as 0.
double sampleOf(std::string_view text) {
    // Without a comma the text is parsed as is; "1,5" is rewritten to "1.5" and gives 1.5. With
    // ',' as the separator, a comma reaches a cell only through quoting.
    if (text.find(',') == std::string_view::npos) return parseNumber(text).value_or(0.0);
    std::string dotted(text);
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    return parseNumber(std::string_view(dotted)).value_or(0.0);
}

/// The period in ms read from a label: "(<seconds>Hz)"; 1000 when missing, unreadable, or below
/// 1 ms (a period of 0 would stop the sampling dialog and the devices).
int periodOf(const QString& label) {
    // The label holds seconds before "Hz", the form runLabel writes. For example, "Chạy 2 (0.1Hz)"
    // captures "0.1", which becomes 100 ms.
    static const QRegularExpression re(QStringLiteral("\\(([0-9.]+)Hz\\)"));
    const QRegularExpressionMatch m = re.match(label);
    if (!m.hasMatch()) return 1000;
    const std::optional<double> seconds = parseNumber(m.capturedView(1));
    if (!seconds) return 1000;
    // 0.0005 s rounds to 1 ms, while 0.0004 s rounds to 0 and is rejected below.
    const double ms = std::round(*seconds * 1000.0);  // halves away from zero
    // !(ms >= 1.0) also catches NaN.
    if (!(ms >= 1.0) || ms > double(INT_MAX)) return 1000;
    return int(ms);
}

int runNumberOf(const QString& label) {
    static const QRegularExpression re(QStringLiteral("Chạy ([0-9]+)"));
    const QRegularExpressionMatch m = re.match(label);
    // "Chạy 12 (0.1Hz)" gives 12; no match, or a number too large for int, gives 1.
    if (!m.hasMatch()) return 1;
    bool ok = false;
    const int n = m.capturedView(1).toInt(&ok);
    return ok ? n : 1;
}

std::vector<QString> textsOf(const std::vector<std::string_view>& cells) {
    std::vector<QString> out;
    out.reserve(cells.size());
    for (std::string_view c : cells)
        out.push_back(QString::fromUtf8(c.data(), qsizetype(c.size())));
    return out;
}

/// Where one device entry of a run takes its samples from.
struct Source {
    // Index of the run in ReadResult::runs.
    size_t run;
    // Index of the entry in that run's devices.
    size_t entry;
    // Index of the cell in each data row.
    size_t column;
};

}  // namespace

double labelPeriodSeconds(const StoredRun& run) {
    // A period of 0 or below is labelled as 1 s; 100 ms gives 0.1.
    return (run.tansolaymau > 0 ? run.tansolaymau : 1000) / 1000.0;
}

QString runLabel(const StoredRun& run) {
    return QStringLiteral("Chạy ") + QString::number(run.time) + QStringLiteral(" (") +
           formatShortest(labelPeriodSeconds(run)) + QStringLiteral("Hz)");
}

QString deviceHeader(const RunEntry& entry) {
    // The "name (unit)" form that splitHeader splits at its last parentheses.
    return entry.name + QStringLiteral(" (") + entry.donVi + QLatin1Char(')');
}

std::string formatRuns(const std::vector<std::shared_ptr<const StoredRun>>& runs) {
    size_t rows = 0;
    size_t columns = 0;
    for (const auto& run : runs) {
        // One time column per run plus one per device: two runs with 2 and 1 devices give 5
        // columns. rows is the longest device of all runs.
        columns += 1 + run->devices.size();
        for (const RunEntry& e : run->devices) rows = std::max(rows, e.data.size());
    }
    std::string out;
    // About eight characters a cell: "12.345" and its comma.
    out.reserve((rows + 2) * (columns * 8 + 2) + 64);

    // Label row.
    bool firstCell = true;
    // Writes a comma before every cell but the first of a row; firstCell is reset at each row.
    auto separate = [&] {
        if (!firstCell) out += ',';
        firstCell = false;
    };
    for (const auto& run : runs) {
        separate();
        appendCell(out, runLabel(*run));
        // The label sits only in the run's time column; its device columns stay empty, so a run
        // with two devices writes label,,.
        for (size_t d = 0; d < run->devices.size(); ++d) separate();
    }
    out += kRowEnd;

    // Header row.
    firstCell = true;
    for (const auto& run : runs) {
        separate();
        // parseRuns finds where each run starts by this header prefix.
        appendCell(out, std::string_view("Thời gian"));
        for (const RunEntry& e : run->devices) {
            separate();
            appendCell(out, deviceHeader(e));
        }
    }

    // Data rows: every run's time column to the longest device of all.
    std::vector<double> periods;
    for (const auto& run : runs) periods.push_back(labelPeriodSeconds(*run));
    for (size_t i = 0; i < rows; ++i) {
        // The row break is written before each data row, so the output ends without a trailing CR
        // LF. With no samples at all, it ends right after the header row.
        out += kRowEnd;
        firstCell = true;
        for (size_t r = 0; r < runs.size(); ++r) {
            separate();
            // The time of row i is i times the period: row 3 at 0.1 s gives 0.3.
            appendFixed(out, double(i) * periods[r], 3);
            for (const RunEntry& e : runs[r]->devices) {
                separate();
                // A shorter device leaves an empty cell, which parseRuns skips rather than reading
                // as 0.
                if (i < e.data.size()) appendFixed(out, e.data[i], 3);
            }
        }
    }
    return out;
}

Reader::Reader(std::string_view text, char separator) : text_(text), separator_(separator) {
    // An empty text yields no row at all. A non-empty text always yields at least one row, even if
    // it is a single empty cell.
    done_ = text_.empty();
}

bool Reader::next(std::vector<std::string_view>& cells) {
    cells.clear();
    // Cells may point into unquoted_, so the cells of one call are valid only until the next call.
    unquoted_.clear();
    if (done_) return false;
    const size_t n = text_.size();
    size_t i = pos_;
    while (true) {
        size_t start = i;
        std::string_view cell;
        if (i < n && text_[i] == '"') {
            // Quoted: up to the closing quote, a doubled quote standing for one; whatever follows
            // the closing quote up to the separator belongs to the cell as it stands.
            std::string value;
            bool escaped = false;
            ++i;
            // start moves past the opening quote, so the cell's text begins after it.
            start = i;
            while (i < n) {
                if (text_[i] != '"') {
                    ++i;
                    continue;
                }
                if (i + 1 < n && text_[i + 1] == '"') {
                    // For a doubled quote, the text up to and including its first quote is kept
                    // and the second is skipped. In "a""b", value gets a" here, and b is added
                    // when the cell closes.
                    value.append(text_.substr(start, i + 1 - start));
                    i += 2;
                    start = i;
                    escaped = true;
                    continue;
                }
                break;
            }
            // Without a closing quote, i is n and the cell runs to the end of the text.
            const size_t closing = i;
            const size_t tail = std::min(i + 1, n);
            size_t j = tail;
            while (j < n && text_[j] != separator_ && text_[j] != '\r' && text_[j] != '\n') ++j;
            // A copy is made only when quotes were doubled or text follows the closing quote:
            // "ab"c reads as abc. Otherwise the cell is a view into text_.
            if (escaped || j > tail) {
                value.append(text_.substr(start, closing - start));
                value.append(text_.substr(tail, j - tail));
                unquoted_.push_back(std::move(value));
                cell = unquoted_.back();
            } else {
                cell = text_.substr(start, closing - start);
            }
            i = j;
        } else {
            while (i < n && text_[i] != separator_ && text_[i] != '\r' && text_[i] != '\n') ++i;
            // Unquoted cells are taken as they stand, white space included.
            cell = text_.substr(start, i - start);
        }
        cells.push_back(cell);
        if (i < n && text_[i] == separator_) {
            // A separator means another cell follows, so "a," gives a and an empty cell.
            ++i;
            continue;
        }
        break;
    }
    // The row ends here: CR LF, LF, a lone CR, or the end of the text.
    if (i < n && text_[i] == '\r') {
        ++i;
        if (i < n && text_[i] == '\n') ++i;
    } else if (i < n && text_[i] == '\n') {
        ++i;
    }
    pos_ = i;
    // Marks the end once everything is consumed, so a final CR LF yields no extra empty row. A
    // blank line in the middle still yields a row of one empty cell.
    if (pos_ >= n) done_ = true;
    return true;
}

std::pair<QString, QString> splitHeader(const QString& header) {
    const QString h = header.trimmed();
    // Splits at the last parentheses: "Nhiệt độ (°C)" gives Nhiệt độ and °C, and "x (a) (b)" gives
    // x (a) and b. Missing or reversed parentheses give the whole trimmed text and an empty unit.
    const qsizetype open = h.lastIndexOf(QLatin1Char('('));
    const qsizetype close = h.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < 0 || open >= close) return {h, QString()};
    return {h.left(open).trimmed(), h.mid(open + 1, close - open - 1).trimmed()};
}

ReadResult parseRuns(std::string_view utf8) {
    ReadResult result;
    // The byte order mark a spreadsheet may write is dropped before anything else.
    if (utf8.substr(0, kBom.size()) == kBom) utf8.remove_prefix(kBom.size());
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The whole text is checked as UTF-8 up front. The decoded copy is discarded, and later
        // views point into utf8 itself.
        const QString decoded = decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
        if (decoder.hasError()) {
            result.error = QStringLiteral("the file is not UTF-8 text");
            return result;
        }
    }

    // A first row of one cell holding ';' is a spreadsheet's export with ';' between cells.
    char separator = ',';
    std::vector<std::string_view> cells;
    {
        Reader probe(utf8, ',');
        // For example, "Chạy 1 (0.1Hz);;" read with ',' is a single cell containing ';', so ';' is
        // used. A label row that does split on commas keeps ','.
        if (probe.next(cells) && cells.size() == 1 && cells[0].find(';') != std::string_view::npos)
            separator = ';';
    }

    Reader reader(utf8, separator);
    // An empty text, or one with only a label row, gives no runs and no error.
    if (!reader.next(cells)) return result;
    const std::vector<QString> labels = textsOf(cells);
    if (!reader.next(cells)) return result;
    const std::vector<QString> headers = textsOf(cells);

    std::vector<size_t> starts;
    // Each column whose header starts with "Thời gian" begins a run, which reaches up to the next
    // such column or the last header.
    for (size_t c = 0; c < headers.size(); ++c)
        if (headers[c].startsWith(QStringLiteral("Thời gian"))) starts.push_back(c);

    std::vector<Source> sources;
    for (size_t r = 0; r < starts.size(); ++r) {
        const size_t c = starts[r];
        const size_t end = r + 1 < starts.size() ? starts[r + 1] : headers.size();
        // A label row shorter than a run's time column fails the whole file, and runs found before
        // it are dropped.
        if (c >= labels.size()) {
            result.error = QStringLiteral("a run has no label");
            result.runs.clear();
            return result;
        }
        StoredRun run;
        run.tansolaymau = periodOf(labels[c]);
        run.time = runNumberOf(labels[c]);
        std::vector<size_t> entryColumn;
        for (size_t k = c + 1; k < end; ++k) {
            // Columns with a blank header belong to no entry and are never read.
            if (headers[k].trimmed().isEmpty()) continue;
            // The first header of the run with the same text gives the column.
            size_t column = k;
            for (size_t f = c + 1; f < k; ++f)
                if (headers[f] == headers[k]) {
                    // Identical headers all read from the first of them: two "A (V)" columns both
                    // take the first one's cells.
                    column = f;
                    break;
                }
            auto [name, unit] = splitHeader(headers[k]);
            // A later header of the same name replaces the earlier entry in its place.
            const auto same =
                std::find_if(run.devices.begin(), run.devices.end(),
                             [&name = name](const RunEntry& e) { return e.name == name; });
            if (same != run.devices.end()) {
                // The same name with another unit keeps one entry in its first place and takes the
                // later unit and column. "A (V)" then "A (mV)" gives A in mV read from the second
                // column.
                same->donVi = unit;
                entryColumn[size_t(same - run.devices.begin())] = column;
            } else {
                run.devices.push_back(RunEntry{name, unit, {}});
                entryColumn.push_back(column);
            }
        }
        for (size_t e = 0; e < entryColumn.size(); ++e)
            sources.push_back(Source{result.runs.size(), e, entryColumn[e]});
        result.runs.push_back(std::move(run));
    }

    while (reader.next(cells)) {
        for (const Source& s : sources) {
            // Short rows and blank cells add nothing, so a gap does not keep its place: a device's
            // later samples move up.
            if (s.column >= cells.size()) continue;
            const std::string_view text = trimmed(cells[s.column]);
            if (text.empty()) continue;
            // Text that is not a number still adds a sample, read as 0.
            result.runs[s.run].devices[s.entry].data.push_back(sampleOf(text));
        }
    }
    return result;
}

QString writeRunsFile(const std::vector<std::shared_ptr<const StoredRun>>& runs,
                      const QString& path) {
    // Returns an empty string on success and a reason otherwise. QSaveFile keeps any old file at
    // path until commit.
    const std::string text = formatRuns(runs);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("cannot create the folder ") + folder;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        const QString reason = file.errorString();
        // A short write discards the temporary file, so the old file stays as it was.
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

ReadResult readRunsFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult failed;
        // Open and read failures give an error with no runs.
        failed.error = file.errorString();
        return failed;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        ReadResult failed;
        failed.error = file.errorString();
        return failed;
    }
    // The views that parseRuns takes into bytes do not outlive this call, because its result holds
    // only QStrings and doubles.
    return parseRuns(std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace dolab::csv
