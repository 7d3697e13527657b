#include "image/colour_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

#include <lcms2.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/workers.h"
#include "image/bgr_rows.h"

namespace {

// Closes what it holds.
struct Profile {
  cmsHPROFILE h = nullptr;
  explicit Profile(cmsHPROFILE p = nullptr) : h(p) {}
  ~Profile() {
    if (h) cmsCloseProfile(h);
  }
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
  Profile(Profile&& o) noexcept : h(o.h) { o.h = nullptr; }
  Profile& operator=(Profile&& o) noexcept {
    std::swap(h, o.h);
    return *this;
  }
  explicit operator bool() const { return h != nullptr; }
};

struct Transform {
  cmsHTRANSFORM h = nullptr;
  explicit Transform(cmsHTRANSFORM t) : h(t) {}
  ~Transform() {
    if (h) cmsDeleteTransform(h);
  }
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  explicit operator bool() const { return h != nullptr; }
};

// lcms2 tells its complaints about a damaged profile to a handler; ours keeps quiet, the
// caller sees the refusal in the result.
void quiet(cmsContext, cmsUInt32Number, const char*) {}
void silence_lcms() {
  static std::once_flag once;
  std::call_once(once, [] { cmsSetLogErrorHandler(quiet); });
}

constexpr cmsUInt32Number conversion_flags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// An RGB profile from chromaticities (x, y of white, red, green, blue) and one curve.
Profile rgb_profile(const double xy[8], cmsToneCurve* curve) {
  if (!curve) return Profile();
  const cmsCIExyY white{xy[0], xy[1], 1.0};
  const cmsCIExyYTRIPLE primaries{{xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}, {xy[6], xy[7], 1.0}};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  Profile p(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(curve);
  return p;
}

constexpr double srgb_xy[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};

// sRGB's curve: a straight start, then a power of 2.4.
cmsToneCurve* srgb_curve() {
  const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, params);
}

// Adobe RGB (1998): its primaries, D65 and a pure power of 563/256.
Profile adobe_rgb_profile() {
  static constexpr double xy[8] = {0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
  return rgb_profile(xy, cmsBuildGamma(nullptr, 563.0 / 256.0));
}

// What PNG's cHRM and gAMA describe. A gAMA of 1/2.2 with sRGB's primaries (or none) is
// how many writers say sRGB without the sRGB chunk: taken as sRGB, not as a pure power.
Profile png_chunks_profile(const picture_metadata& m, bool& means_srgb) {
  means_srgb = false;
  double xy[8];
  std::copy(srgb_xy, srgb_xy + 8, xy);
  bool srgb_primaries = true;
  if (m.png_has_chrm) {
    for (int i = 0; i < 8; ++i) {
      xy[i] = m.png_chrm[i] / 100000.0;
      if (std::fabs(xy[i] - srgb_xy[i]) > 0.01) srgb_primaries = false;
    }
    // Chromaticities that make no triangle, or a white off the diagram, describe nothing.
    for (int i = 0; i < 8; i += 2)
      if (!(xy[i] >= 0 && xy[i] <= 1 && xy[i + 1] > 0 && xy[i + 1] <= 1 && xy[i] + xy[i + 1] <= 1)) return Profile();
    const double area = (xy[4] - xy[2]) * (xy[7] - xy[3]) - (xy[6] - xy[2]) * (xy[5] - xy[3]);
    if (std::fabs(area) < 1e-4) return Profile();
  }
  if (m.png_gamma != 0 && m.png_gamma >= 44955 && m.png_gamma <= 45955 && srgb_primaries) {
    means_srgb = true;
    return Profile();
  }
  if (m.png_gamma == 0 && srgb_primaries) {
    means_srgb = true;
    return Profile();
  }
  cmsToneCurve* curve = nullptr;
  if (m.png_gamma != 0) {
    const double g = 100000.0 / m.png_gamma;  // gAMA stores the encoding's exponent
    if (!(g >= 0.1 && g <= 10)) return Profile();
    curve = cmsBuildGamma(nullptr, g);
  } else {
    curve = srgb_curve();
  }
  return rgb_profile(xy, curve);
}

Profile srgb() { return Profile(cmsCreate_sRGBProfile()); }

bool usable_source(cmsHPROFILE p, bool& grey) {
  const cmsColorSpaceSignature space = cmsGetColorSpace(p);
  grey = space == cmsSigGrayData;
  if (space != cmsSigRgbData && !grey) return false;
  const cmsProfileClassSignature c = cmsGetDeviceClass(p);
  return c == cmsSigInputClass || c == cmsSigDisplayClass || c == cmsSigOutputClass || c == cmsSigColorSpaceClass;
}

// The profile that says what the picture's values are; none (and `grey` false) when they
// are sRGB or nothing usable says otherwise.
Profile source_profile(const picture_metadata& m, bool& grey) {
  grey = false;
  if (!m.icc.empty()) {
    Profile p(cmsOpenProfileFromMem(m.icc.data(), cmsUInt32Number(m.icc.size())));
    if (p) {
      if (usable_source(p.h, grey)) return p;
      // A CMYK (or other) profile describes values opening already converted.
      return Profile();
    }
  }
  if (!m.png_srgb && (m.png_gamma != 0 || m.png_has_chrm)) {
    bool means_srgb = false;
    Profile p = png_chunks_profile(m, means_srgb);
    if (p || means_srgb) return p;
  }
  if (m.png_srgb) return Profile();
  if (exif_marks_adobe_rgb(m.exif)) return adobe_rgb_profile();
  return Profile();
}

// Whether a transform from RGB (or grey) into sRGB leaves every value where it was,
// within `tolerance` of a level, sampled on a coarse grid. sRGB profiles of other makers
// differ from lcms2's by half a level here and there (ghostscript's at pure green).
bool maps_to_itself(cmsHTRANSFORM t, bool grey) {
  constexpr double tolerance = 0.75 * 257;
  std::vector<uint16_t> in, out;
  const int values[] = {0, 16, 32, 64, 96, 128, 160, 192, 224, 240, 255};
  for (int r : values) {
    if (grey) {
      in.push_back(uint16_t(r * 257));
      continue;
    }
    for (int g : values)
      for (int b : values) {
        in.push_back(uint16_t(r * 257));
        in.push_back(uint16_t(g * 257));
        in.push_back(uint16_t(b * 257));
      }
  }
  const size_t n = grey ? in.size() : in.size() / 3;
  out.resize(n * 3);
  cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(n));
  for (size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const double want = grey ? in[i] : in[3 * i + size_t(c)];
      if (std::fabs(double(out[3 * i + size_t(c)]) - want) > tolerance) return false;
    }
  return true;
}

// Base-node offset and fraction (0..step) of each 8-bit value along one axis: the last
// cell takes 255 with a whole step, so that the next node is always inside the grid.
struct Axis {
  uint32_t offset[256];
  uint8_t fraction[256];
};
constexpr Axis make_axis(uint32_t stride) {
  Axis a{};
  for (int v = 0; v < 256; ++v) {
    const int i = std::min(v / colour_conversion::step, colour_conversion::nodes - 2);
    a.offset[v] = uint32_t(i) * stride * 3;
    a.fraction[v] = uint8_t(v - i * colour_conversion::step);
  }
  return a;
}
constexpr uint32_t N = colour_conversion::nodes;
constexpr Axis axis_r = make_axis(N * N), axis_g = make_axis(N), axis_b = make_axis(1);

// The two corners after the base one on the way to the far corner, by which fraction is
// the largest, the middle one and the smallest (index: r>=g, g>=b, r>=b as bits 2, 1, 0).
struct Path {
  uint32_t first, second;
};
constexpr uint32_t dr = N * N * 3, dg = N * 3, db = 3;
constexpr Path paths[8] = {
    /* r<g, g<b, r<b: b g r */ {db, db + dg},
    /* r<g, g<b, r>=b: impossible */ {db, db + dg},
    /* r<g, g>=b, r<b: g b r */ {dg, dg + db},
    /* r<g, g>=b, r>=b: g r b */ {dg, dg + dr},
    /* r>=g, g<b, r<b: b r g */ {db, db + dr},
    /* r>=g, g<b, r>=b: r b g */ {dr, dr + db},
    /* r>=g, g>=b, r<b: impossible */ {dr, dr + dg},
    /* r>=g, g>=b, r>=b: r g b */ {dr, dr + dg},
};

}  // namespace

