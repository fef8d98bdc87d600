#include "core/xlsx_reader.h"

#include "core/error.h"

namespace notagrille {

std::vector<SheetRow> read_active_sheet(std::string_view) {
    throw Error("pas encore disponible");
}

}  // namespace notagrille
