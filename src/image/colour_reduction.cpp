/*
 * Reduces pictures to at most 256 colours for index-storing formats. distinct_colours scans rows
 * through bitmap_row_to_bgr and numbers each new colour by a Colour_table lookup. reduced_palette
 * builds a histogram of 6-bit-per-channel cells, median-cuts it into boxes at the least-error
 * point, and refines the box means with k-means. Ditherer keeps the diffused error of the next row
 * between map_row calls, so its rows must come top row first, one call per row.
 */
#include "image/colour_reduction.h"

#include <algorithm>

#include "image/picture_file.h"

// Slots are the smallest power of two that is at least 16 and at least 4 × most, e.g. most = 257
// gives 1028, so 2048 slots and 11 bits.
Colour_table::Colour_table(size_t most) {
  // At most a quarter full: a miss ends after a slot or two.
  size_t slots = 16;
  int bits = 4;
  while (slots < 4 * most) slots *= 2, ++bits;
  keys_.assign(slots, empty);
  values_.assign(slots, 0);
  mask_ = slots - 1;
  // The multiplicative hash keeps the top `bits` of the 32-bit product, the bits every colour bit
  // reaches; the mask only bounds the result.
  shift_ = 32 - bits;
}

void Colour_table::add(uint32_t colour, int value) {
  size_t i = slot_of(colour);
  while (keys_[i] != empty) i = (i + 1) & mask_;
  keys_[i] = colour;
  values_[i] = value;
}

namespace {

template <bool with_indices>
bool find_distinct_colours(const TBitmap& picture, size_t limit, std::vector<uint32_t>& colours, uint8_t* indices) {
  colours.clear();
  // Holds every colour up to the limit: the check before add returns once `limit` colours are
  // known.
  Colour_table seen(limit + 1);
  std::vector<uint8_t> row(size_t(picture.Width()) * 3);
  uint32_t last = 0xFFFFFFFFu;  // no colour: the first pixel is always looked up
  int index = 0;
  for (int y = 0; y < picture.Height(); ++y) {
    bitmap_row_to_bgr(picture, y, row.data());
    for (int x = 0; x < picture.Width(); ++x) {
      const uint8_t* p = &row[3 * size_t(x)];
      const uint32_t c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      // A run of one colour costs no lookup, only the comparison with the previous pixel.
      if (c != last) {
        last = c;
        index = seen.find(c);
        if (index < 0) {
          // A further new colour ends the scan: `colours` then holds the first `limit` colours and
          // `indices` is only partly written.
          if (colours.size() == limit) return false;
          index = int(colours.size());
          seen.add(c, index);
          colours.push_back(c);
        }
      }
      // The byte holds the index exactly only because distinct_colours picks this path for limits
      // of 256 at most.
      if (with_indices) *indices++ = uint8_t(index);
    }
  }
  return true;
}

}  // namespace

bool distinct_colours(const TBitmap& picture, size_t limit, std::vector<uint32_t>& colours, uint8_t* indices) {
  return indices && limit <= 256 ? find_distinct_colours<true>(picture, limit, colours, indices)
                                 : find_distinct_colours<false>(picture, limit, colours, nullptr);
}

namespace {

// One cell of the histogram: how many pixels fell in it and the sums of their channels,
// so a cell stands for the exact mean of its pixels, not for its centre.
struct Cell {
  double weight;
  double sum[3];
};

// Sums over a run of cells, enough for the squared error around their mean.
struct Stats {
  double weight = 0, sum[3] = {0, 0, 0}, square[3] = {0, 0, 0};
  void add(const Cell& c) {
    weight += c.weight;
    for (int k = 0; k < 3; ++k) {
      sum[k] += c.sum[k];
      // Stores weight × mean², so the errors count each cell's pixels at its mean and ignore their
      // spread within the cell.
      square[k] += c.sum[k] * c.sum[k] / c.weight;  // the cell's pixels taken at its mean
    }
  }
  // Σ weight·mean² − (Σ sum)²/weight: for two one-pixel cells at 0 and 10, 100 − 10²/2 = 50, i.e.
  // 25 each.
  double error(int k) const { return weight > 0 ? square[k] - sum[k] * sum[k] / weight : 0; }
  double error() const { return error(0) + error(1) + error(2); }
};

struct Box {
  size_t begin, end;  // a run of the cell list
  Stats stats;
};

Stats stats_of(const std::vector<Cell>& cells, size_t begin, size_t end) {
  Stats s;
  for (size_t i = begin; i < end; ++i) s.add(cells[i]);
  return s;
}

// Splits the box along its widest channel, at the point where the two halves' squared
// errors add up to the least. Returns false when the box holds a single cell.
bool split(std::vector<Cell>& cells, Box& box, Box& other) {
  if (box.end - box.begin < 2) return false;
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (box.stats.error(k) > box.stats.error(axis)) axis = k;
  // Cells are ordered by their mean on the chosen channel, so each cut separates lower from higher
  // means.
  std::sort(cells.begin() + long(box.begin), cells.begin() + long(box.end), [axis](const Cell& a, const Cell& b) {
    return a.sum[axis] / a.weight < b.sum[axis] / b.weight;
  });
  Stats left;
  double best = -1;
  size_t at = box.begin + 1;
  // Every cut leaving at least one cell on each side is tried; the right half comes from the box's
  // totals minus the left, so each cut costs constant time.
  for (size_t i = box.begin; i + 1 < box.end; ++i) {
    left.add(cells[i]);
    Stats right;
    right.weight = box.stats.weight - left.weight;
    for (int k = 0; k < 3; ++k) {
      right.sum[k] = box.stats.sum[k] - left.sum[k];
      right.square[k] = box.stats.square[k] - left.square[k];
    }
    const double e = left.error() + right.error();
    if (best < 0 || e < best) {
      best = e;
      at = i + 1;
    }
  }
  // `other` is made first because it reads box.end, which the next line overwrites.
  other = Box{at, box.end, stats_of(cells, at, box.end)};
  box = Box{box.begin, at, stats_of(cells, box.begin, at)};
  return true;
}

inline uint8_t to_byte(double v) { return uint8_t(std::min(255.0, std::max(0.0, v + 0.5))); }

}  // namespace

