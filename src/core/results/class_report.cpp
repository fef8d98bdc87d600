/*
 * Turns the results of a class into figures and into the texts handed to school software.
 * class_report goes over the students once, gathers sums, totals and marks, then derives the
 * means, the statistics and one of two kinds of distribution from them. The marks file, the marks
 * column and the status message all take their rows from mark_lines, so they agree on order and
 * count. competences_csv follows the same choice between project list and sheet rows. No state is
 * kept between calls; the two write functions build their whole text first and then hand it to the
 * file replacement.
 */
#include "core/results/class_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "core/grid/export_formats.h"
#include "core/platform/file_replace.h"

namespace notagrille {

namespace {

// Takes its values by copy, so the sort leaves the caller's vector as it was. An empty input gives
// no statistics at all, which also keeps n from being zero in the divisions below.
std::optional<Statistics> statistics_of(std::vector<double> values) {
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    Statistics s;
    s.count = static_cast<int>(values.size());
    const double n = static_cast<double>(values.size());
    s.mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
    const std::size_t middle = values.size() / 2;
    // Relies on the sort above. For 8, 12, 14, 15 the middle is 2 and the median (12 + 14) / 2 =
    // 13; for three values it is the one at index 1.
    s.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    s.minimum = values.front();
    s.maximum = values.back();
    double squares = 0;
    for (const double v : values)
        squares += (v - s.mean) * (v - s.mean);
    // Divided by n and not by n - 1: marks 10 and 14 have mean 12, squares 8 and a deviation of 2.
    s.standard_deviation = std::sqrt(squares / n);
    return s;
}

// Counts values in ten bins of equal width from 0 to the scale. With a scale of 20, 13.5 gives
// 6.75, hence bin 6, from 12 to 14.
std::vector<MarkBin> distribution_of(const std::vector<double>& values, double scale) {
    std::vector<MarkBin> bins(10);
    for (int i = 0; i < 10; ++i) {
        // Both edges use the same formula, so the end of one bin is exactly the start of the next
        // and the comparison below leaves no gap between them.
        bins[static_cast<std::size_t>(i)].from = scale * i / 10;
        bins[static_cast<std::size_t>(i)].to = scale * (i + 1) / 10;
    }
    for (const double v : values) {
        // A scale of zero skips the division, whose result could not be converted to an int.
        int index = scale > 0 ? static_cast<int>(std::floor(v * 10 / scale)) : 0;
        // A value on a bin's lower bound belongs to it, even where v * 10 / scale falls short
        // of the whole number by a rounding.
        if (index < 9 && v >= bins[static_cast<std::size_t>(index + 1)].from)
            ++index;
        // The full scale itself gives index 10 and is brought back into the last bin; a negative
        // value goes into the first.
        bins[static_cast<std::size_t>(std::clamp(index, 0, 9))].count++;
    }
    return bins;
}

// The margin of the statistics sheet, in points, when it compares a total with a share of its
// student's own maximum.
constexpr double SHARE_MARGIN = 1e-9;

// The marked students' totals over their own maxima, in ten bins as the statistics sheet counts
// them: each in the last bin whose lower bound it reaches.
std::vector<MarkBin> share_distribution_of(const ClassResults& results) {
    std::vector<MarkBin> bins(10);
    for (int i = 0; i < 10; ++i) {
        bins[static_cast<std::size_t>(i)].from = i / 10.0;
        bins[static_cast<std::size_t>(i)].to = (i + 1) / 10.0;
    }
    for (const StudentResult& student : results.students) {
        // Students without a total, or whose own maximum is zero, have no share to place, so the
        // counts may add up to less than the number marked.
        if (student.status != StudentStatus::marked || !student.total || student.maximum <= 0)
            continue;
        std::size_t bin = 0;
        // Multiplies the maximum by the bound instead of dividing the total: 4.5 out of 15 reaches
        // 15 * 0.3 and lands in bin 3 even if the product is a rounding too high. The walk stops
        // at bin 9, so a full share stays in the last bin.
        while (bin < 9 && *student.total >= student.maximum * bins[bin + 1].from - SHARE_MARGIN)
            ++bin;
        bins[bin].count++;
    }
    return bins;
}

// Quotes a field only if it holds a separator, a quote or a line break, and doubles the quotes
// inside: a;"b" becomes "a;""b""".
void append_field(std::string& out, const std::string& field) {
    if (field.find_first_of(";\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

// Absent and unmarked students are counted and left before any sum, so every mean and statistic
// rests on marked students alone.
ClassReport class_report(const ClassResults& results) {
    ClassReport report;
    const std::size_t question_count = static_cast<std::size_t>(results.question_count());
    std::vector<double> rate_sums(question_count, 0);
    std::vector<int> at_least_half(question_count, 0);
    report.questions.resize(question_count);
    report.exercises.resize(results.exercises.size());
    std::vector<double> point_sums(results.exercises.size(), 0);
    std::vector<double> totals;
    std::vector<double> marks;
    for (const StudentResult& student : results.students) {
        if (student.status == StudentStatus::absent) {
            ++report.absent;
            continue;
        }
        if (student.status == StudentStatus::unmarked) {
            ++report.unmarked;
            continue;
        }
        ++report.marked;
        for (std::size_t q = 0; q < question_count; ++q) {
            // The index is unchecked: a marked student must carry one entry per question in rates
            // and one per exercise in exercise_points, empty where nothing was given.
            if (const auto rate = student.rates[q]) {
                report.questions[q].marked++;
                rate_sums[q] += *rate;
                // The comparison adds 1 or 0, so this counts the students at 50 % or more.
                at_least_half[q] += *rate >= 0.5;
            }
        }
        for (std::size_t e = 0; e < results.exercises.size(); ++e) {
            if (const auto points = student.exercise_points[e]) {
                report.exercises[e].counted++;
                point_sums[e] += *points;
            }
        }
        // Total and mark are collected separately, since a marked student may lack either; the
        // count in each Statistics can therefore be below report.marked.
        if (student.total)
            totals.push_back(*student.total);
        if (student.mark)
            marks.push_back(*student.mark);
    }
    for (std::size_t q = 0; q < question_count; ++q) {
        QuestionReport& question = report.questions[q];
        // A question nobody has a rate in keeps its optionals empty, which tells it apart from a
        // success rate of 0.
        if (question.marked > 0) {
            question.success_rate = rate_sums[q] / question.marked;
            question.share_at_least_half = static_cast<double>(at_least_half[q]) / question.marked;
        }
    }
    for (std::size_t e = 0; e < results.exercises.size(); ++e) {
        if (report.exercises[e].counted > 0)
            report.exercises[e].average_points = point_sums[e] / report.exercises[e].counted;
    }
    report.total = statistics_of(totals);
    report.mark = statistics_of(marks);
    report.scale_is_mark = results.options.mark_out_of.has_value();
    // A mark out of N takes precedence: shares are used only without one, when students may have
    // different maxima.
    report.scale_is_share = !report.scale_is_mark && results.options.not_set_questions;
    if (report.scale_is_share) {
        report.scale = 1;
        report.distribution = share_distribution_of(results);
    } else {
        // Scale and values must be chosen together, marks with the mark's N and totals with the
        // maximum total, or the bins would not fit the values.
        report.scale = report.scale_is_mark ? *results.options.mark_out_of : results.max_total;
        report.distribution = distribution_of(report.scale_is_mark ? marks : totals, report.scale);
    }
    report.competences = competence_reports(results);
    return report;
}

std::string decimal_comma(double value, int decimals) {
    // Rounded on the shortest decimal form, the digits the spreadsheet shows: 0.625 gives 0,63
    // where the binary value would give the even 0,62.
    char text[512];
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    // The buffer holds even the longest fixed form, which stays under 350 characters.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    std::string digits(text, written.ptr);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.erase(0, 1);
    const std::size_t point = digits.find('.');
    // Once the point is erased the digits form a single run, and whole remembers where the comma
    // goes.
    std::size_t whole = point == std::string::npos ? digits.size() : point;
    if (point != std::string::npos)
        digits.erase(point, 1);
    const std::size_t kept = whole + static_cast<std::size_t>(std::max(0, decimals));
    if (digits.size() > kept) {
        // The sign is already gone, so halves round away from zero: -0.625 gives -0,63.
        const bool up = digits[kept] >= '5';
        digits.resize(kept);
        // Carries the rounding leftwards through the nines. 9.996 with two decimals keeps 999,
        // which becomes 000, gets a 1 in front and one more whole digit, and ends as "10" once the
        // trailing zeros go.
        for (std::size_t i = kept; up && i-- > 0;) {
            if (digits[i] == '9') {
                digits[i] = '0';
                if (i == 0) {
                    digits.insert(digits.begin(), '1');
                    ++whole;
                }
            } else {
                ++digits[i];
                break;
            }
        }
    }
    std::string out = digits.substr(0, whole);
    std::string fraction = digits.substr(whole);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (!fraction.empty())
        out += ',' + fraction;
    // The sign returns only if a digit other than zero is left, so -0.001 gives "0" and not "-0".
    if (negative && out.find_first_not_of("0,") != std::string::npos)
        out.insert(out.begin(), '-');
    return out;
}

std::string school_mark(const StudentResult& student, const ClassResults& results) {
    if (student.status == StudentStatus::absent)
        return "Abs";
    // With a mark option the total is no fallback: a student without a mark gets an empty text
    // even if a total exists.
    const auto value = results.options.mark_out_of ? student.mark : student.total;
    return value ? decimal_comma(*value) : std::string();
}

std::vector<MarkLine> mark_lines(const ClassResults& results) {
    std::vector<MarkLine> lines;
    if (!results.follows_list) {
        for (const StudentResult& student : results.students)
            lines.push_back({student.last_name, student.first_name, school_mark(student, results)});
        return lines;
    }
    // A listed student without a result still gets a line, so the lines match the project's list
    // one for one. The result is an index into results.students, and at() throws if it is out of
    // range.
    for (const ListedStudent& listed : results.listed) {
        MarkLine line{listed.last_name, listed.first_name, {}};
        if (listed.result)
            line.mark = school_mark(results.students.at(*listed.result), results);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string marks_csv(const ClassResults& results) {
    std::string out = "\xEF\xBB\xBFNom;Prénom;Note\r\n";
    for (const MarkLine& line : mark_lines(results)) {
        // Quoting comes last so that it sees the text in its final form.
        append_field(out, safe_delimited_text(line.last_name));
        out += ';';
        append_field(out, safe_delimited_text(line.first_name));
        out += ';';
        // Needs no quoting: a mark is "Abs", empty, or digits with a comma and perhaps a minus,
        // and the separator is a semicolon.
        out += line.mark;
        out += "\r\n";
    }
    return out;
}

void write_marks_csv(const ClassResults& results, const std::filesystem::path& destination) {
    replace_file_with_bytes(destination, marks_csv(results));
}

// An empty mark still gives its line break; without it the marks below would move up to the wrong
// students when pasted.
std::string marks_column(const ClassResults& results) {
    std::string out;
    for (const MarkLine& line : mark_lines(results))
        out += line.mark + "\n";
    return out;
}

std::string marks_status(const ClassResults& results, bool saved) {
    int with_mark = 0;
    int without = 0;
    // "Abs" is not empty, so absent students count among the marks and only empty lines count as
    // without. Zero takes the singular, as French does.
    for (const MarkLine& line : mark_lines(results))
        ++(line.mark.empty() ? without : with_mark);
    const char* done = saved ? (with_mark > 1 ? " enregistrées" : " enregistrée")
                             : (with_mark > 1 ? " copiées" : " copiée");
    std::string text = std::to_string(with_mark) + (with_mark > 1 ? " notes" : " note") + done +
                       (results.follows_list ? " dans l'ordre de la liste du projet"
                                             : " dans l'ordre des lignes du tableau");
    if (without > 0)
        text +=
            " · " + std::to_string(without) + (without > 1 ? " élèves" : " élève") + " sans note";
    return text;
}

std::vector<CompetenceReport> competence_reports(const ClassResults& results) {
    std::vector<CompetenceReport> reports(results.competences.size());
    for (std::size_t k = 0; k < reports.size(); ++k) {
        CompetenceReport& report = reports[k];
        double sum = 0;
        for (const StudentResult& student : results.students) {
            // What counts is having a rate, not the student's status. The list may be shorter than
            // that of the class.
            if (k >= student.competences.size() || !student.competences[k].rate)
                continue;
            ++report.assessed;
            sum += *student.competences[k].rate;
            // A rate must come with a level of at least 1, as student_competences gives them;
            // level 0 would index outside the array.
            ++report.level_counts[std::size_t(student.competences[k].level - 1)];
        }
        if (report.assessed > 0) {
            // Each student weighs the same here, whatever the points behind the rate: 0.4 and 0.7
            // give 0.55. The level is taken from the rounded mean, the one reported.
            report.mean_rate = rate_for_level(sum / report.assessed);
            report.mean_level = competence_level(*report.mean_rate, results.competence_thresholds);
        }
    }
    return reports;
}

std::string competences_csv(const ClassResults& results) {
    std::string out = "\xEF\xBB\xBFNom;Prénom";
    for (const Competence& competence : results.competences)
        out += ";" + competence.code;
    out += "\r\n";
    // Writes one cell per competence even for a null student, so every record has as many fields
    // as the heading. Level 0 leaves the cell empty.
    const auto record = [&](const std::string& last, const std::string& first,
                            const StudentResult* student) {
        append_field(out, safe_delimited_text(last));
        out += ';';
        append_field(out, safe_delimited_text(first));
        for (std::size_t k = 0; k < results.competences.size(); ++k) {
            out += ';';
            if (student && k < student->competences.size() && student->competences[k].level > 0)
                out += std::to_string(student->competences[k].level);
        }
        out += "\r\n";
    };
    if (!results.follows_list) {
        for (const StudentResult& student : results.students)
            record(student.last_name, student.first_name, &student);
        return out;
    }
    for (const ListedStudent& listed : results.listed)
        record(listed.last_name, listed.first_name,
               listed.result ? &results.students.at(*listed.result) : nullptr);
    return out;
}

void write_competences_csv(const ClassResults& results, const std::filesystem::path& destination) {
    replace_file_with_bytes(destination, competences_csv(results));
}

}  // namespace notagrille