// `floating`: the transform takes and gives floats (0..1, unbounded), which lcms2 computes
// without its own shortcuts; its 16-bit shortcut interpolates a grid of its own, whose
// error near the edges of the gamut would add to ours.
colour_conversion sample_conversion(void* transform, bool grey_source, bool floating) {
  auto t = static_cast<cmsHTRANSFORM>(transform);
  constexpr int n = colour_conversion::nodes, step = colour_conversion::step;
  auto grid = std::make_shared<std::vector<int32_t>>(size_t(n) * n * n * 3);
  int32_t* g = grid->data();
  if (grey_source) {
    // Each channel goes through the grey curve on its own: grey stays grey, and a picture
    // an effect has coloured since is still shown as near as can be.
    uint16_t in[n], out[3 * n];
    for (int i = 0; i < n; ++i) in[i] = uint16_t(i * step * 257);
    cmsDoTransform(t, in, out, n);
    for (int r = 0; r < n; ++r)
      for (int gg = 0; gg < n; ++gg)
        for (int b = 0; b < n; ++b) {
          int32_t* node = g + 3 * ((size_t(r) * n + gg) * n + b);
          node[0] = out[3 * b + 2];
          node[1] = out[3 * gg + 1];
          node[2] = out[3 * r + 0];
        }
  } else {
    const size_t count = size_t(n) * n * n;
    std::vector<float> in(count * 3), out(count * 3);
    size_t k = 0;
    for (int r = 0; r < n; ++r)
      for (int gg = 0; gg < n; ++gg)
        for (int b = 0; b < n; ++b) {
          in[k++] = float(r * step) / 255;
          in[k++] = float(gg * step) / 255;
          in[k++] = float(b * step) / 255;
        }
    cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(count));
    // Read as red-green-blue, kept as blue-green-red: the order of the picture's bytes.
    // Kept unclipped (within bounds that keep the sums in range): a value is clipped once
    // interpolated, so a cell across the gamut's edge is not bent by its clipped corners.
    for (size_t i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) {
        const float v = out[3 * i + size_t(c)];
        g[3 * i + size_t(2 - c)] = int32_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, -16.0f, 16.0f) * 65535));
      }
  }
  colour_conversion c;
  c.grid_ = std::move(grid);
  return c;
}

