// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/runxlsx.h"

#include <zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "store/runcsv.h"

namespace dolab::xlsx {
namespace {

// A workbook is a zip of a few XML parts: the package's content types and relations, the
// workbook (its sheet list), a minimal style sheet and one XML part per sheet. Only the sheets
// are large; they are streamed row by row into the zip as they are formed.

constexpr std::string_view kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRelNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";

/// Sheet XML is handed to the compressor in pieces of about this size.
constexpr std::size_t kFlushBytes = 1 << 20;

/// Appends `text` escaped for XML character data or an attribute value; characters XML 1.0
/// cannot hold (control characters other than tab and line breaks) are left out.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char ch : text) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r')
                    break;
                out += ch;
        }
    }
}

void appendNumber(std::string& out, std::size_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

/// The shortest decimal text that reads back as exactly `v` (a finite double), with a point and
/// never a comma: the C++ library's conversion is free of the process locale.
void appendDouble(std::string& out, double v) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, end);
}

/// The letters of a 0-based column: A … Z, AA … XFD.
std::string columnLetters(std::size_t column) {
    std::string letters;
    for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

/// A column width in characters as spreadsheets store it: the characters in digit widths of the
/// default font (7 pixels) plus 5 pixels of padding, in 1/256 of a character.
double storedWidth(double characters) {
    return std::floor((characters * 7.0 + 5.0) / 7.0 * 256.0) / 256.0;
}

/// Column widths in characters: the header's length and a margin, at least enough for a number.
double widthFor(qsizetype characters) { return std::max(12.0, double(characters) + 3.0); }

/// The zip container over a QFile, so that any path the platform can open will do (the C
/// library's fopen would need the path in the local 8-bit encoding on Windows).
class ZipFile {
public:
    explicit ZipFile(QFile& file) {
        zlib_filefunc64_def io{};
        io.zopen64_file = [](voidpf, const void* f, int) -> voidpf { return const_cast<void*>(f); };
        io.zread_file = [](voidpf, voidpf f, void* buf, uLong size) -> uLong {
            const qint64 n = static_cast<QFile*>(f)->read(static_cast<char*>(buf), qint64(size));
            return n < 0 ? 0 : uLong(n);
        };
        io.zwrite_file = [](voidpf, voidpf f, const void* buf, uLong size) -> uLong {
            const qint64 n =
                static_cast<QFile*>(f)->write(static_cast<const char*>(buf), qint64(size));
            return n < 0 ? 0 : uLong(n);
        };
        io.ztell64_file = [](voidpf, voidpf f) -> ZPOS64_T {
            return ZPOS64_T(static_cast<QFile*>(f)->pos());
        };
        io.zseek64_file = [](voidpf, voidpf f, ZPOS64_T offset, int origin) -> long {
            auto* file = static_cast<QFile*>(f);
            qint64 to = qint64(offset);
            if (origin == ZLIB_FILEFUNC_SEEK_CUR)
                to += file->pos();
            else if (origin == ZLIB_FILEFUNC_SEEK_END)
                to += file->size();
            return file->seek(to) ? 0 : -1;
        };
        io.zclose_file = [](voidpf, voidpf f) -> int {
            auto* file = static_cast<QFile*>(f);
            const bool flushed = file->flush();
            return flushed ? 0 : -1;
        };
        io.zerror_file = [](voidpf, voidpf f) -> int {
            return static_cast<QFile*>(f)->error() == QFileDevice::NoError ? 0 : 1;
        };
        zip_ = zipOpen2_64(&file, APPEND_STATUS_CREATE, nullptr, &io);
    }
    ~ZipFile() {
        if (zip_) zipClose(zip_, nullptr);
    }
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    bool ok() const { return zip_ && ok_; }

    /// Starts member `name`; `large` when it may pass 4 GiB (the zip's 64-bit sizes).
    void begin(const char* name, bool large) {
        if (!ok()) return;
        zip_fileinfo info{};
        const QDateTime now = QDateTime::currentDateTime();
        info.tmz_date.tm_sec = uInt(now.time().second());
        info.tmz_date.tm_min = uInt(now.time().minute());
        info.tmz_date.tm_hour = uInt(now.time().hour());
        info.tmz_date.tm_mday = uInt(now.date().day());
        info.tmz_date.tm_mon = uInt(now.date().month() - 1);
        info.tmz_date.tm_year = uInt(now.date().year());
        // The fastest deflate level: the sheet XML is repetitive, and the file is a third
        // larger than at the default level for a quarter of the time.
        ok_ = zipOpenNewFileInZip64(zip_, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_SPEED, large ? 1 : 0) == ZIP_OK;
    }
    void write(std::string_view bytes) {
        while (ok() && !bytes.empty()) {
            const auto n = unsigned(std::min<std::size_t>(bytes.size(), 1u << 30));
            ok_ = zipWriteInFileInZip(zip_, bytes.data(), n) == ZIP_OK;
            bytes.remove_prefix(n);
        }
    }
    void end() {
        if (ok()) ok_ = zipCloseFileInZip(zip_) == ZIP_OK;
    }
    void member(const char* name, std::string_view bytes) {
        begin(name, false);
        write(bytes);
        end();
    }
    /// Writes the zip's directory; false when anything failed on the way.
    bool close() {
        if (!zip_) return false;
        const bool closed = zipClose(zip_, nullptr) == ZIP_OK;
        zip_ = nullptr;
        return closed && ok_;
    }

private:
    zipFile zip_ = nullptr;
    bool ok_ = true;
};

/// One column of the layout: a run's time column or one device's.
struct Column {
    const RunEntry* entry;  // null for the time column
    int periodMs;
    std::string letters;
};

/// The sheets of one workbook: the columns of the runs side by side, their header texts and
/// widths worked out once, then each sheet written with its share of the sample rows.
class SheetWriter {
public:
    explicit SheetWriter(const std::vector<std::shared_ptr<const StoredRun>>& runs) {
        for (const auto& run : runs) {
            const int period = run->tansolaymau > 0 ? run->tansolaymau : 1000;
            columns_.push_back(Column{nullptr, period, columnLetters(columns_.size())});
            const QString label = csv::runLabel(*run);
            labels_.push_back(label.toStdString());
            headers_.push_back("Thời gian");
            widths_.push_back(widthFor(std::max(label.size(), qsizetype(9))));
            for (const RunEntry& e : run->devices) {
                columns_.push_back(Column{&e, period, columnLetters(columns_.size())});
                labels_.push_back({});
                const QString header = csv::deviceHeader(e);
                headers_.push_back(header.toStdString());
                widths_.push_back(widthFor(header.size()));
            }
        }
    }

    /// Sheet `index` (0-based) with the header rows and the samples [first, first + count),
    /// streamed into the zip's current member.
    void write(ZipFile& zip, int index, std::size_t first, std::size_t count) {
        std::string xml;
        xml.reserve(kFlushBytes + 4096);
        xml += kXmlHead;
        xml += "<worksheet xmlns=\"";
        xml += kMainNs;
        xml += "\" xmlns:r=\"";
        xml += kRelNs;
        xml += "\"><sheetViews><sheetView ";
        if (index == 0) xml += "tabSelected=\"1\" ";
        // The two header rows stay in view while the samples scroll.
        xml +=
            "workbookViewId=\"0\"><pane ySplit=\"2\" topLeftCell=\"A3\" activePane=\"bottomLeft\" "
            "state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"A3\" "
            "sqref=\"A3\"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
        if (!columns_.empty()) {
            xml += "<cols>";
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                xml += "<col min=\"";
                appendNumber(xml, c + 1);
                xml += "\" max=\"";
                appendNumber(xml, c + 1);
                xml += "\" width=\"";
                appendDouble(xml, storedWidth(widths_[c]));
                xml += "\" customWidth=\"1\"/>";
            }
            xml += "</cols>";
        }
        xml += "<sheetData>";

        const auto textCell = [&xml](const std::string& letters, std::size_t row,
                                     std::string_view text) {
            xml += "<c r=\"";
            xml += letters;
            appendNumber(xml, row);
            xml += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
            appendEscaped(xml, text);
            xml += "</t></is></c>";
        };
        xml += "<row r=\"1\">";
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (!labels_[c].empty()) textCell(columns_[c].letters, 1, labels_[c]);
        xml += "</row><row r=\"2\">";
        for (std::size_t c = 0; c < columns_.size(); ++c)
            textCell(columns_[c].letters, 2, headers_[c]);
        xml += "</row>";

        for (std::size_t i = first; i < first + count; ++i) {
            const std::size_t row = 3 + i - first;
            xml += "<row r=\"";
            appendNumber(xml, row);
            xml += "\">";
            for (const Column& column : columns_) {
                double v = 0;
                if (!column.entry) {
                    // i × period exactly in ms, then one division: 0.3, not 3 × 0.1.
                    v = double(i) * double(column.periodMs) / 1000.0;
                } else if (i < column.entry->data.size()) {
                    v = column.entry->data[i];
                } else {
                    continue;  // past the device's last sample: an empty cell
                }
                if (!std::isfinite(v)) {
                    textCell(column.letters, row,
                             std::isnan(v) ? "NaN"
                             : v > 0       ? "Infinity"
                                           : "-Infinity");
                    continue;
                }
                xml += "<c r=\"";
                xml += column.letters;
                appendNumber(xml, row);
                xml += "\"><v>";
                appendDouble(xml, v);
                xml += "</v></c>";
            }
            xml += "</row>";
            if (xml.size() >= kFlushBytes) {
                zip.write(xml);
                if (!zip.ok()) return;
                xml.clear();
            }
        }
        xml += "</sheetData></worksheet>";
        zip.write(xml);
    }

private:
    std::vector<Column> columns_;
    std::vector<std::string> labels_;
    std::vector<std::string> headers_;
    std::vector<double> widths_;
};

