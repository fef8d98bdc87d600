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

// The target of that name, or nullptr.
using Target = int (*)(const uint8_t*, size_t);
Target target_named(const std::string& name);

}  // namespace notagrille::fuzz
