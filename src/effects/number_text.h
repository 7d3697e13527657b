// Whole numbers as the user types them in a request (a size, a zone): portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace effects {

// The decimal digits at `at` in `text` (no sign, no space) as a number of at most `most`;
// `at` moves past them. False when there is no digit there or the number is larger.
inline bool read_whole_number(const std::string& text, size_t& at, int64_t most, int64_t& out) {
  const size_t start = at;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > most) return false;
  }
  if (at == start) return false;
  out = value;
  return true;
}

}  // namespace effects
