#include "effects/resize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/effect_support.h"
#include "effects/number_text.h"

namespace effects {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double lobes = 3.0;

double sinc(double x) {
  if (x == 0) return 1.0;
  const double a = pi * x;
  return std::sin(a) / a;
}

double lanczos3(double x) {
  x = std::fabs(x);
  return x < lobes ? sinc(x) * sinc(x / lobes) : 0.0;
}

// Which source pixels make each destination pixel along one axis, and their weights
// (summing to 1): destination pixel x stands over source position c = (x + 0.5) / f, f the
// ratio new / old; source pixel j, centred at j + 0.5, weighs lanczos3((j + 0.5 - c) / s)
// with s = max(1 / f, 1), over the pixels within 3 s of c.
struct Axis {
  std::vector<int> first;      // first source pixel of each destination pixel
  std::vector<int> count;      // how many
  std::vector<float> weights;  // `taps` per destination pixel, the unused ones zero
  int taps = 0;
};

Axis axis(int from, int to) {
  Axis a;
  const double f = double(to) / double(from);
  const double s = std::max(1.0 / f, 1.0);
  const double support = lobes * s;
  a.taps = int(std::ceil(2 * support)) + 1;
  a.first.resize(size_t(to));
  a.count.resize(size_t(to));
  a.weights.assign(size_t(to) * size_t(a.taps), 0.0f);
  std::vector<double> w(size_t(a.taps));
  for (int x = 0; x < to; ++x) {
    const double c = (x + 0.5) / f;
    int start = std::max(int(c - support + 0.5), 0);
    const int stop = std::min(int(c + support + 0.5), from);
    int n = std::min(stop - start, a.taps);
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += w[size_t(k)] = lanczos3((start + k + 0.5 - c) / s);
    if (n <= 0 || sum == 0) {  // a window that holds no weight: the nearest pixel
      start = std::min(std::max(int(c), 0), from - 1);
      n = 1;
      w[0] = sum = 1;
    }
    a.first[size_t(x)] = start;
    a.count[size_t(x)] = n;
    for (int k = 0; k < n; ++k) a.weights[size_t(x) * a.taps + k] = float(w[size_t(k)] / sum);
  }
  return a;
}

inline uint8_t to_byte(float v) {
  return v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(int(v + 0.5f));
}

// One destination row: the source rows it needs summed (down), then each destination pixel
// from its source columns (across). `line` holds one source row's bytes as floats.
void make_row(const Rows& src, const Axis& across, const Axis& down, int y, float* line, uint8_t* out, int out_width) {
  const int n = 3 * src.width;
  const float* wy = &down.weights[size_t(y) * down.taps];
  const int first = down.first[size_t(y)], count = down.count[size_t(y)];
  {
    const uint8_t* s = src.row(first);
    const float w = wy[0];
    for (int i = 0; i < n; ++i) line[i] = w * float(s[i]);
  }
  for (int k = 1; k < count; ++k) {
    const uint8_t* __restrict s = src.row(first + k);
    const float w = wy[k];
    float* __restrict l = line;
    for (int i = 0; i < n; ++i) l[i] += w * float(s[i]);
  }
  // The rows' ringing beyond black and white is cut before the columns are summed, as
  // the reference does between its two passes.
  for (int i = 0; i < n; ++i) line[i] = std::min(std::max(line[i], 0.0f), 255.0f);
  for (int x = 0; x < out_width; ++x) {
    const float* wx = &across.weights[size_t(x) * across.taps];
    const float* p = line + 3 * size_t(across.first[size_t(x)]);
    float b = 0, g = 0, r = 0;
    for (int k = 0, m = across.count[size_t(x)]; k < m; ++k, p += 3) {
      b += wx[k] * p[0];
      g += wx[k] * p[1];
      r += wx[k] * p[2];
    }
    out[3 * x] = to_byte(b);
    out[3 * x + 1] = to_byte(g);
    out[3 * x + 2] = to_byte(r);
  }
}

}  // namespace

void redimensionner_depuis(TBitmap& source, int width, int height, TBitmap& result) {
  if (width < 1 || height < 1) throw EBitmapError("empty picture");
  // Before anything is allocated: the result is held to the picture limits.
  check_picture_size(uint64_t(width), uint64_t(height), pf24bit);
  if (empty(source)) throw EBitmapError("empty picture");
  const Rows src = bind(source);
  const Axis across = axis(src.width, width), down = axis(src.height, height);
  TBitmap made;
  fresh_unfilled_24bit(made, width, height);
  const Rows dst = bind(made);
  const int64_t work = int64_t(height) * (int64_t(down.taps) * 3 * src.width + int64_t(across.taps) * 3 * width);
  for_bands(height, work, [&](int b, int e) {
    std::vector<float> line(size_t(3) * size_t(src.width));
    for (int y = b; y < e; ++y) make_row(src, across, down, y, line.data(), dst.row(y), width);
  });
  result.Swap(made);
}

bool redimensionner(TBitmap& picture, int width, int height) {
  if (width < 1 || height < 1) throw EBitmapError("empty picture");
  if (empty(picture)) return false;
  if (picture.Width() == width && picture.Height() == height) return false;
  TBitmap result;
  redimensionner_depuis(picture, width, height, result);
  picture.Swap(result);
  return true;
}

}  // namespace effects

int percent_of(int side, double percent) {
  const double v = std::nearbyint(double(side) * percent / 100.0);
  return v < 1 ? 1 : v > 2147483647.0 ? 2147483647 : int(v);
}

