/*
 * Works out once which vector instructions the processor offers, and the pixel code uses the lower
 * of that and a limit that tests can set.
 */
#include "base/bgr_planes.h"

#include <algorithm>
#include <atomic>

namespace base {

namespace {

int machine_level() {
  __builtin_cpu_init();
  // Tested from the widest down. avx512f alone gives level 3, and has_avx512_bytes checks the byte
  // permutes separately.
  if (__builtin_cpu_supports("avx512f")) return 3;
  if (__builtin_cpu_supports("avx2")) return 2;
  if (__builtin_cpu_supports("ssse3")) return 1;
  return 0;
}

std::atomic<int> level_limit{3};

}  // namespace

int vector_level() {
  static const int machine = machine_level();
  return std::min(machine, level_limit.load());
}

// A negative value restores the full limit of 3.
void limit_vector_level(int level) { level_limit = level < 0 ? 3 : level; }

bool has_ssse3() { return vector_level() >= 1; }

bool has_avx512_bytes() {
  if (vector_level() < 3) return false;  // also makes sure the processor was looked at
  static const bool machine = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
                              __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                              __builtin_cpu_supports("avx512vbmi2");
  return machine;
}

}  // namespace base