// ---------------------------------------------------------------- curves and matrix
//
// A value goes through its channel's curve to linear light, the 3 x 3 matrix takes the
// three to the target's linear light (source colorants to the connection space, then the
// target's colorants inverted), each is clipped to 0..1 and its 1/65535th looked up in the
// target's inverted curve. Blue-green-red order throughout, as the picture's bytes.
struct colour_conversion::shaper {
  float linear[3][256];
  float matrix[3][3];             // target channel <- source channels
  std::vector<uint8_t> encode[3];  // 65536 entries each
  // What each source value adds to the three target channels (the fourth is padding):
  // linear[c][v] times the matrix's column c, so a pixel costs three loads and two sums.
  alignas(16) float adds[3][256][4];
  void make_adds() {
    for (int c = 0; c < 3; ++c)
      for (int v = 0; v < 256; ++v) {
        for (int t = 0; t < 3; ++t) adds[c][v][t] = matrix[t][c] * linear[c][v];
        adds[c][v][3] = 0;
      }
  }
};

colour_conversion shaper_conversion(std::shared_ptr<const colour_conversion::shaper> s) {
  colour_conversion c;
  c.shaper_ = std::move(s);
  return c;
}

namespace {

// The colorants (columns: red, green, blue) and curves of a curve-and-matrix RGB profile,
// when lcms2 would use them for this direction (not a table it prefers) and its black is
// zero (so that black-point compensation has nothing to do).
bool matrix_shaper(cmsHPROFILE p, cmsUInt32Number direction, double colorants[3][3], cmsToneCurve* curves[3]) {
  if (cmsGetColorSpace(p) != cmsSigRgbData || !cmsIsMatrixShaper(p) ||
      cmsIsCLUT(p, INTENT_RELATIVE_COLORIMETRIC, direction))
    return false;
  const cmsTagSignature xyz_tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  const cmsTagSignature curve_tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int c = 0; c < 3; ++c) {
    auto* xyz = static_cast<cmsCIEXYZ*>(cmsReadTag(p, xyz_tags[c]));
    curves[c] = static_cast<cmsToneCurve*>(cmsReadTag(p, curve_tags[c]));
    if (!xyz || !curves[c]) return false;
    if (std::fabs(cmsEvalToneCurveFloat(curves[c], 0.0f)) > 1e-6f) return false;
    colorants[0][c] = xyz->X;
    colorants[1][c] = xyz->Y;
    colorants[2][c] = xyz->Z;
  }
  return true;
}

