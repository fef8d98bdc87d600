/*
 * Picks the first dropped URL with a non-empty local path, skipping the others; null data or no
 * match gives nullopt.
 */
#include "gui/dropped_file.h"

#include <QMimeData>
#include <QUrl>

namespace notagrille::gui {

std::optional<QString> first_local_file(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            return url.toLocalFile();
    }
    return std::nullopt;
}

}  // namespace notagrille::gui
