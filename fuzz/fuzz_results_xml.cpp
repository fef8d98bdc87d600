/*
 * Lets libFuzzer drive the shared results_xml target with its generated bytes.
 */
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return notagrille::fuzz::fuzz_results_xml(data, size);
}