bool invert(const double m[3][3], double out[3][3]) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
      out[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
    }
  return true;
}

// The target's side of a curve-and-matrix conversion: the inverse of its colorants (rows
// blue-green-red, columns as the connection space's X, Y, Z) and its inverted curves.
bool output_side(cmsHPROFILE to, double inverse_rows[3][3], std::vector<uint8_t> encode[3]) {
  double dst[3][3], dst_inverse[3][3];
  cmsToneCurve* out_curves[3];
  if (!matrix_shaper(to, LCMS_USED_AS_OUTPUT, dst, out_curves) || !invert(dst, dst_inverse)) return false;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 3; ++k) inverse_rows[2 - c][k] = dst_inverse[c][k];
    // Level j is the nearest for the linear values from the curve's value at j - 1/2 up
    // to its value at j + 1/2: 255 evaluations of the curve mark where each level starts.
    if (!cmsIsToneCurveMonotonic(out_curves[c]) || !(cmsEvalToneCurveFloat(out_curves[c], 1.0f) > 0)) return false;
    std::vector<uint8_t>& e = encode[2 - c];
    e.assign(65536, 0);
    size_t k = 0;
    for (int j = 0; j < 255; ++j) {
      const float edge = cmsEvalToneCurveFloat(out_curves[c], (float(j) + 0.5f) / 255);
      if (!std::isfinite(edge)) return false;
      const double end = std::clamp(double(edge) * 65535, 0.0, 65536.0);
      for (; k < 65536 && double(k) < end; ++k) e[k] = uint8_t(j);
    }
    for (; k < 65536; ++k) e[k] = 255;
  }
  return true;
}

std::shared_ptr<const colour_conversion::shaper> make_shaper(cmsHPROFILE from, cmsHPROFILE to) {
  double src[3][3], inverse_rows[3][3];
  cmsToneCurve* in_curves[3];
  auto s = std::make_shared<colour_conversion::shaper>();
  if (!matrix_shaper(from, LCMS_USED_AS_INPUT, src, in_curves) || !output_side(to, inverse_rows, s->encode))
    return nullptr;
  // Columns turned from red-green-blue to blue-green-red.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += inverse_rows[i][k] * src[k][j];
      if (!std::isfinite(v)) return nullptr;
      s->matrix[i][2 - j] = float(v);
    }
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      const float l = cmsEvalToneCurveFloat(in_curves[c], float(v) / 255);
      if (!std::isfinite(l)) return nullptr;
      s->linear[2 - c][v] = l;
    }
  s->make_adds();
  return s;
}

inline uint8_t encoded(const std::vector<uint8_t>& table, float linear) {
  return table[size_t(std::clamp(linear, 0.0f, 1.0f) * 65535.0f + 0.5f)];
}

// `bytes`: 3 for blue-green-red rows, 4 for the view's pixels (the fourth byte untouched).
template <int bytes>
inline void shape_row(const colour_conversion::shaper& s, const uint8_t* from, uint8_t* to, int width) {
#ifdef __SSE2__
  const uint8_t *e0 = s.encode[0].data(), *e1 = s.encode[1].data(), *e2 = s.encode[2].data();
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(65535.0f),
               half = _mm_set1_ps(0.5f);
  for (int x = 0; x < width; ++x, from += bytes, to += bytes) {
    __m128 v = _mm_add_ps(_mm_add_ps(_mm_load_ps(s.adds[0][from[0]]), _mm_load_ps(s.adds[1][from[1]])),
                          _mm_load_ps(s.adds[2][from[2]]));
    v = _mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), scale), half);
    const __m128i i = _mm_cvttps_epi32(v);  // 0..65535: each in the low half of its lane
    to[0] = e0[_mm_extract_epi16(i, 0)];
    to[1] = e1[_mm_extract_epi16(i, 2)];
    to[2] = e2[_mm_extract_epi16(i, 4)];
  }
#else
  for (int x = 0; x < width; ++x, from += bytes, to += bytes) {
    const float* a = s.adds[0][from[0]];
    const float* b = s.adds[1][from[1]];
    const float* c = s.adds[2][from[2]];
    to[0] = encoded(s.encode[0], a[0] + b[0] + c[0]);
    to[1] = encoded(s.encode[1], a[1] + b[1] + c[1]);
    to[2] = encoded(s.encode[2], a[2] + b[2] + c[2]);
  }