std::vector<uint32_t> reduced_palette(const TBitmap& picture, size_t size) {
  // 2^18 cells, one per 6-bit red, green, blue triple; sum[0] is red, though the row is
  // blue-green-red.
  std::vector<Cell> grid(size_t(1) << 18, Cell{0, {0, 0, 0}});
  std::vector<uint8_t> row(size_t(picture.Width()) * 3);
  for (int y = 0; y < picture.Height(); ++y) {
    bitmap_row_to_bgr(picture, y, row.data());
    for (int x = 0; x < picture.Width(); ++x) {
      const uint8_t* p = &row[3 * size_t(x)];
      Cell& c = grid[size_t(p[2] >> 2) << 12 | size_t(p[1] >> 2) << 6 | size_t(p[0] >> 2)];
      c.weight += 1;
      c.sum[0] += p[2];
      c.sum[1] += p[1];
      c.sum[2] += p[0];
    }
  }
  std::vector<Cell> cells;
  for (const Cell& c : grid)
    if (c.weight > 0) cells.push_back(c);
  // Frees the histogram (2^18 cells of four doubles) before the splitting starts.
  grid = std::vector<Cell>();
  // An empty picture or a size of 0 gives an empty palette.
  if (cells.empty() || size == 0) return {};

  std::vector<Box> boxes{Box{0, cells.size(), stats_of(cells, 0, cells.size())}};
  while (boxes.size() < size) {
    size_t worst = boxes.size();
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].end - boxes[i].begin > 1 && (worst == boxes.size() || boxes[i].stats.error() > boxes[worst].stats.error()))
        worst = i;
    // Fewer cells than `size` ends the splitting early, with one box per cell.
    if (worst == boxes.size()) break;  // every box is one cell
    Box other{};
    // The chosen box has at least two cells, so split always succeeds here.
    split(cells, boxes[worst], other);
    boxes.push_back(other);
  }

  std::vector<double> centre(boxes.size() * 3);
  for (size_t i = 0; i < boxes.size(); ++i)
    for (int k = 0; k < 3; ++k) centre[3 * i + size_t(k)] = boxes[i].stats.sum[k] / boxes[i].stats.weight;
  // k-means rounds: each cell goes to its nearest centre, each centre to its cells' mean.
  std::vector<double> total(centre.size()), weight(boxes.size());
  for (int round = 0; round < 3; ++round) {
    std::fill(total.begin(), total.end(), 0.0);
    std::fill(weight.begin(), weight.end(), 0.0);
    for (const Cell& c : cells) {
      const double r = c.sum[0] / c.weight, g = c.sum[1] / c.weight, b = c.sum[2] / c.weight;
      size_t best = 0;
      double best_d = -1;
      for (size_t i = 0; i < boxes.size(); ++i) {
        const double dr = r - centre[3 * i], dg = g - centre[3 * i + 1], db = b - centre[3 * i + 2];
        const double d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
          best_d = d;
          best = i;
        }
      }
      weight[best] += c.weight;
      for (int k = 0; k < 3; ++k) total[3 * best + size_t(k)] += c.sum[k];
    }
    // A centre that drew no cells keeps its place from the round before.
    for (size_t i = 0; i < boxes.size(); ++i)
      if (weight[i] > 0)
        for (int k = 0; k < 3; ++k) centre[3 * i + size_t(k)] = total[3 * i + size_t(k)] / weight[i];
  }

  std::vector<uint32_t> palette;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const uint32_t c = uint32_t(to_byte(centre[3 * i])) << 16 | uint32_t(to_byte(centre[3 * i + 1])) << 8 |
                       to_byte(centre[3 * i + 2]);
    // Centres that round to the same colour are kept once, so the palette can be shorter than the
    // box count.
    if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
  }
  return palette;
}