std::string contentTypes(int sheets) {
    std::string xml(kXmlHead);
    xml +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    for (int s = 1; s <= sheets; ++s) {
        xml += "<Override PartName=\"/xl/worksheets/sheet";
        appendNumber(xml, std::size_t(s));
        xml +=
            ".xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    xml += "</Types>";
    return xml;
}

std::string packageRelations() {
    std::string xml(kXmlHead);
    xml += "<Relationships xmlns=\"";
    xml += kPackageRelNs;
    xml += "\"><Relationship Id=\"rId1\" Type=\"";
    xml += kRelNs;
    xml += "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    return xml;
}

std::string sheetName(int index) {
    std::string name = kSheetName;
    if (index > 0) {
        name += " (";
        appendNumber(name, std::size_t(index + 1));
        name += ')';
    }
    return name;
}

std::string workbook(int sheets) {
    std::string xml(kXmlHead);
    xml += "<workbook xmlns=\"";
    xml += kMainNs;
    xml += "\" xmlns:r=\"";
    xml += kRelNs;
    xml += "\"><bookViews><workbookView/></bookViews><sheets>";
    for (int s = 0; s < sheets; ++s) {
        xml += "<sheet name=\"";
        appendEscaped(xml, sheetName(s));
        xml += "\" sheetId=\"";
        appendNumber(xml, std::size_t(s + 1));
        xml += "\" r:id=\"rId";
        appendNumber(xml, std::size_t(s + 1));
        xml += "\"/>";
    }
    xml += "</sheets></workbook>";
    return xml;
}

std::string workbookRelations(int sheets) {
    std::string xml(kXmlHead);
    xml += "<Relationships xmlns=\"";
    xml += kPackageRelNs;
    xml += "\">";
    for (int s = 1; s <= sheets + 1; ++s) {
        xml += "<Relationship Id=\"rId";
        appendNumber(xml, std::size_t(s));
        xml += "\" Type=\"";
        xml += kRelNs;
        if (s <= sheets) {
            xml += "/worksheet\" Target=\"worksheets/sheet";
            appendNumber(xml, std::size_t(s));
            xml += ".xml\"/>";
        } else {
            xml += "/styles\" Target=\"styles.xml\"/>";
        }
    }
    xml += "</Relationships>";
    return xml;
}

/// One font, no fills or borders of note and the general number format: the style every cell has.
std::string styles() {
    std::string xml(kXmlHead);
    xml += "<styleSheet xmlns=\"";
    xml += kMainNs;
    xml +=
        "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family "
        "val=\"2\"/></font></fonts><fills count=\"2\"><fill><patternFill "
        "patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
        "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/>"
        "</border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" "
        "fillId=\"0\" borderId=\"0\"/></cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" "
        "fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs><cellStyles "
        "count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        "</styleSheet>";
    return xml;
}

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

}  // namespace

