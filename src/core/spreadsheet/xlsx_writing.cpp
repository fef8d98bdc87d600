/*
 * Gives the code that writes workbooks its error handling and its colours. The library reports
 * failures as return codes, which check turns into exceptions carrying a French sentence for the
 * user. Hexadecimal colours become the library's numbers, and a pair of colours becomes a bold,
 * filled format.
 */
#include "core/spreadsheet/xlsx_writing.h"

#include <cstdlib>

#include "core/base/error.h"

namespace notagrille::xlsx {

std::string failure_message(lxw_error error) {
    switch (error) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            return "Mémoire insuffisante pour écrire le classeur : fermez d'autres programmes, "
                   "puis recommencez l'export.";
        case LXW_ERROR_CREATING_XLSX_FILE:
            return "Le fichier du classeur n'a pas pu être créé : vérifiez que vous pouvez écrire "
                   "dans ce dossier, ou choisissez-en un autre.";
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
            return "Le classeur n'a pas pu être préparé dans le dossier temporaire du système : "
                   "libérez de la place sur le disque, puis recommencez l'export.";
        case LXW_ERROR_ZIP_FILE_OPERATION:
        case LXW_ERROR_ZIP_PARAMETER_ERROR:
        case LXW_ERROR_ZIP_BAD_ZIP_FILE:
        case LXW_ERROR_ZIP_INTERNAL_ERROR:
        case LXW_ERROR_ZIP_FILE_ADD:
        case LXW_ERROR_ZIP_CLOSE:
            return "Le classeur n'a pas pu être écrit en entier : vérifiez la place libre sur le "
                   "disque, puis recommencez l'export.";
        case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
            return "Un texte de la grille dépasse " + std::string(CELL_TEXT_LIMIT) +
                   " caractères, la limite d'une cellule de classeur : raccourcissez-le.";
        // Codes with no advice of their own keep their number in the message, so that two
        // different failures can still be told apart.
        default:
            return "Le classeur n'a pas pu être écrit (erreur n° " +
                   std::to_string(static_cast<int>(error)) +
                   " de la bibliothèque des classeurs). Réessayez, ou enregistrez-le ailleurs.";
    }
}

void check(lxw_error error) {
    if (error != LXW_NO_ERROR)
        throw Error(failure_message(error));
}

// Expects bare hexadecimal digits: "1F4E79" gives 0x1F4E79, while a leading "#" stops the parse at
// once and gives 0.
lxw_color_t color(const std::string& hex) {
    return static_cast<lxw_color_t>(std::strtoul(hex.c_str(), nullptr, 16));
}

// The workbook owns the format and frees it on closing, so callers must not free it.
lxw_format* band_format(lxw_workbook* workbook, ColourPair band) {
    lxw_format* format = workbook_add_format(workbook);
    format_set_pattern(format, LXW_PATTERN_SOLID);
    // Both pattern colours get the same fill, so the band looks the same whichever one a solid
    // pattern is painted with.
    format_set_fg_color(format, band.fill);
    format_set_bg_color(format, band.fill);
    format_set_bold(format);
    format_set_font_color(format, band.text);
    return format;
}

}  // namespace notagrille::xlsx