// ---------------------------------------------------------------- error diffusion

Ditherer::Ditherer(const std::vector<uint32_t>& palette, int width, bool remember)
    : error_(size_t(width + 2) * 3), next_(size_t(width + 2) * 3), width_(width) {
  // 2^24 entries of two bytes, one per 24-bit colour.
  if (remember) known_.assign(size_t(1) << 24, 0);
  // Only the first 256 entries are used, so each position fits Entry::index.
  for (size_t i = 0; i < palette.size() && i < 256; ++i)
    by_green_.push_back(Entry{int(palette[i] >> 8 & 255), int(palette[i] >> 16), int(palette[i] & 255), uint8_t(i)});
  std::sort(by_green_.begin(), by_green_.end(), [](const Entry& a, const Entry& b) { return a.g < b.g; });
}

// The exact nearest entry (squared distance): the search walks out from the entries of
// the nearest green and stops on each side once green alone is farther than the best.
size_t Ditherer::nearest(int r, int g, int b) const {
  const size_t n = by_green_.size();
  size_t start = size_t(std::lower_bound(by_green_.begin(), by_green_.end(), g,
                                         [](const Entry& e, int v) { return e.g < v; }) -
                        by_green_.begin());
  int best_d = 1 << 30;
  size_t best = 0;
  auto try_entry = [&](size_t i) {
    const Entry& e = by_green_[i];
    const int dr = r - e.r, dg = g - e.g, db = b - e.b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  };
  for (size_t i = start; i < n; ++i) {
    const int dg = by_green_[i].g - g;
    // The entries are sorted by green, so once green alone is at least the best distance, every
    // later entry is too.
    if (dg * dg >= best_d) break;
    try_entry(i);
  }
  // Walks from start − 1 down to 0; the decrement in the test avoids wrapping below zero.
  for (size_t i = start; i-- > 0;) {
    const int dg = g - by_green_[i].g;
    if (dg * dg >= best_d) break;
    try_entry(i);
  }
  return best;
}

// Error is kept ×16; this divides by 16 rounding half away from zero: 24 → 2, −24 → −2, 7 → 0.
static inline int spread(int e16) { return (e16 >= 0 ? e16 + 8 : e16 - 8) / 16; }
static inline int clamp_byte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

void Ditherer::map_row(const uint8_t* bgr, uint8_t* indices) {
  // With an empty palette the row's indices are left unwritten.
  if (by_green_.empty()) return;
  std::fill(next_.begin(), next_.end(), 0);
  const int step = leftwards_ ? -1 : 1;
  for (int i = 0; i < width_; ++i) {
    const int x = leftwards_ ? width_ - 1 - i : i;
    int* here = &error_[3 * size_t(x + 1)];
    // The clamped colour is the one mapped, and its difference from the chosen entry is what is
    // passed on.
    const int r = clamp_byte(bgr[3 * x + 2] + spread(here[0]));
    const int g = clamp_byte(bgr[3 * x + 1] + spread(here[1]));
    const int b = clamp_byte(bgr[3 * x] + spread(here[2]));
    size_t at;
    if (known_.empty()) {
      at = nearest(r, g, b);
    } else {
      uint16_t& k = known_[size_t(r) << 16 | size_t(g) << 8 | size_t(b)];
      // Positions are stored plus one so that 0 can mean not yet looked up.
      if (!k) k = uint16_t(nearest(r, g, b) + 1);
      at = size_t(k) - 1;
    }
    const Entry* e = &by_green_[at];
    indices[x] = e->index;
    // Weights 7, 3, 5 and 1 sum to 16, so the spread error stays scaled by 16 as spread expects.
    const int err[3] = {r - e->r, g - e->g, b - e->b};
    // Ahead and behind follow the scan direction; the one-pixel margin on each side keeps x ± 1
    // inside the rows.
    int* ahead = &error_[3 * size_t(x + 1 + step)];
    int* below_behind = &next_[3 * size_t(x + 1 - step)];
    int* below = &next_[3 * size_t(x + 1)];
    int* below_ahead = &next_[3 * size_t(x + 1 + step)];
    for (int c = 0; c < 3; ++c) {
      ahead[c] += err[c] * 7;
      below_behind[c] += err[c] * 3;
      below[c] += err[c] * 5;
      below_ahead[c] += err[c];
    }
  }
  // The errors gathered for the row below become the next call's current row, scanned the other
  // way.
  error_.swap(next_);
  leftwards_ = !leftwards_;
}
