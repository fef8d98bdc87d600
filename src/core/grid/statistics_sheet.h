#pragma once

#include <xlsxwriter.h>

#include "core/grid/grid_layout.h"
#include "core/model/models.h"

namespace notagrille {

inline constexpr const char* STATISTICS_SHEET_NAME = "Statistiques";

// Adds the "Statistiques" sheet after the grid's sheet "Correction": the class's total (and
// mark) figures, the spread of the copies over ten bins with its chart, each exercise's average,
// and each question's success with its chart. Every figure is a live formula on the grid, guarded
// by IFERROR where a range may be empty, so the sheet follows the rates as they are typed; the
// stored results are those of the fresh grid (no rate typed). Throws Error with libxlsxwriter's
// message on failure.
void add_statistics_sheet(lxw_workbook* workbook, const Project& project, const GridLayout& grid);

}  // namespace notagrille
