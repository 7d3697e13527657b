// The effects against the worked examples of their rules, against plain pixel-by-pixel
// versions (effects_reference.h) on random pictures of awkward sizes and every pixel
// format, and against the identities that must give a picture back exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "effects/blur.h"
#include "effects/colour_count.h"
#include "effects/effect_support.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/tones.h"
#include "effects/turns.h"
#include "effects_reference.h"

using ref::rgb;
using Rows = std::vector<std::vector<uint32_t>>;

namespace {

const TPixelFormat all_formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
// Swapped pairs (1x9 and 9x1, 3x2 and 2x3, 101x37 and 37x101) give the quarter turns both
// orientations. The 1-wide and 1-high sizes sit on the edge cases of reduction and blur. The first
// test runs 523x411 in 24 bits only.
const struct {
  int w, h;
} odd_sizes[] = {{1, 1}, {1, 9}, {9, 1}, {3, 2}, {2, 3}, {5, 7}, {101, 37}, {37, 101}, {64, 2}, {523, 411}};

// One effect under test: fast is the routine from effects, slow is the plain version from
// effects_reference.h. Both change the bitmap in place. Names repeat across entries ("filtre",
// "film", "rotation libre"), and one test picks entries by name prefix.
struct Effect {
  const char* name;
  std::function<void(TBitmap&)> fast, slow;
};

// The list is rebuilt on each call, so each test gets fresh std::function objects. Its entries are
// the five tones, one per filter colour, eight films, five turns and mirrors, the reduction, the
// blur and six free rotations.
std::vector<Effect> every_effect() {
  std::vector<Effect> e;
  // Lifts a rule on one colour to a whole picture by running it on each pixel through the plain
  // column-by-column walker. The rule pointer is captured by value because the returned lambda
  // outlives this call.
  auto pixelwise = [](uint32_t (*rule)(uint32_t)) {
    return [rule](TBitmap& b) { ref::each_pixel_columns_outer(b, rule); };
  };
  e.push_back({"noir et blanc", effects::noir_et_blanc, pixelwise(ref::noir_et_blanc)});
  e.push_back({"niveau de gris", effects::niveau_de_gris, pixelwise(ref::niveau_de_gris)});
  e.push_back({"negatif", effects::negatif, pixelwise(ref::negatif)});
  e.push_back({"lumiere en teinte", effects::lumiere_en_teinte, pixelwise(ref::lumiere_en_teinte)});
  e.push_back({"saturation en lumiere", effects::saturation_en_lumiere, pixelwise(ref::saturation_en_lumiere)});
  // Walks the filter colours as ints from TFC_rouge to TFC_rose and casts each back, so each value
  // in that range gets an entry. f is captured by value in both lambdas.
  for (int f = TFC_rouge; f <= TFC_rose; ++f)
    e.push_back({"filtre", [f](TBitmap& b) { effects::filtre(b, TFilter_color(f)); },
                 [f](TBitmap& b) {
                   ref::each_pixel_columns_outer(b, [f](uint32_t c) { return ref::filtre(c, TFilter_color(f)); });
                 }});
  // Four plates times both modifier values make eight film entries. [=] copies plate and modifier
  // so each entry keeps its own pair.
  for (int plate = 0; plate < 4; ++plate)
    for (bool modifier : {false, true})
      e.push_back({"film", [=](TBitmap& b) { effects::film(b, effects::Film(plate), modifier); },
                   [=](TBitmap& b) { ref::film_picture(b, plate, modifier); }});
  e.push_back({"rotation a gauche", effects::rotation_a_gauche, [](TBitmap& b) { ref::turn(b, ref::Turn::left); }});
  e.push_back({"rotation a droite", effects::rotation_a_droite, [](TBitmap& b) { ref::turn(b, ref::Turn::right); }});
  e.push_back({"rotation 180", effects::rotation_180, [](TBitmap& b) { ref::turn(b, ref::Turn::half); }});
  e.push_back({"mirroir horizontal", effects::mirroir_horizontal,
               [](TBitmap& b) { ref::turn(b, ref::Turn::mirror_h); }});
  e.push_back({"mirroir vertical", effects::mirroir_vertical, [](TBitmap& b) { ref::turn(b, ref::Turn::mirror_v); }});
  // When either side is below 2, reduire_au_quart returns false and keeps the picture as it was,
  // format included. The plain side has to skip ref::reduce in the same cases for the two results
  // to match.
  e.push_back({"reduire au quart", [](TBitmap& b) { effects::reduire_au_quart(b); },
               [](TBitmap& b) {
                 if (b.Width() >= 2 && b.Height() >= 2) ref::reduce(b);  // else left as it is
               }});
  e.push_back({"flou gaussien", effects::flou_gaussien, ref::blur});
  // The angles cover a negative one, a right angle, a half-degree fraction, a half turn and 725,
  // which is two full turns plus 5. Each goes through angle_apres_le_pas from 0, as a single step.
  for (double degrees : {10.0, -33.0, 90.0, 135.5, 180.0, 725.0})
    e.push_back({"rotation libre",
                 [degrees](TBitmap& b) {
                   // rotation_libre reads one bitmap and renders into another, so the picture is
                   // first copied into source and the result replaces b, usually at a new size.
                   TBitmap source;
                   source.Assign(b);
                   effects::rotation_libre(source, effects::angle_apres_le_pas(0, degrees), b);
                 },
                 [degrees](TBitmap& b) {
                   TBitmap source;
                   source.Assign(b);
                   // The plain rotation runs only when the box is non-empty on both sides.
                   // Otherwise b is left as it was, which is what rotation_libre does when it
                   // returns false (see AnEmptyBoxLeavesThePicture).
                   const double A = effects::angle_apres_le_pas(0, degrees);
                   if (effects::rotation_box(b.Width(), b.Height(), A).width > 0 &&
                       effects::rotation_box(b.Width(), b.Height(), A).height > 0)
                     ref::free_rotation(source, A, b);
                 }});
  return e;
}

std::unique_ptr<TBitmap> one_pixel(uint32_t c) { return ref::from_rows({{c}}); }

// Runs an effect on a 2x2 picture of colour c and returns the top-left pixel. It turns a
// whole-picture effect into a colour-to-colour check for the worked tables.
uint32_t after(const std::function<void(TBitmap&)>& effect, uint32_t c) {
  auto b = ref::from_rows({{c, c}, {c, c}});
  effect(*b);
  return ref::colours(*b)[0][0];
}

// Source pixel (x, y) of a picture made by `positions` has colour 0x100 * x + y + 1; white
// stays white. The free-rotation results below name pixels by xy.
std::unique_ptr<TBitmap> positions(int w, int h) {
  // For example x = 3, y = 1 gives 0x302. The +1 keeps pixel (0, 0) from being black.
  Rows rows(h, std::vector<uint32_t>(w));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rows[y][x] = 0x100u * x + y + 1;
  return ref::from_rows(rows);
}
// Rows are joined by "; " and pixels by spaces. White prints as '-', and any other pixel prints
// its x then its y, so 0x302 reads "31". The result is unambiguous only while both coordinates
// stay below 10, as in every picture shown here.
std::string show_positions(TBitmap& b) {
  std::string out;
  for (const auto& row : ref::colours(b)) {
    if (!out.empty()) out += "; ";
    for (size_t x = 0; x < row.size(); ++x) {
      if (x) out += ' ';
      if (row[x] == 0xFFFFFF) out += '-';
      else out += std::to_string(row[x] >> 8) + std::to_string((row[x] & 0xFF) - 1);
    }
  }
  return out;
}

}  // namespace

