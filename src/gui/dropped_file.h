#pragma once

#include <QString>
#include <optional>

class QMimeData;

namespace notagrille::gui {

// The first local file among the URLs dropped on a tab, if any.
std::optional<QString> first_local_file(const QMimeData* data);

}  // namespace notagrille::gui
