#pragma once

#include <xlsxwriter.h>

#include "core/grid/grid_layout.h"
#include "core/model/models.h"

namespace notagrille {

inline constexpr const char* COMPETENCE_SHEET_NAME = "Compétences";

// Where the « Compétences » sheet puts its cells, rows and columns counted from 0 as in
// GridLayout. The top holds the four levels with the rate each starts at, then one row per
// student (the grid's rows, in the same order), the class rows, and the points each competence
// counts for each grid column.
struct CompetenceSheetLayout {
    static constexpr int title_row = 0;
    // "Niveau", "Abréviation", "Taux à partir de", then one row per level, MI first.
    static constexpr int level_heading_row = 2;
    static constexpr int first_level_row = 3;
    static constexpr int level_name_column = 0;
    static constexpr int level_short_column = 1;
    // The rate each level starts at: 0 for MI, then the three thresholds the teacher may change.
    static constexpr int threshold_column = 2;
    // "NOM", "Prénom", then each competence's "CODE — name" over its two columns.
    static constexpr int competence_row = 8;
    // "Taux" and "Niveau" under each competence.
    static constexpr int rate_heading_row = 9;
    static constexpr int first_student_row = 10;
    static constexpr int last_name_column = 0;
    static constexpr int first_name_column = 1;

    static constexpr int rate_column(int competence) { return 2 + 2 * competence; }
    static constexpr int level_column(int competence) { return 3 + 2 * competence; }
    // The row of level `level` (1 to 4) in the table of thresholds.
    static constexpr int level_row(int level) { return first_level_row + level - 1; }

    static constexpr const char* mean_heading = "MOYENNE DE LA CLASSE";
};

// Adds the « Compétences » sheet, when a question of the project is tagged, after the grid's
// sheet: for each student row of the grid (its name by formula, so that a renamed or re-sorted
// grid stays right) and each competence, the points-weighted mean of the rates typed in the
// questions tagged with it (empty without any rate typed, or for an absent student) and its
// level « MI », « MF », « MS » or « TBM », computed from the thresholds written at the top of
// the sheet; then the class's mean rate and count of students at each level. Stored results are
// those of the fresh grid. Throws Error with libxlsxwriter's message on failure.
void add_competence_sheet(lxw_workbook* workbook, const Project& project, const GridLayout& grid);

}  // namespace notagrille
