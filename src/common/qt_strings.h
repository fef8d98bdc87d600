#pragma once

// The one place where the core's texts and paths become Qt strings and back: UTF-8 both ways,
// so that accented names and folders survive on every platform. Header-only, QtCore only: the
// window and the feedback sheets both use it.

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <string>

namespace notagrille {

// A core text (always UTF-8) as a QString.
inline QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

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

}  // namespace notagrille