#endif
}

}  // namespace

struct colour_conversion::xyz_grid {
  std::vector<float> nodes;  // nodes^3 × (X, Y, Z), red the slowest axis
  float matrix[3][3];        // blue-green-red <- X, Y, Z
  std::vector<uint8_t> encode[3];
};

colour_conversion xyz_grid_conversion(std::shared_ptr<const colour_conversion::xyz_grid> g) {
  colour_conversion c;
  c.xyz_grid_ = std::move(g);
  return c;
}

namespace {

// `to_xyz` takes red-green-blue floats to XYZ floats (unbounded, lcms2's own path).
std::shared_ptr<const colour_conversion::xyz_grid> make_xyz_grid(cmsHTRANSFORM to_xyz, cmsHPROFILE target) {
  auto g = std::make_shared<colour_conversion::xyz_grid>();
  double rows[3][3];
  if (!output_side(target, rows, g->encode)) return nullptr;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) g->matrix[i][k] = float(rows[i][k]);
  constexpr int n = colour_conversion::nodes, step = colour_conversion::step;
  const size_t count = size_t(n) * n * n;
  std::vector<float> in(count * 3);
  size_t k = 0;
  for (int r = 0; r < n; ++r)
    for (int gg = 0; gg < n; ++gg)
      for (int b = 0; b < n; ++b) {
        in[k++] = float(r * step) / 255;
        in[k++] = float(gg * step) / 255;
        in[k++] = float(b * step) / 255;
      }
  g->nodes.resize(count * 3);
  cmsDoTransform(to_xyz, in.data(), g->nodes.data(), cmsUInt32Number(count));
  for (float& v : g->nodes)
    if (!std::isfinite(v)) v = 0;
  return g;
}

// The cell's corners and weights of one pixel (see paths): c0 is the base corner's index.
struct Corners {
  uint32_t c0, c1, c2, c3;
  int w0, w1, w2, w3;
};
inline Corners corners(unsigned b, unsigned g, unsigned r) {
  const uint32_t c0 = axis_r.offset[r] + axis_g.offset[g] + axis_b.offset[b];
  const int fr = axis_r.fraction[r], fg = axis_g.fraction[g], fb = axis_b.fraction[b];
  const Path p = paths[(fr >= fg) << 2 | (fg >= fb) << 1 | (fr >= fb)];
  const int hi = std::max(fr, std::max(fg, fb)), lo = std::min(fr, std::min(fg, fb));
  const int mid = fr + fg + fb - hi - lo;
  return {c0, c0 + p.first, c0 + p.second, c0 + dr + dg + db, colour_conversion::step - hi, hi - mid, mid - lo, lo};
}

}  // namespace

void colour_conversion::convert_row(const uint8_t* from, uint8_t* to, int width) const {
  convert_span<3>(from, to, width);
}

void colour_conversion::convert_pixels32(uint32_t* pixels, int width, int height) const {
  if (empty() || width <= 0 || height <= 0) return;
  base::for_bands(height, int64_t(width) * height * 4 * 4, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      auto* row = reinterpret_cast<uint8_t*>(pixels + size_t(y) * size_t(width));
      convert_span<4>(row, row, width);
    }
  });
}