// ---- fast against plain ----------------------------------------------------------------

TEST(Effects, FastEqualsPlainOnRandomPicturesOfEveryFormatAndOddSize) {
  // The seed grows by one per picture, so each combination gets its own random picture and every
  // run draws the same ones.
  uint32_t seed = 1;
  for (const Effect& e : every_effect())
    for (const auto& size : odd_sizes)
      for (TPixelFormat f : all_formats) {
        // The big size runs in 24 bits only: it is there for the threaded bands.
        if (size.w > 200 && f != pf24bit) continue;
        // fast and slow start as identical copies, so any difference afterwards comes from the two
        // routines alone.
        auto fast = ref::random_picture(size.w, size.h, f, seed++);
        auto slow = ref::copy_of(*fast);
        e.fast(*fast);
        e.slow(*slow);
        // 24 bits afterwards, except where nothing could be done (reduction or free
        // rotation with an empty result), which leaves the picture as it was.
        ASSERT_EQ(fast->PixelFormat(), slow->PixelFormat()) << e.name;
        ASSERT_EQ(fast->Width(), slow->Width()) << e.name << " " << size.w << "x" << size.h;
        ASSERT_EQ(fast->Height(), slow->Height()) << e.name << " " << size.w << "x" << size.h;
        ASSERT_TRUE(ref::colours(*fast) == ref::colours(*slow))
            << e.name << " " << size.w << "x" << size.h << " format " << f;
      }
}

// Sizes with a zero width, a zero height or both. Only the fast routine runs, and it must keep
// both sides exactly.
TEST(Effects, EmptyPicturesAreLeftAlone) {
  for (const Effect& e : every_effect())
    for (auto size : {std::pair{0, 0}, std::pair{5, 0}, std::pair{0, 5}}) {
      TBitmap b;
      b.SetSize(size.first, size.second);
      e.fast(b);
      EXPECT_EQ(b.Width(), size.first) << e.name;
      EXPECT_EQ(b.Height(), size.second) << e.name;
    }
}

// Every 24-bit colour once, in a 4096 x 4096 picture: the table-driven tones and the integer
// plates must give what the double arithmetic gives, for all of them. The tones, whose wide
// paths compute the grey level, the saturation and the hue without the tables, are checked
// at every vector level the processor has.
TEST(Effects, PixelRulesHoldForEvery24BitColour) {
  // 4096 x 4096 is 2^24 pixels, one for each 24-bit colour.
  TBitmap all;
  all.SetSize(4096, 4096);
  auto fill = [&] {
    for (int y = 0; y < 4096; ++y) {
      uint8_t* p = all.ScanLine(y);
      for (int x = 0; x < 4096; ++x, p += 3) {
        const uint32_t c = uint32_t(y) << 12 | uint32_t(x);
        p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
      }
    }
  };
  // every_level is true for the four tones, which are checked at vector levels 0 to 3. The eight
  // films are checked once, at level -1.
  struct Rule {
    const char* name;
    std::function<void(TBitmap&)> fast;
    std::function<uint32_t(uint32_t)> rule;
    bool every_level;
  };
  std::vector<Rule> rules = {
      {"noir et blanc", effects::noir_et_blanc, ref::noir_et_blanc, true},
      {"niveau de gris", effects::niveau_de_gris, ref::niveau_de_gris, true},
      {"lumiere en teinte", effects::lumiere_en_teinte, ref::lumiere_en_teinte, true},
      {"saturation en lumiere", effects::saturation_en_lumiere, ref::saturation_en_lumiere, true},
  };
  for (int plate = 0; plate < 4; ++plate)
    for (bool modifier : {false, true})
      rules.push_back({"film", [=](TBitmap& b) { effects::film(b, effects::Film(plate), modifier); },
                       [=](uint32_t c) { return ref::film(c, plate, modifier); }, false});
  // A table of 2^24 expected colours, refilled from the plain rule for each rule in turn. Each
  // picture pixel is then looked up by its own source colour.
  std::vector<uint32_t> expected(size_t(1) << 24);
  for (const Rule& r : rules) {
    for (uint32_t c = 0; c < expected.size(); ++c) expected[c] = r.rule(c);
    // The films run only at -1, the value this file restores after each level sweep.
    for (int level : r.every_level ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{-1}) {
      effects::limit_vector_level(level);
      // The picture is refilled before every run because each effect overwrites it in place.
      fill();
      r.fast(all);
      int wrong = 0;
      // Checking stops after five wrong pixels, so a broken rule reports a few colours instead of
      // millions of failures.
      for (int y = 0; y < 4096 && wrong < 5; ++y) {
        const uint8_t* p = all.ScanLine(y);
        for (int x = 0; x < 4096 && wrong < 5; ++x, p += 3) {
          const uint32_t c = uint32_t(y) << 12 | uint32_t(x);
          const uint32_t got = p[2] | p[1] << 8 | uint32_t(p[0]) << 16;
          if (got != expected[c]) {
            ++wrong;
            ADD_FAILURE() << r.name << " at level " << level << " of " << std::hex << c << " gives " << got
                          << ", not " << expected[c];
          }
        }
      }
    }
  }
  // The limit is restored and the picture refilled with every colour once. The count must then be
  // exactly 16777216, the full 24-bit range.
  effects::limit_vector_level(-1);
  fill();
  EXPECT_EQ(effects::nombre_de_couleurs(all), 16777216u);
}

