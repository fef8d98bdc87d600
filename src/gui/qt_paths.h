#pragma once

// Conversions between the window's QString paths and the core's std::filesystem::path, through
// UTF-8 so that accented folder names survive on every platform.

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <string>

namespace notagrille::gui {

inline std::filesystem::path path_of(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(bytes.constData()), bytes.size()));
}

inline QString text_of(const std::filesystem::path& path) {
    const std::u8string bytes = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

}  // namespace notagrille::gui