int proportional_side(int W, int H, int side, bool from_width) {
  const double v = from_width ? std::nearbyint(double(side) * H / W) : std::nearbyint(double(side) * W / H);
  return v < 1 ? 1 : v > 2147483647.0 ? 2147483647 : int(v);
}

namespace {

// A whole positive number, nothing else; 0 when there is none or it is too large.
long long whole_number(const std::string& t) {
  size_t at = 0;
  int64_t v = 0;
  return effects::read_whole_number(t, at, 2147483647, v) && at == t.size() ? v : 0;
}

}  // namespace

bool parse_resize_request(const std::string& text, int W, int H, resize_size& out) {
  if (W < 1 || H < 1 || text.empty()) return false;
  if (text.back() == '%') {
    const std::string number = text.substr(0, text.size() - 1);
    if (number.empty() || number.find_first_not_of("0123456789.,") != std::string::npos) return false;
    std::string dotted = number;
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    char* end = nullptr;
    const double p = std::strtod(dotted.c_str(), &end);
    if (!end || *end || !(p > 0) || !std::isfinite(p) || p > 1e6) return false;
    out = {percent_of(W, p), percent_of(H, p)};
    return true;
  }
  std::string sep = "x";
  size_t at = text.find('x');
  if (at == std::string::npos) at = text.find('X');
  if (at == std::string::npos) {
    sep = "\xC3\x97";  // "×" in UTF-8
    at = text.find(sep);
  }
  if (at == std::string::npos) return false;
  const std::string a = text.substr(0, at), b = text.substr(at + sep.size());
  const long long w = whole_number(a), h = whole_number(b);
  if ((!a.empty() && !w) || (!b.empty() && !h) || (a.empty() && b.empty())) return false;
  if (a.empty()) out = {proportional_side(W, H, int(h), false), int(h)};
  else if (b.empty()) out = {int(w), proportional_side(W, H, int(w), true)};
  else out = {int(w), int(h)};
  return true;
}

uint64_t picture_bytes(int width, int height) {
  if (width < 1 || height < 1) return 0;
  return (uint64_t(width) * 3 + 3) / 4 * 4 * uint64_t(height);
}

std::wstring memory_text(uint64_t bytes) {
  auto one_decimal = [](double v, const wchar_t* unit) {
    const long long tenths = std::llround(v * 10);
    return std::to_wstring(tenths / 10) + L"," + std::to_wstring(tenths % 10) + L" " + unit;
  };
  if (bytes < 1024) return std::to_wstring(bytes) + L" octets";
  if (bytes < 1024 * 1024) return one_decimal(double(bytes) / 1024, L"Ko");
  if (bytes < uint64_t(1024) * 1024 * 1024) return one_decimal(double(bytes) / (1024.0 * 1024), L"Mo");
  return one_decimal(double(bytes) / (1024.0 * 1024 * 1024), L"Go");
}

namespace {

// A field: a whole number of pixels, or a percentage with a comma or a point; 0 when it
// cannot be read.
int read_field(const std::wstring& text, bool percent, int side) {
  if (text.empty() || text.size() > 12) return 0;
  std::string plain;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') plain += char(c);
    else if (percent && (c == L',' || c == L'.')) plain += '.';
    else return 0;
  }
  if (!percent) {
    size_t at = 0;
    int64_t v = 0;
    return effects::read_whole_number(plain, at, 2147483647, v) && v >= 1 ? int(v) : 0;
  }
  char* end = nullptr;
  const double p = std::strtod(plain.c_str(), &end);
  if (!end || *end || !(p > 0) || p > 1e7) return 0;
  return percent_of(side, p);
}

std::wstring times_text(int w, int h) { return std::to_wstring(w) + L" \u00d7 " + std::to_wstring(h) + L" pixels"; }

}  // namespace

resize_form read_resize_form(int W, int H, bool percent, const std::wstring& width_text,
                             const std::wstring& height_text) {
  resize_form form;
  const int w = read_field(width_text, percent, W), h = read_field(height_text, percent, H);
  if (!w || !h) {
    form.summary = L"Taille invalide";
    return form;
  }
  form.size = {w, h};
  try {
    check_picture_size(uint64_t(w), uint64_t(h), pf24bit);
  } catch (const EBitmapError&) {
    form.summary = L"Trop grande : " + times_text(w, h);
    return form;
  }
  form.valid = true;
  form.summary = L"Nouvelle taille : " + times_text(w, h) + L", " + memory_text(picture_bytes(w, h));
  return form;
}

std::wstring proportional_field(int W, int H, bool percent, const std::wstring& changed, bool changed_is_width) {
  const int side = read_field(changed, percent, changed_is_width ? W : H);
  if (!side) return L"";
  if (percent) return changed;
  return std::to_wstring(proportional_side(W, H, side, changed_is_width));
}

std::wstring field_text(int W_or_H, int side, bool percent) {
  if (!percent) return std::to_wstring(side);
  // Percent with at most two decimals, a comma before them, no trailing zeros.
  const long long hundredths = std::llround(double(side) * 10000.0 / W_or_H);
  std::wstring text = std::to_wstring(hundredths / 100);
  const int rest = int(hundredths % 100);
  if (rest) {
    text += L",";
    text += wchar_t(L'0' + rest / 10);
    if (rest % 10) text += wchar_t(L'0' + rest % 10);
  }
  return text;
}