WriteResult writeRunsFile(const std::vector<std::shared_ptr<const StoredRun>>& runs,
                          const QString& path, std::size_t sheetRows) {
    WriteResult result;
    std::size_t samples = 0;
    std::size_t columns = 0;
    for (const auto& run : runs) {
        columns += 1 + run->devices.size();
        for (const RunEntry& e : run->devices) samples = std::max(samples, e.data.size());
    }
    if (columns > kSheetColumns) {
        result.error = QStringLiteral("more than %1 columns").arg(kSheetColumns);
        return result;
    }
    const std::size_t perSheet = std::max<std::size_t>(sheetRows, 3) - 2;
    const std::size_t sheets = std::max<std::size_t>(1, (samples + perSheet - 1) / perSheet);

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("cannot create the folder ") + folder;
        return result;
    }
    // Written beside the target under a temporary name, then renamed over it.
    QTemporaryFile temp(folder + QStringLiteral("/.export-XXXXXX.xlsx"));
    if (!temp.open()) {
        result.error = temp.errorString();
        return result;
    }
    bool written = false;
    {
        ZipFile zip(temp);
        zip.member("[Content_Types].xml", contentTypes(int(sheets)));
        zip.member("_rels/.rels", packageRelations());
        zip.member("xl/workbook.xml", workbook(int(sheets)));
        zip.member("xl/_rels/workbook.xml.rels", workbookRelations(int(sheets)));
        zip.member("xl/styles.xml", styles());
        // A sheet's XML past 4 GiB needs the zip format's 64-bit sizes (about 30 bytes a cell).
        const bool large = double(std::min(samples, perSheet) + 2) * double(columns) * 40.0 > 4.0e9;
        SheetWriter writer(runs);
        for (std::size_t s = 0; s < sheets && zip.ok(); ++s) {
            const std::size_t first = s * perSheet;
            const std::string name = "xl/worksheets/sheet" + std::to_string(s + 1) + ".xml";
            zip.begin(name.c_str(), large);
            writer.write(zip, int(s), first, std::min(perSheet, samples - first));
            zip.end();
        }
        written = zip.close();
    }
    if (!written || !temp.flush()) {
        result.error = temp.error() != QFileDevice::NoError
                           ? temp.errorString()
                           : QStringLiteral("cannot write the workbook");
        return result;
    }
    temp.close();

    std::error_code ec;
    std::filesystem::rename(fsPath(temp.fileName()), fsPath(path), ec);
    if (ec) {
        result.error = QString::fromStdString(ec.message());
        return result;
    }
    temp.setAutoRemove(false);  // renamed: nothing left to remove
    result.sheets = int(sheets);
    return result;
}

}  // namespace dolab::xlsx