template <int bytes>
void colour_conversion::convert_span(const uint8_t* from, uint8_t* to, int width) const {
  if (shaper_) {
    shape_row<bytes>(*shaper_, from, to, width);
    return;
  }
  if (xyz_grid_) {
    const xyz_grid& g = *xyz_grid_;
    const float* nodes = g.nodes.data();
    for (int x = 0; x < width; ++x, from += bytes, to += bytes) {
      const Corners c = corners(from[0], from[1], from[2]);
      float xyz[3];
      for (int ch = 0; ch < 3; ++ch)
        xyz[ch] = (nodes[c.c0 + ch] * c.w0 + nodes[c.c1 + ch] * c.w1 + nodes[c.c2 + ch] * c.w2 + nodes[c.c3 + ch] * c.w3) /
                  colour_conversion::step;
      for (int ch = 0; ch < 3; ++ch)
        to[ch] = encoded(g.encode[ch], g.matrix[ch][0] * xyz[0] + g.matrix[ch][1] * xyz[1] + g.matrix[ch][2] * xyz[2]);
    }
    return;
  }
  if (!grid_) {
    if (from != to) std::memmove(to, from, size_t(width) * bytes);
    return;
  }
  const int32_t* grid = grid_->data();
  for (int x = 0; x < width; ++x, from += bytes, to += bytes) {
    const unsigned b = from[0], g = from[1], r = from[2];
    const int32_t* c0 = grid + axis_r.offset[r] + axis_g.offset[g] + axis_b.offset[b];
    const int fr = axis_r.fraction[r], fg = axis_g.fraction[g], fb = axis_b.fraction[b];
    const Path p = paths[(fr >= fg) << 2 | (fg >= fb) << 1 | (fr >= fb)];
    const int hi = std::max(fr, std::max(fg, fb)), lo = std::min(fr, std::min(fg, fb));
    const int mid = fr + fg + fb - hi - lo;
    const int32_t* c1 = c0 + p.first;
    const int32_t* c2 = c0 + p.second;
    const int32_t* c3 = c0 + (dr + dg + db);
    const int w0 = step - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;
    for (int ch = 0; ch < 3; ++ch) {
      const int v = c0[ch] * w0 + c1[ch] * w1 + c2[ch] * w2 + c3[ch] * w3;  // within ±5 × 16 × 65535
      to[ch] = uint8_t((std::clamp(v, 0, step * 65535) + step * 257 / 2) / (step * 257));
    }
  }
}

void colour_conversion::convert(const TBitmap& from, TBitmap& to) const {
  const int w = from.Width(), h = from.Height();
  if (from.PixelFormat() != pf24bit) {
    to.Assign(from);
    convert_in_place(to);
    return;
  }
  if (w <= 0 || h <= 0) {
    pixels::fresh_unfilled_24bit(to, w, h);
    return;
  }
  if (to.Width() != w || to.Height() != h || to.PixelFormat() != pf24bit) {
    to.ReshapeUnfilled(w, h, pf24bit);
    const size_t used = size_t(w) * 3, row = size_t(to.RowBytes());
    if (row > used)
      for (int y = 0; y < h; ++y) std::memset(to.ScanLine(y) + used, 0, row - used);
  }
  const uint8_t* src = from.ScanLine(0);
  uint8_t* dst = to.ScanLine(0);
  const ptrdiff_t src_stride = h > 1 ? from.ScanLine(1) - src : 0;
  const ptrdiff_t dst_stride = h > 1 ? to.ScanLine(1) - dst : 0;
  base::for_bands(h, int64_t(w) * h * 3 * 4, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) convert_row(src + ptrdiff_t(y) * src_stride, dst + ptrdiff_t(y) * dst_stride, w);
  });
}

void colour_conversion::convert_in_place(TBitmap& picture) const {
  if (picture.Width() <= 0 || picture.Height() <= 0) return;
  const pixels::Rows rows = pixels::bind(picture);
  if (empty()) return;
  base::for_bands(rows.height, int64_t(rows.width) * rows.height * 3 * 4, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) convert_row(rows.row(y), rows.row(y), rows.width);
  });
}

colour_conversion make_colour_conversion(const picture_metadata& source, const std::vector<uint8_t>& target) {
  silence_lcms();
  bool grey = false;
  Profile from = source_profile(source, grey);
  if (!from) return {};
  Profile srgb_profile_here = srgb();
  {
    Transform to_srgb(cmsCreateTransform(from.h, grey ? TYPE_GRAY_16 : TYPE_RGB_16, srgb_profile_here.h, TYPE_RGB_16,
                                         INTENT_RELATIVE_COLORIMETRIC, conversion_flags));
    if (!to_srgb || maps_to_itself(to_srgb.h, grey)) return {};
  }
  Profile to;
  if (!target.empty()) {
    to = Profile(cmsOpenProfileFromMem(target.data(), cmsUInt32Number(target.size())));
    if (to && cmsGetColorSpace(to.h) != cmsSigRgbData) to = Profile();
  }
  if (!to) to = srgb();
  for (cmsHPROFILE target_profile : {to.h, srgb_profile_here.h}) {
    if (!grey) {
      if (auto s = make_shaper(from.h, target_profile)) return shaper_conversion(std::move(s));
      Profile xyz(cmsCreateXYZProfile());
      Transform to_xyz(cmsCreateTransform(from.h, TYPE_RGB_FLT, xyz.h, TYPE_XYZ_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                          conversion_flags | cmsFLAGS_NOOPTIMIZE));
      if (to_xyz)
        if (auto g = make_xyz_grid(to_xyz.h, target_profile)) return xyz_grid_conversion(std::move(g));
    }
    Transform t(cmsCreateTransform(from.h, grey ? TYPE_GRAY_16 : TYPE_RGB_FLT, target_profile,
                                   grey ? TYPE_RGB_16 : TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                   conversion_flags | (grey ? 0 : cmsFLAGS_NOOPTIMIZE)));
    if (t) return sample_conversion(t.h, grey, !grey);
    // A monitor profile that cannot take the picture: sRGB instead.
  }
  return {};
}

