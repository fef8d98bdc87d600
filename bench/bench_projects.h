#pragma once

// The projects the benchmarks measure: the largest the limits allow and the default one.

#include <filesystem>

#include "core/model/models.h"

class QApplication;

namespace notagrille::bench {

// 40 exercises (10 of 7 questions, 30 of 6: 250 questions), the third and fourth question of
// each split into sub-questions, half-point to two-point values; 500 named students with
// accented names. Its workbook grid is 293 columns × 505 rows.
Project largest_project();

// The largest project with the six competences of mathematics, every question tagged with two
// of them.
Project largest_project_with_competences();

// The largest project (size 1) or the default one (size 0), for benchmarks taking an argument.
Project project_for(int size);

// A folder under the system's temporary folder, created on first use.
std::filesystem::path bench_folder(const char* name);

// The one application object of the benchmark process, created on first use with the offscreen
// platform unless QT_QPA_PLATFORM names another.
QApplication& application();

}  // namespace notagrille::bench
