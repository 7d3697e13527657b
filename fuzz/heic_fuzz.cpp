/*
 * Each input goes through the shared decoder harness with the HEIC decoder.
 */
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_decoder(decode_heic, data, size); }