// ---- identities ------------------------------------------------------------------------

TEST(Effects, TurnsMirrorsAndNegativeComeBackExactlyInEveryFormat) {
  // Each effect applied `times` times in a row must return the picture exactly, in every format,
  // paletted ones included.
  const struct {
    const char* name;
    void (*effect)(TBitmap&);
    int times;
  } identities[] = {
      {"four left turns", effects::rotation_a_gauche, 4}, {"four right turns", effects::rotation_a_droite, 4},
      {"two half turns", effects::rotation_180, 2},       {"two mirrors horizontal", effects::mirroir_horizontal, 2},
      {"two mirrors vertical", effects::mirroir_vertical, 2}, {"negative twice", effects::negatif, 2},
  };
  uint32_t seed = 99;
  for (const auto& id : identities)
    for (TPixelFormat f : all_formats)
      for (const auto& size : {std::pair{7, 5}, std::pair{1, 6}, std::pair{6, 1}, std::pair{4, 4}}) {
        auto b = ref::random_picture(size.first, size.second, f, seed++);
        auto original = ref::copy_of(*b);
        for (int k = 0; k < id.times; ++k) id.effect(*b);
        EXPECT_TRUE(ref::colours(*b) == ref::colours(*original)) << id.name << " format " << f;
      }
}

// A left turn of 13x6 must give a 6-wide picture, and a right turn after it must restore every
// pixel.
TEST(Effects, ALeftTurnThenARightTurnGiveThePictureBack) {
  auto b = ref::random_picture(13, 6, pf24bit, 5);
  auto original = ref::copy_of(*b);
  effects::rotation_a_gauche(*b);
  EXPECT_EQ(b->Width(), 6);
  effects::rotation_a_droite(*b);
  EXPECT_TRUE(ref::colours(*b) == ref::colours(*original));
}

// ---- tone examples -----------------------------------------------------------------------

TEST(Tones, WorkedExamples) {
  // Two of the black-and-white cases differ by one in the last channel and land on opposite sides
  // of the threshold. The grey cases come in pairs around rounding halves, as their names say.
  const auto bw = effects::noir_et_blanc;
  const auto gris = effects::niveau_de_gris;
  const auto teinte = effects::lumiere_en_teinte;
  const auto sat = effects::saturation_en_lumiere;
  const struct {
    const char* name;
    void (*effect)(TBitmap&);
    uint32_t in, out;
  } cases[] = {
      {"bw half is black", bw, rgb(200, 100, 55), 0},
      {"bw", bw, rgb(200, 100, 56), 0xFFFFFF},
      {"bw red", bw, rgb(255, 0, 0), 0},
      {"bw green", bw, rgb(0, 255, 0), 0},
      {"bw blue", bw, rgb(0, 0, 255), 0},
      {"bw grey", bw, rgb(128, 128, 128), 0xFFFFFF},
      {"gris exact half to even", gris, rgb(1, 0, 0), ref::grey(0)},
      {"gris exact half to even", gris, rgb(3, 2, 2), ref::grey(2)},
      {"gris", gris, rgb(2, 1, 1), ref::grey(2)},
      {"gris a hair below the half", gris, rgb(17, 16, 16), ref::grey(16)},
      {"gris a hair above the half", gris, rgb(35, 34, 34), ref::grey(35)},
      {"gris", gris, rgb(100, 50, 25), ref::grey(62)},
      {"gris red", gris, rgb(255, 0, 0), ref::grey(128)},
      {"negatif", effects::negatif, rgb(1, 2, 3), rgb(254, 253, 252)},
      {"teinte black", teinte, 0, rgb(255, 0, 0)},
      {"teinte white", teinte, 0xFFFFFF, rgb(255, 0, 0)},
      {"teinte red", teinte, rgb(255, 0, 0), rgb(0, 255, 255)},
      {"teinte green", teinte, rgb(0, 255, 0), rgb(0, 255, 255)},
      {"teinte blue", teinte, rgb(0, 0, 255), rgb(0, 255, 255)},
      {"teinte max + min 255", teinte, rgb(200, 100, 55), rgb(0, 255, 255)},
      {"teinte", teinte, ref::grey(85), rgb(0, 255, 0)},
      {"teinte", teinte, ref::grey(170), rgb(0, 0, 255)},
      {"teinte", teinte, ref::grey(128), rgb(0, 252, 255)},
      {"teinte", teinte, rgb(1, 0, 0), rgb(255, 3, 0)},
      {"saturation grey", sat, ref::grey(77), 0},
      {"saturation black", sat, 0, 0},
      {"saturation white", sat, 0xFFFFFF, 0},
      {"saturation red", sat, rgb(255, 0, 0), 0xFFFFFF},
      {"saturation", sat, rgb(100, 50, 25), ref::grey(153)},
      {"saturation", sat, rgb(17, 16, 16), ref::grey(8)},
  };
  // Each case goes through `after`, so it runs on a 2x2 picture; a failure prints the input colour
  // in hex.
  for (const auto& c : cases) EXPECT_EQ(after(c.effect, c.in), c.out) << c.name << " " << std::hex << c.in;
}

