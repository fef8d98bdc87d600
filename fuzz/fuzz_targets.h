#pragma once

// Entry points shared by the libFuzzer targets and by the corpus replay in the test suite. Each
// takes raw bytes; a clean refusal (an Error or another exception) is fine, a crash is a fault.

#include <cstddef>
#include <cstdint>
#include <string>

namespace notagrille::fuzz {

int fuzz_load_project(const uint8_t* data, size_t size);
int fuzz_parse_number(const uint8_t* data, size_t size);
int fuzz_import_csv(const uint8_t* data, size_t size);
int fuzz_xlsx(const uint8_t* data, size_t size);
// A filled correction workbook read back for a small project: the first byte picks the format
// ('o' for .ods, anything else .xlsx), the rest is the file.
int fuzz_results(const uint8_t* data, size_t size);
// Structure-aware: the sheet's XML and the shared strings' (as fuzz_xlsx_xml), read back as a
// filled grid.
int fuzz_results_xml(const uint8_t* data, size_t size);
// Structure-aware: the input is the XML of a sheet, then (after XML_PART_SEPARATOR) that of the
// shared strings, inside a sound xlsx archive.
int fuzz_xlsx_xml(const uint8_t* data, size_t size);
// Structure-aware: the input is an .ods content.xml, then (after XML_PART_SEPARATOR) its
// settings.xml, inside a sound archive.
int fuzz_ods(const uint8_t* data, size_t size);

inline constexpr char XML_PART_SEPARATOR[] = "\n@@part@@\n";

// The target of that name, or nullptr.
using Target = int (*)(const uint8_t*, size_t);
Target target_named(const std::string& name);

}  // namespace notagrille::fuzz
