// SPDX-License-Identifier: GPL-3.0-or-later

#include "program/programfile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <cmath>

namespace dolab::program {
namespace {

QString text(const char* s) { return QString::fromUtf8(s); }

// The deepest JSON a valid program needs: the top object and "commands", then an object and a
// branch array per level of commands, and below the deepest command a condition and its tokens.
constexpr int kMaxJsonDepth = 2 * kMaxNesting + 4;

// Program files are UTF-8 text; a file saved in another encoding (a legacy code page, UTF-16)
// is told apart from one that is text but not a program.
bool isUtf8Text(const QByteArray& bytes) {
    if (bytes.contains('\0')) return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(bytes);
    return !decoder.hasError();
}

QString tooDeep() { return text("chương trình lồng nhau quá %1 tầng").arg(kMaxNesting); }

}  // namespace

QByteArray encodeProgram(const ValueMap& variables, const CommandList& commands) {
    Json vars = Json::object();
    for (qsizetype i = 0; i < variables.size(); ++i) {
        const double v = variables.valueAt(i);
        if (!std::isfinite(v))
            throw ProgramError(text("biến ") + variables.keyAt(i) + text(" không phải số hữu hạn"));
        vars[variables.keyAt(i).toStdString()] = v;
    }
    if (nestingDepth(commands) > kMaxNesting) throw ProgramError(tooDeep());
    Json list = Json::array();
    for (const CommandPtr& c : commands) list.push_back(c->toJson());
    Json top = Json::object();
    top["variables"] = std::move(vars);
    top["commands"] = std::move(list);
    try {
        return QByteArray::fromStdString(top.dump());
    } catch (const Json::exception&) {
        throw ProgramError(text("chương trình chứa văn bản không hợp lệ"));
    }
}

Program decodeProgram(const QByteArray& bytes) {
    if (!isUtf8Text(bytes)) throw ProgramError(text("tệp không phải văn bản UTF-8"));
    Json top;
    try {
        // The parser itself is not recursive, but reading the commands is: refuse deep nesting
        // while parsing, before anything recurses over it.
        const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
            if ((event == Json::parse_event_t::object_start ||
                 event == Json::parse_event_t::array_start) &&
                depth >= kMaxJsonDepth)
                throw ProgramError(tooDeep());
            return true;
        };
        top = Json::parse(bytes.begin(), bytes.end(), limitDepth);
    } catch (const Json::exception&) {
        throw ProgramError(text("tệp không phải JSON hợp lệ"));
    }
    if (!top.is_object() || !top.contains("variables") || !top["variables"].is_object())
        throw ProgramError(text("tệp không có đối tượng \"variables\""));
    if (!top.contains("commands") || !top["commands"].is_array())
        throw ProgramError(text("tệp không có mảng \"commands\""));

    Program program;
    for (const auto& [name, value] : top["variables"].items()) {
        const QString key = QString::fromStdString(name);
        if (!value.is_number())
            throw ProgramError(text("giá trị của biến ") + key + text(" không phải là số"));
        program.variables.set(key, value.get<double>());
    }
    for (const Json& e : top["commands"]) {
        if (!e.is_object())
            throw ProgramError(text("phần tử của \"commands\" phải là một đối tượng"));
        program.commands.push_back(CommandModel::fromJson(e));
    }
    return program;
}

Program readProgramFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw ProgramError(text("không đọc được tệp"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw ProgramError(text("không đọc được tệp"));
    return decodeProgram(bytes);
}

void writeProgramFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ProgramError(text("không ghi được tệp"));
}

}  // namespace dolab::program