// ---- filters and films -----------------------------------------------------------------------

TEST(Filters, WorkedExamples) {
  // Rouge to magenta keep only their channels. In both sepia examples, each channel comes out as
  // the smaller of the input and (174, 137, 100). Orange turns black into (0, 0, 6), so it does
  // not just mask channels.
  const struct {
    TFilter_color f;
    uint32_t in, out;
  } cases[] = {
      {TFC_rouge, rgb(10, 20, 30), rgb(10, 0, 0)},      {TFC_vert, rgb(10, 20, 30), rgb(0, 20, 0)},
      {TFC_bleu, rgb(10, 20, 30), rgb(0, 0, 30)},       {TFC_jaune, rgb(10, 20, 30), rgb(10, 20, 0)},
      {TFC_cyan, rgb(10, 20, 30), rgb(0, 20, 30)},      {TFC_magenta, rgb(10, 20, 30), rgb(10, 0, 30)},
      {TFC_orange, rgb(200, 200, 200), rgb(200, 117, 6)}, {TFC_orange, 0, rgb(0, 0, 6)},
      {TFC_sepia, 0xFFFFFF, rgb(174, 137, 100)},       {TFC_sepia, rgb(100, 150, 50), rgb(100, 137, 50)},
      {TFC_violet, 0xFFFFFF, rgb(128, 0, 128)},         {TFC_rose, rgb(10, 20, 30), rgb(10, 0, 30)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(after([&](TBitmap& b) { effects::filtre(b, c.f); }, c.in), c.out) << int(c.f);
}

// Rose and magenta must give identical pictures, pixel for pixel, on a random 31x17 picture.
TEST(Filters, RoseIsMagenta) {
  auto a = ref::random_picture(31, 17, pf24bit, 7);
  auto b = ref::copy_of(*a);
  effects::filtre(*a, TFC_rose);
  effects::filtre(*b, TFC_magenta);
  EXPECT_TRUE(ref::colours(*a) == ref::colours(*b));
}

// For the cyan plate, the modifier swaps the result for each of the five inputs. For noir, magenta
// and jaune, the levels with and without the modifier add up to 255 in these examples: 100 and
// 155, 205 and 50, 180 and 75.
TEST(Films, WorkedExamples) {
  using effects::Film;
  const uint32_t red = rgb(255, 0, 0), green = rgb(0, 255, 0), blue = rgb(0, 0, 255), white = 0xFFFFFF;
  const uint32_t cyan_ink = rgb(0, 255, 255);
  const struct {
    Film plate;
    bool modifier;
    uint32_t in, out;
  } cases[] = {
      {Film::cyan, false, white, cyan_ink}, {Film::cyan, false, 0, cyan_ink},
      {Film::cyan, false, red, cyan_ink},   {Film::cyan, false, green, 0},
      {Film::cyan, false, blue, 0},         {Film::cyan, true, white, 0},
      {Film::cyan, true, 0, 0},             {Film::cyan, true, red, 0},
      {Film::cyan, true, green, cyan_ink},  {Film::cyan, true, blue, cyan_ink},
      {Film::noir, false, rgb(100, 50, 25), ref::grey(100)}, {Film::noir, false, 0, 0},
      {Film::noir, true, rgb(100, 50, 25), ref::grey(155)},  {Film::noir, true, 0, white},
      {Film::magenta, false, rgb(100, 50, 25), rgb(205, 0, 205)},
      {Film::magenta, true, rgb(100, 50, 25), rgb(50, 0, 50)},
      {Film::jaune, false, rgb(100, 50, 25), rgb(180, 180, 0)},
      {Film::jaune, true, rgb(100, 50, 25), rgb(75, 75, 0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(after([&](TBitmap& b) { effects::film(b, c.plate, c.modifier); }, c.in), c.out)
        << int(c.plate) << " " << c.modifier << " " << std::hex << c.in;
}

// ---- turns, mirrors, reduction ---------------------------------------------------------------

TEST(Turns, ThreeByTwoExamples) {
  // a b c / d e f
  const uint32_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6;
  // Each case turns the same 3x2 picture. The left and right turns give 3 rows of 2, and 180 and
  // the mirrors keep 2 rows of 3.
  const struct {
    const char* name;
    void (*effect)(TBitmap&);
    Rows out;
  } cases[] = {
      {"left", effects::rotation_a_gauche, {{c, f}, {b, e}, {a, d}}},
      {"right", effects::rotation_a_droite, {{d, a}, {e, b}, {f, c}}},
      {"180", effects::rotation_180, {{f, e, d}, {c, b, a}}},
      {"mirror horizontal", effects::mirroir_horizontal, {{c, b, a}, {f, e, d}}},
      {"mirror vertical", effects::mirroir_vertical, {{d, e, f}, {a, b, c}}},
  };
  for (const auto& k : cases) {
    auto pic = ref::from_rows({{a, b, c}, {d, e, f}});
    k.effect(*pic);
    EXPECT_EQ(ref::colours(*pic), k.out) << k.name;
  }
}

TEST(Turns, ReductionAveragesTwoByTwoAndRoundsHalvesToEven) {
  // Which source pixels each destination pixel of a 5 x 5 source takes: with every byte of
  // one source pixel 64 and the rest 0, only its destination pixel becomes 16.
  for (int sy = 0; sy < 5; ++sy)
    for (int sx = 0; sx < 5; ++sx) {
      // Exactly one source pixel of the 5x5 is grey 64. The 2x2 result takes the average of each
      // 2x2 block, so that pixel's block becomes 16. Row 4 and column 4 take part in no block and
      // leave the result all black.
      Rows rows(5, std::vector<uint32_t>(5, 0));
      rows[sy][sx] = ref::grey(64);
      auto pic = ref::from_rows(rows);
      ASSERT_TRUE(effects::reduire_au_quart(*pic));
      Rows want(2, std::vector<uint32_t>(2, 0));
      if (sx < 4 && sy < 4) want[sy / 2][sx / 2] = ref::grey(16);
      EXPECT_EQ(ref::colours(*pic), want) << sx << "," << sy;
    }
  // The four red values average with halves to even. For example, 1+1+2+2 = 6 gives 1.5, which
  // becomes 2, and 2+2+3+3 = 10 gives 2.5, which also becomes 2. The case 255*3 + 254 = 1019 gives
  // 254.75, which becomes 255, so the sum must not overflow a byte.
  const struct {
    int r[4], out;
  } sums[] = {{{0, 0, 1, 1}, 0}, {{1, 1, 2, 2}, 2}, {{2, 2, 3, 3}, 2}, {{3, 3, 4, 4}, 4},
              {{0, 0, 0, 1}, 0}, {{0, 1, 1, 1}, 1}, {{255, 255, 255, 254}, 255}};
  for (const auto& s : sums) {
    auto pic = ref::from_rows({{rgb(s.r[0], 0, 0), rgb(s.r[1], 0, 0)}, {rgb(s.r[2], 0, 0), rgb(s.r[3], 0, 0)}});
    effects::reduire_au_quart(*pic);
    EXPECT_EQ(ref::colours(*pic), Rows({{rgb(s.out, 0, 0)}})) << s.r[0] << s.r[1] << s.r[2] << s.r[3];
  }
}

// The turns, the reduction and the free rotation build into new memory that is not filled
// first (the sanitizer build fills fresh blocks with junk): every pixel must still be the
// plain version's, and the padding at the end of each row zero, as a new bitmap has it.
TEST(Turns, NewDestinationsGetEveryPixelAndZeroPadding) {
  // rfind(…, 0) == 0 is a prefix test. It keeps the three turns and every free rotation, all named
  // "rotation …", plus the reduction.
  const std::vector<Effect> all = every_effect();
  uint32_t seed = 900;
  for (const Effect& e : all) {
    const std::string name = e.name;
    if (name.rfind("rotation", 0) != 0 && name != "reduire au quart") continue;
    // Sizes no other test uses, so that the kept destination must be made anew; rows of
    // 5, 7 and 13 pixels need padding.
    for (const auto& size : {std::pair{7, 13}, std::pair{13, 5}, std::pair{30, 14}}) {
      auto fast = ref::random_picture(size.first, size.second, pf24bit, seed++);
      auto slow = ref::copy_of(*fast);
      e.fast(*fast);
      e.slow(*slow);
      ASSERT_TRUE(ref::colours(*fast) == ref::colours(*slow)) << name << " " << size.first << "x" << size.second;
      // In 24 bits a row uses width * 3 bytes; for 7 pixels that is bytes 0 to 20. Every byte from
      // there up to RowBytes must be zero.
      const int used = fast->Width() * 3;
      for (int y = 0; y < fast->Height(); ++y)
        for (int k = used; k < fast->RowBytes(); ++k)
          ASSERT_EQ(fast->ScanLine(y)[k], 0) << name << " row " << y << " byte " << k;
    }
  }
}

// 6x3 halves to 3x1; the leftover third row takes part in no block. The result must equal the
// plain reduction.
TEST(Turns, ReductionToOneRowWorksAndAnEmptyResultLeavesThePicture) {
  auto six_by_three = ref::random_picture(6, 3, pf24bit, 3);
  auto want = ref::copy_of(*six_by_three);
  ref::reduce(*want);
  ASSERT_TRUE(effects::reduire_au_quart(*six_by_three));
  EXPECT_EQ(six_by_three->Width(), 3);
  EXPECT_EQ(six_by_three->Height(), 1);
  EXPECT_EQ(ref::colours(*six_by_three), ref::colours(*want));

  // Any side of 1 makes reduction impossible. reduction_possible and reduire_au_quart both say so,
  // and the 8-bit picture keeps its format and colours.
  for (auto size : {std::pair{1, 8}, std::pair{8, 1}, std::pair{1, 1}}) {
    auto pic = ref::random_picture(size.first, size.second, pf8bit, 4);
    auto before = ref::copy_of(*pic);
    EXPECT_FALSE(effects::reduction_possible(*pic));
    EXPECT_FALSE(effects::reduire_au_quart(*pic));
    EXPECT_EQ(pic->PixelFormat(), pf8bit);  // not even bound
    EXPECT_EQ(ref::colours(*pic), ref::colours(*before));
  }
}

// ---- free rotation -------------------------------------------------------------------------------

TEST(FreeRotation, PointDistanceAndAngle) {
  // point_distance is checked on 3-4-5 triangles in both directions and with a negative
  // coordinate.
  const double pi = 3.141592653589793;
  EXPECT_EQ(point_distance(0, 0, 3, 4), 5.0);
  EXPECT_EQ(point_distance(3, 4, 0, 0), 5.0);
  EXPECT_EQ(point_distance(-2, 0, 1, 4), 5.0);
  // Angles run counter-clockwise from the right, in [0, 2π). y grows downwards, so negative py is
  // "up". The centre itself gives π/2.
  const struct {
    int px, py;
    double angle;
  } cases[] = {
      {5, 0, 0},                  // right
      {5, -5, pi / 4},            // up and right
      {0, -5, pi / 2},            // straight above
      {-5, -5, pi - pi / 4},      // up and left
      {-5, 0, pi},                // left
      {-5, 5, pi + pi / 4},       // down and left
      {0, 5, 2 * pi - pi / 2},    // straight below: 3 pi / 2
      {5, 5, 2 * pi - pi / 4},    // down and right
      {0, 0, pi / 2},             // the centre itself
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(point_angle(0, 0, c.px, c.py), c.angle) << c.px << "," << c.py;
  // Exact equality, not EXPECT_DOUBLE_EQ: a point straight above a centre away from the origin
  // must give π/2 to the last bit.
  EXPECT_EQ(point_angle(10, 10, 10, 0), 1.5707963267948966);
}

TEST(FreeRotation, WorkedExamples) {
  // In the expected strings, "31" is source pixel x = 3, y = 1 and "-" is white. At 90 the 4x2
  // picture becomes 2 wide and 4 high, with a white top row and source columns 3 to 1. At 180 it
  // keeps its size, with white along the top row and left column.
  const struct {
    int w, h;
    double degrees;
    const char* rows;
  } cases[] = {
      {4, 2, 90, "- -; 30 31; 20 21; 10 11"},
      {4, 2, 180, "- - - -; - 31 21 11"},
      {4, 4, 45,
       "- - - - - -; - - 30 31 - -; - 10 21 31 32 -; 00 11 11 22 33 33; - 01 12 13 23 -; - - 03 13 - -"},
  };
  for (const auto& c : cases) {
    auto source = positions(c.w, c.h);
    TBitmap picture;
    ASSERT_TRUE(effects::rotation_libre(*source, effects::angle_apres_le_pas(0, c.degrees), picture));
    EXPECT_EQ(show_positions(picture), c.rows) << c.w << "x" << c.h << " by " << c.degrees;
  }
  // rotation_box sizes. For 100x50 by 10, the box is 108x66. 6x4 by 10 keeps its size, 1x2 by 90
  // swaps its sides, and 1x1 by 30 gives an empty 0x0 box.
  const struct {
    int w, h;
    double degrees;
    int w2, h2;
  } sizes[] = {{100, 50, 10, 108, 66}, {100, 50, 90, 50, 100}, {6, 4, 10, 6, 4}, {1, 2, 90, 2, 1}, {1, 1, 30, 0, 0}};
  for (const auto& s : sizes) {
    const auto box = effects::rotation_box(s.w, s.h, effects::angle_apres_le_pas(0, s.degrees));
    EXPECT_EQ(box.width, s.w2) << s.w << "x" << s.h << " by " << s.degrees;
    EXPECT_EQ(box.height, s.h2) << s.w << "x" << s.h << " by " << s.degrees;
  }
}

TEST(FreeRotation, StepsAccumulateAndComeBackToExactlyZero) {
  // A step of 10 followed by a step of -10 must land on exactly 0.0, with no rounding residue.
  const double a = effects::angle_apres_le_pas(effects::angle_apres_le_pas(0, 10), -10);
  EXPECT_EQ(a, 0.0);
  auto four = positions(4, 2);
  TBitmap shown;
  ASSERT_TRUE(effects::rotation_libre(*four, a, shown));
  // At angle 0 the 4x2 source comes back as it is, but the 5x4 source comes back 4 wide, showing
  // only columns 0 to 3.
  EXPECT_EQ(show_positions(shown), "00 10 20 30; 01 11 21 31");
  auto five = positions(5, 4);
  ASSERT_TRUE(effects::rotation_libre(*five, a, shown));
  EXPECT_EQ(show_positions(shown), "00 10 20 30; 01 11 21 31; 02 12 22 32; 03 13 23 33");
  // Two steps of 10 show the source turned by 20 in one rendering.
  auto source = ref::random_picture(40, 30, pf24bit, 8);
  TBitmap by_steps, at_once;
  // Two steps of 10 must give the same angle as one step of 20, at least closely enough for the
  // two renderings to match pixel for pixel.
  effects::rotation_libre(*source, effects::angle_apres_le_pas(effects::angle_apres_le_pas(0, 10), 10), by_steps);
  effects::rotation_libre(*source, effects::angle_apres_le_pas(0, 20), at_once);
  EXPECT_EQ(ref::colours(by_steps), ref::colours(at_once));
}

TEST(FreeRotation, AnEmptyBoxLeavesThePicture) {
  auto source = ref::random_picture(1, 1, pf24bit, 9);
  auto picture = ref::random_picture(3, 3, pf24bit, 10);
  auto before = ref::copy_of(*picture);
  // A 1x1 source turned by 0.5 has an empty box. rotation_libre returns false and must not touch
  // the destination.
  EXPECT_FALSE(effects::rotation_libre(*source, 0.5, *picture));
  EXPECT_EQ(ref::colours(*picture), ref::colours(*before));
}

// ---- blur --------------------------------------------------------------------------------------

TEST(Blur, KernelOfTheCommand) {
  blur_kernel k;
  // These arguments give a half width of 24, so 49 weights from -24 to 24. They are symmetric, and
  // their sum is within 1e-6 of 1.
  gaussian_kernel(k, 8.0, 255.0, 1.0);
  EXPECT_EQ(k.half_width, 24);
  const struct {
    int n;
    double w;
  } weights[] = {{0, 0.04997675}, {1, 0.04958783}, {2, 0.04843913}, {3, 0.04658346}, {8, 0.03031243}, {24, 0.00055519}};
  for (const auto& w : weights) {
    EXPECT_NEAR(k.weight(w.n), w.w, 5e-9) << w.n;
    EXPECT_EQ(k.weight(w.n), k.weight(-w.n)) << w.n;
  }
  double sum = 0;
  for (int n = -24; n <= 24; ++n) sum += k.weight(n);
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

namespace {
// Builds a three-row picture with the grey levels in the middle row and black above and below. It
// blurs the picture, checks that rows 0 and 2 stay black, and returns the middle row's levels,
// read from the low byte since the pixels are grey.
std::vector<int> blurred_row(std::vector<int> values) {
  TBitmap b;
  b.SetSize(int(values.size()), 3);
  TFast_bitmap fb;
  fb.attach(b);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < fb.width; ++x) fb.set_pixel(x, y, y == 1 ? ref::grey(values[x]) : 0);
  effects::flou_gaussien(b);
  std::vector<int> out(values.size());
  for (int x = 0; x < fb.width; ++x) {
    EXPECT_EQ(fb.get_pixel(x, 0), 0u);  // the rows above and below stay black
    EXPECT_EQ(fb.get_pixel(x, 2), 0u);
    out[x] = int(fb.get_pixel(x, 1) & 0xFF);
  }
  return out;
}
}  // namespace

TEST(Blur, SingleWhitePixelAndStepEdge) {
  // A single 255 at x = 40. The kernel reaches 24 pixels, but the profile ends at distance 18:
  // weight(24) * 255 is about 0.14.
  std::vector<int> dot(81, 0);
  dot[40] = 255;
  const auto d = blurred_row(dot);
  const int profile[] = {12, 12, 12, 11, 11, 10, 9, 8, 7, 6, 5, 4, 4, 3, 2, 2, 1, 1, 1};
  for (int k = 0; k <= 40; ++k) {
    const int want = k < 19 ? profile[k] : 0;
    EXPECT_EQ(d[40 + k], want) << "distance " << k;
    EXPECT_EQ(d[40 - k], want) << "distance -" << k;
  }
  // A step from 0 to 255 at x = 30. The blur starts at x = 9, 21 pixels before the edge, and
  // reaches 255 at x = 54, 24 after it, with values 108 to 146 across the edge.
  std::vector<int> step(90, 0);
  for (int x = 30; x < 90; ++x) step[x] = 255;
  const auto s = blurred_row(step);
  EXPECT_EQ((std::vector<int>{s[28], s[29], s[30], s[31]}), (std::vector<int>{108, 121, 133, 146}));
  EXPECT_EQ(s[8], 0);
  EXPECT_GT(s[9], 0);
  EXPECT_LT(s[53], 255);
  EXPECT_EQ(s[54], 255);
}

TEST(Blur, FlatRowsLinesAndNarrowPictures) {
  // Flat rows of 255 and of 7 must come back unchanged, which needs the weights to sum to one with
  // no rounding drift.
  EXPECT_EQ(blurred_row(std::vector<int>(60, 255)), std::vector<int>(60, 255));
  EXPECT_EQ(blurred_row(std::vector<int>(60, 7)), std::vector<int>(60, 7));
  // A vertical white line spreads 18 pixels to each side; a horizontal one stays sharp.
  std::vector<int> line(101, 0);
  line[50] = 255;
  const auto l = blurred_row(line);
  EXPECT_EQ(l[50 - 18], 1);
  EXPECT_EQ(l[50 - 19], 0);
  EXPECT_EQ(l[50 + 18], 1);
  EXPECT_EQ(l[50 + 19], 0);
  // A 1-pixel-wide picture is left as it was.
  auto narrow = ref::random_picture(1, 20, pf24bit, 11);
  auto before = ref::copy_of(*narrow);
  effects::flou_gaussien(*narrow);
  EXPECT_EQ(ref::colours(*narrow), ref::colours(*before));
}

TEST(Blur, BlurRowIsTheRoutineOfOneRow) {
  blur_kernel k;
  gaussian_kernel(k, 8.0, 255.0, 1.0);
  // Wide rows go by spans of 2048 pixels: the spans' edges must not show.
  for (int w : {1, 2, 5, 24, 49, 50, 333, 2047, 2048, 2049, 2072, 4096 + 30, 6001}) {
    // Seeded by the width, so each width gets its own repeatable row.
    std::mt19937 gen(w);
    std::vector<uint8_t> row(3 * w), plain, work(3 * w);
    for (auto& b : row) b = uint8_t(gen());
    plain = row;
    ref::plain_blur_row(plain.data(), w - 1, k, work.data());
    blur_row(row.data(), w - 1, k, work.data());
    EXPECT_EQ(row, plain) << w;
  }
}

TEST(Blur, ProgressMarks) {
  // The mark is width * i / (n - 1), rounded with halves to even: 400 * i / 100 = 4i, 2/4 = 0.5
  // gives 0 and 6/4 = 1.5 gives 2. With a single step (n = 1) it is 0.
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(blur_progress_x(400, i, 101), 4 * i);
  EXPECT_EQ(blur_progress_x(400, 0, 1), 0);
  EXPECT_EQ(blur_progress_x(5, 1, 4), 2);  // 5/3 = 1.67 -> 2
  EXPECT_EQ(blur_progress_x(3, 1, 5), 1);  // 0.75 -> 1
  EXPECT_EQ(blur_progress_x(2, 1, 5), 0);  // exactly 0.5 -> 0
  EXPECT_EQ(blur_progress_x(6, 1, 5), 2);  // exactly 1.5 -> 2
}

// ---- colour count ------------------------------------------------------------------------

TEST(ColourCount, WorkedExamplesAndText) {
  // A picture of one colour counts 1. Repeated pixels count once, and an empty bitmap counts 0.
  auto black = ref::from_rows({{0, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(effects::nombre_de_couleurs(*black), 1u);
  EXPECT_EQ(colour_count_text(1), L"Le nombre unique de couleur dans cette image est de 1 couleur(s) différente(s)");
  EXPECT_EQ(colour_count_text(16777216),
            L"Le nombre unique de couleur dans cette image est de 16777216 couleur(s) différente(s)");
  // Three pixels but only two colours: the first and last pixels are equal.
  auto three = ref::from_rows({{rgb(1, 2, 3), rgb(3, 2, 1), rgb(1, 2, 3)}});
  EXPECT_EQ(effects::nombre_de_couleurs(*three), 2u);
  auto shared_set = ref::from_rows({{rgb(1, 2, 3), rgb(1, 2, 4)}});
  EXPECT_EQ(effects::nombre_de_couleurs(*shared_set), 2u);
  EXPECT_EQ(effects::nombre_de_couleurs(*one_pixel(rgb(9, 9, 9))), 1u);
  TBitmap none;
  EXPECT_EQ(effects::nombre_de_couleurs(none), 0u);
}

// The count must equal the plain table's in every format and odd size. Counting the converted
// picture again must give the same number.
TEST(ColourCount, EqualsThePlainTableInEveryFormat) {
  uint32_t seed = 200;
  for (TPixelFormat f : all_formats)
    for (const auto& size : odd_sizes) {
      auto fast = ref::random_picture(size.w, size.h, f, seed++);
      auto slow = ref::copy_of(*fast);
      const uint32_t n = effects::nombre_de_couleurs(*fast);
      EXPECT_EQ(n, ref::count(*slow)) << f << " " << size.w << "x" << size.h;
      // Only 24 and 32 bits are read as they are; other formats become 24 bits and stay so.
      EXPECT_EQ(fast->PixelFormat(), f == pf32bit ? pf32bit : pf24bit);
      EXPECT_EQ(effects::nombre_de_couleurs(*fast), n);
    }
}

TEST(ColourCount, ThirtyTwoBitPicturesAreReadWithoutConversion) {
  // The alpha byte of each pixel gets a different value, 17x + y. The pixels then count as 3
  // colours only if alpha is ignored.
  auto b = ref::from_rows({{rgb(1, 2, 3), rgb(1, 2, 3), rgb(4, 5, 6)}, {rgb(4, 5, 6), 0, 0}});
  b->SetPixelFormat(pf32bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b->ScanLine(y)[4 * x + 3] = uint8_t(17 * x + y);  // alpha never counts
  // A snapshot of all bytes of both rows. Counting must leave the format and every byte, alpha
  // included, as they were.
  const auto bytes = std::vector<uint8_t>(b->Bits(), b->Bits() + size_t(b->RowBytes()) * 2);
  EXPECT_EQ(effects::nombre_de_couleurs(*b), 3u);
  EXPECT_EQ(b->PixelFormat(), pf32bit);
  EXPECT_EQ(std::vector<uint8_t>(b->Bits(), b->Bits() + size_t(b->RowBytes()) * 2), bytes);
}

// The same bits from every instruction set the effects can pick at run time.
TEST(Effects, EveryVectorLevelGivesTheSameBits) {
  // Every effect is compared to its plain version at each vector level 0 to 3. The limit goes back
  // to -1 at the end, so the tests that follow run at -1.
  uint32_t seed = 500;
  for (int level = 0; level <= 3; ++level) {
    effects::limit_vector_level(level);
    for (const Effect& e : every_effect())
      for (const auto& size : {std::pair{101, 37}, std::pair{37, 101}, std::pair{80, 3}}) {
        auto fast = ref::random_picture(size.first, size.second, pf24bit, seed++);
        auto slow = ref::copy_of(*fast);
        e.fast(*fast);
        e.slow(*slow);
        EXPECT_TRUE(ref::colours(*fast) == ref::colours(*slow)) << e.name << " at level " << level;
      }
  }
  effects::limit_vector_level(-1);
}

// ---- the kept worker threads -------------------------------------------------------------

// Every k runs once per call, for many calls in a row (the kept threads are reused), from
// inside a running job (the inner call runs on its caller), and from two threads at once.
TEST(Workers, EveryShareRunsOnceWhateverCallsThem) {
  // Runs n shares and counts how often each k is seen, in atomics because shares may run at once.
  // It returns false unless each k ran exactly once.
  auto check = [](int n) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(n));
    effects::on_workers(n, [&](int k) { ++runs[k]; });
    for (int k = 0; k < n; ++k)
      if (runs[k] != 1) return false;
    return true;
  };
  for (int round = 0; round < 200; ++round)
    for (int n : {1, 2, 3, 8}) ASSERT_TRUE(check(n)) << n << " round " << round;

  std::atomic<int> inner_ok{0};
  // Each of four outer shares runs a whole check(3) inside itself. All four must pass.
  effects::on_workers(4, [&](int) { inner_ok += check(3) ? 1 : 0; });
  EXPECT_EQ(inner_ok, 4);

  std::atomic<bool> all_ok{true};
  // A second thread calls on_workers in parallel with this one. all_ok is atomic, and once it is
  // false, && skips the remaining checks.
  std::thread other([&] {
    for (int round = 0; round < 200; ++round) all_ok = all_ok && check(3);
  });
  for (int round = 0; round < 200; ++round) all_ok = all_ok && check(2);
  other.join();
  EXPECT_TRUE(all_ok);
}

// A band that fails (an allocation) reaches the caller; the bands are all done otherwise,
// and the next call finds the workers ready.
TEST(Workers, AFailingBandReachesTheCallerAndTheWorkersStayUsable) {
  // Bands from 500 on throw, and the bad_alloc must reach this caller rather than be lost on a
  // worker.
  EXPECT_THROW(effects::for_bands(1000, int64_t(1) << 30,
                                  [](int b, int) {
                                    if (b >= 500) throw std::bad_alloc();
                                  }),
               std::bad_alloc);
  // The next call must cover each index 0 to 999 exactly once. This shows the bands passed as [b,
  // e) are disjoint and complete, and that the workers still run after the failure.
  std::vector<std::atomic<int>> seen(1000);
  effects::for_bands(1000, int64_t(1) << 30, [&](int b, int e) {
    for (int i = b; i < e; ++i) ++seen[i];
  });
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen[i], 1) << i;
}
