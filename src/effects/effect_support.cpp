#include "effects/effect_support.h"

#include <atomic>

namespace effects {

TBitmap& scratch_bitmap() {
  static TBitmap* scratch = new TBitmap;  // lives as long as the program, like the document
  return *scratch;
}

namespace {
std::atomic<int> worker_limit{0};
}

void set_worker_limit(int limit) { worker_limit = limit; }

int worker_count(int64_t work) {
  // Below a few hundred kilobytes a thread costs more than it saves.
  if (work < (int64_t(1) << 19)) return 1;
  const unsigned hw = std::thread::hardware_concurrency();
  const int n = int(std::clamp<unsigned>(hw == 0 ? 1 : hw, 1, 8));
  const int limit = worker_limit;
  return limit > 0 ? std::min(n, limit) : n;
}

}  // namespace effects

#include "effects/bgr_planes.h"

namespace effects {

namespace {

int machine_level() {
  __builtin_cpu_init();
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

void limit_vector_level(int level) { level_limit = level < 0 ? 3 : level; }

bool has_ssse3() { return vector_level() >= 1; }

}  // namespace effects
