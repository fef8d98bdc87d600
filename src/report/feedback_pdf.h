#pragma once

// The students' feedback sheets as a PDF, drawn with QPdfWriter and QPainter: this library links
// QtGui only, so the command line can write them on the offscreen platform.

#include <filesystem>

#include "core/results/class_report.h"
#include "core/results/results.h"

namespace notagrille::report {

struct FeedbackOptions {
    bool two_per_page = false;  // two students per A4 page, a cut line between them
    bool absent_pages = false;  // a page saying "Absent(e)" for each absent student
};

// Writes one A4 portrait page per marked student, in the results' order: the test's title, the
// student's name, a table per exercise (question, point value, success rate, points, and a bar
// of the student's rate against the class's), the exercise totals and the total beside the
// class averages, and the mark when there is one. Unmarked students get no page. Fonts are
// embedded and the text stays selectable; colours come from the project's palette and stay
// readable in black and white. A student whose questions do not fit on one page continues on
// the next. Written under the replacement rule; the folder must exist. Needs the process's
// QGuiApplication. Returns the number of pages; throws Error when the file cannot be
// written, or when no student has a page.
int write_feedback_pdf(const ClassResults& results, const ClassReport& report,
                       const std::filesystem::path& destination, const FeedbackOptions& options);

}  // namespace notagrille::report
