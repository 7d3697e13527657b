// One key press in a folder of 10,000 files: the names filtered to pictures and put in
// natural order (the listing itself is the system's), against a plain sort of the same
// names for scale. It happens on every press, so it must stay far below a visible pause.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "frame/folder_browse.h"

namespace {

// Camera-like names, some of other kinds, in the file system's own (shuffled) order.
std::vector<std::wstring> folder_names(int count) {
  std::vector<std::wstring> names;
  const wchar_t* kinds[] = {L".JPG", L".jpg", L".png", L".bmp", L".txt", L".CR2"};
  for (int i = 0; i < count; ++i)
    names.push_back((i % 3 ? L"IMG_" : L"Vacances été ") + std::to_wstring(i * 7 % 100003) + kinds[i % 6]);
  std::shuffle(names.begin(), names.end(), std::mt19937(1));
  return names;
}

void browse_list_10000(benchmark::State& state) {
  const std::vector<std::wstring> names = folder_names(10000);
  for (auto _ : state) {
    std::vector<std::wstring> sorted = browsable_pictures(names);
    const std::vector<size_t> order = browse_candidates(sorted, sorted[sorted.size() / 2], Tbrowse_key::next);
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(browse_list_10000)->Unit(benchmark::kMillisecond);

void plain_sort_10000(benchmark::State& state) {
  const std::vector<std::wstring> names = folder_names(10000);
  for (auto _ : state) {
    std::vector<std::wstring> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(plain_sort_10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
