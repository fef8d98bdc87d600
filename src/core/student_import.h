#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/models.h"

namespace notagrille {

struct ImportResult {
    std::vector<Student> students;
    int rejected_rows = 0;
    int duplicates = 0;
    std::optional<std::string> encoding;  // label of the decoding, absent for a workbook
};

// Reads a class list (.csv, .tsv, .txt or .xlsx). Throws Error "Fichier introuvable : {path}",
// "Formats acceptés : CSV, TXT, TSV et XLSX." or the reader's own failure.
ImportResult import_students(const std::filesystem::path& path);

}  // namespace notagrille