void convert_to_srgb(TBitmap& picture, picture_metadata& metadata) {
  make_colour_conversion(metadata).convert_in_place(picture);
  metadata.icc = srgb_profile();
  metadata.png_srgb = false;
  metadata.png_gamma = 0;
  metadata.png_has_chrm = false;
  std::fill(metadata.png_chrm, metadata.png_chrm + 8, 0u);
}

bool is_srgb_profile(const std::vector<uint8_t>& icc) {
  if (icc.empty()) return false;
  silence_lcms();
  Profile p(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  bool grey = false;
  if (!p || !usable_source(p.h, grey) || grey) return false;
  Profile s = srgb();
  Transform t(cmsCreateTransform(p.h, TYPE_RGB_16, s.h, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, conversion_flags));
  return t && maps_to_itself(t.h, false);
}

const std::vector<uint8_t>& srgb_profile() {
  static const std::vector<uint8_t> bytes = [] {
    silence_lcms();
    Profile s = srgb();
    cmsUInt32Number size = 0;
    std::vector<uint8_t> out;
    if (s && cmsSaveProfileToMem(s.h, nullptr, &size) && size > 0) {
      out.resize(size);
      if (!cmsSaveProfileToMem(s.h, out.data(), &size)) out.clear();
    }
    // lcms2 stamps a new profile with the time it was made: a fixed date instead, so that
    // every file carries the same bytes (the header's date, six big-endian 16-bit numbers
    // from byte 24: 2000-01-01 00:00:00).
    static const uint8_t date[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    if (out.size() >= 128) std::copy(date, date + 12, out.begin() + 24);
    return out;
  }();
  return bytes;
}

std::vector<uint8_t> jpeg_icc_profile(const uint8_t* data, size_t size) {
  static const char signature[] = "ICC_PROFILE";  // and its terminating zero: 12 bytes
  std::vector<std::pair<const uint8_t*, size_t>> pieces;
  int count = 0;
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return {};
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return {};
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the picture data: the profile comes before it
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    if (length < 2 || at + 2 + length > size) return {};
    const uint8_t* payload = data + at + 4;
    const size_t payload_size = length - 2;
    if (marker == 0xE2 && payload_size >= 14 && std::memcmp(payload, signature, 12) == 0) {
      const int number = payload[12], total = payload[13];
      if (total == 0 || number == 0 || number > total || (count != 0 && total != count)) return {};
      if (count == 0) {
        count = total;
        pieces.assign(size_t(total), {nullptr, 0});
      }
      if (pieces[size_t(number - 1)].first) return {};
      pieces[size_t(number - 1)] = {payload + 14, payload_size - 14};
    }
    at += 2 + length;
  }
  std::vector<uint8_t> profile;
  for (const auto& p : pieces) {
    if (!p.first) return {};
    profile.insert(profile.end(), p.first, p.first + p.second);
  }
  return profile;
}

// lcms2 takes the CMYK values to the connection space (XYZ, where nothing is clipped yet),
// through a finer grid of its own than by default; our code takes XYZ to sRGB as for a
// curve-and-matrix profile. Straight to sRGB, lcms2's grid would interpolate colours
// already clipped to sRGB's gamut, a score of levels off beside its edges.
struct cmyk_conversion::parts {
  cmsHTRANSFORM to_xyz = nullptr;
  float matrix[3][3];  // blue-green-red <- X, Y, Z
  std::vector<uint8_t> encode[3];
  mutable std::vector<uint16_t> xyz;  // one row
};

cmyk_conversion::cmyk_conversion(const std::vector<uint8_t>& icc, bool inverted) {
  if (icc.empty()) return;
  silence_lcms();
  Profile p(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
  if (!p || cmsGetColorSpace(p.h) != cmsSigCmykData) return;
  Profile s = srgb(), xyz(cmsCreateXYZProfile());
  auto made = std::make_unique<parts>();
  double rows[3][3];
  if (!xyz || !output_side(s.h, rows, made->encode)) return;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) made->matrix[i][k] = float(rows[i][k]);
  // Adobe's files store every channel inverted; lcms2 reads them so when told.
  made->to_xyz = cmsCreateTransform(p.h, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, xyz.h, TYPE_XYZ_16,
                                    INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_HIGHRESPRECALC);
  if (made->to_xyz) parts_ = std::move(made);
}

cmyk_conversion::~cmyk_conversion() {
  if (parts_) cmsDeleteTransform(parts_->to_xyz);
}

void cmyk_conversion::convert_row(const uint8_t* cmyk, uint8_t* bgr, int width) const {
  std::vector<uint16_t>& xyz = parts_->xyz;
  xyz.resize(size_t(width) * 3);
  cmsDoTransform(parts_->to_xyz, cmyk, xyz.data(), cmsUInt32Number(width));
  const float(*m)[3] = parts_->matrix;
  for (int x = 0; x < width; ++x) {
    // XYZ in 16 bits: 1.15 fixed point.
    const float X = xyz[3 * size_t(x)] / 32768.0f, Y = xyz[3 * size_t(x) + 1] / 32768.0f,
                Z = xyz[3 * size_t(x) + 2] / 32768.0f;
    for (int c = 0; c < 3; ++c) bgr[3 * x + c] = encoded(parts_->encode[c], m[c][0] * X + m[c][1] * Y + m[c][2] * Z);
  }
}

// ---------------------------------------------------------------- EXIF colour space

namespace {

struct TiffReader {
  const uint8_t* data;
  size_t size;
  bool big;
  bool has(uint64_t at, uint64_t n) const { return at <= size && n <= size - at; }
  uint16_t u16(size_t at) const { return big ? uint16_t(data[at] << 8 | data[at + 1]) : uint16_t(data[at + 1] << 8 | data[at]); }
  uint32_t u32(size_t at) const {
    const uint32_t a = u16(at), b = u16(at + 2);
    return big ? a << 16 | b : b << 16 | a;
  }
  // Calls f(entry offset, tag) for each entry of the directory at `ifd` that the block holds.
  template <class F>
  void entries(uint64_t ifd, F&& f) const {
    if (!has(ifd, 2)) return;
    const uint64_t count = u16(size_t(ifd));
    for (uint64_t i = 0; i < count && has(ifd + 2 + 12 * i, 12); ++i) f(size_t(ifd + 2 + 12 * i), u16(size_t(ifd + 2 + 12 * i)));
  }
};

}  // namespace

bool exif_marks_adobe_rgb(const std::vector<uint8_t>& exif) {
  if (exif.size() < 8) return false;
  TiffReader r{exif.data(), exif.size(), false};
  if (exif[0] == 'M' && exif[1] == 'M') r.big = true;
  else if (!(exif[0] == 'I' && exif[1] == 'I')) return false;
  if (r.u16(2) != 42) return false;
  uint64_t exif_ifd = 0;
  r.entries(r.u32(4), [&](size_t e, uint16_t tag) {
    if (tag == 0x8769) exif_ifd = r.u32(e + 8);
  });
  if (exif_ifd == 0) return false;
  int colour_space = -1;
  uint64_t interop_ifd = 0;
  r.entries(exif_ifd, [&](size_t e, uint16_t tag) {
    if (tag == 0xA001 && r.u16(e + 2) == 3) colour_space = r.u16(e + 8);
    if (tag == 0xA005) interop_ifd = r.u32(e + 8);
  });
  if (colour_space == 2) return true;
  if (colour_space != 0xFFFF || interop_ifd == 0) return false;
  bool r03 = false;
  r.entries(interop_ifd, [&](size_t e, uint16_t tag) {
    // InteropIndex: four ASCII bytes at most, held in the entry itself.
    if (tag == 0x0001 && r.u16(e + 2) == 2 && r.u32(e + 4) <= 4) r03 = std::memcmp(r.data + e + 8, "R03", 3) == 0;
  });
  return r03;
}
