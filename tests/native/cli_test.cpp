// ondrelle-cli run as a program on small pictures: its output must be what the effect
// functions give in process, and bad input must fail loudly without leaving a file.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "effects/blur.h"
#include "effects/colour_count.h"
#include "effects/crop.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/resize.h"
#include "effects/tones.h"
#include "effects/turns.h"
#include "effects_reference.h"
#include "cli_batch.h"
#include "image/colour_profile.h"
#include "image/picture_file.h"
#include "support/picture_test_support.h"

namespace fs = std::filesystem;

namespace {

struct Result {
  int status;
  std::string out;
};

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("ondrelle_cli_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // 24-bit and 8-bit inputs with odd sizes.
    auto colour = ref::random_picture(13, 7, pf24bit, 1);
    save_picture(path("in24.bmp"), *colour, PictureKind::bmp);
    auto palette = ref::random_picture(6, 9, pf8bit, 2);
    save_picture(path("in8.bmp"), *palette, PictureKind::bmp);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }

  // `shell` goes before the command, in the same shell (limits, say).
  Result run(const std::string& args, const std::string& shell = "") const {
    // Bounded: a run that waited for ever (on a FIFO, say) fails instead of hanging.
    const std::string command =
        shell + "timeout 600 " + std::string(ONDRELLE_CLI) + " " + args + " 2>" + path("stderr.txt");
    Result r{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  std::string error_text() const {
    std::ifstream f(path("stderr.txt"));
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::unique_ptr<TBitmap> load(const std::string& name) const {
    auto b = std::make_unique<TBitmap>();
    load_picture(path(name), *b);
    return b;
  }

  fs::path dir;
};

using Effect = std::function<void(TBitmap&)>;

}  // namespace

TEST_F(Cli, EveryEffectGivesWhatTheFunctionGivesInProcess) {
  using effects::Film;
  const struct {
    const char* option;
    Effect effect;
  } cases[] = {
      {"--en-noir-et-blanc", effects::noir_et_blanc},
      {"--gris", effects::niveau_de_gris},
      {"--effectuer-un-negatif", effects::negatif},
      {"--remplacer-la-lumiere-par-la-teinte", effects::lumiere_en_teinte},
      {"--saturation", effects::saturation_en_lumiere},
      {"--effectuer-un-flou-gaussien", effects::flou_gaussien},
      {"--rotation-circulaire-a-gauche", effects::rotation_a_gauche},
      {"--rotation-droite", effects::rotation_a_droite},
      {"--rotation-circulaire-de-180", effects::rotation_180},
      {"--mirroir-horizontal", effects::mirroir_horizontal},
      {"--miroir-vertical", effects::mirroir_vertical},
      {"--reduire-cette-image-a-un-quart-de-sa-surface", [](TBitmap& b) { effects::reduire_au_quart(b); }},
      {"--rouge", [](TBitmap& b) { effects::filtre(b, TFC_rouge); }},
      {"--filtre-orange", [](TBitmap& b) { effects::filtre(b, TFC_orange); }},
      {"--sepia", [](TBitmap& b) { effects::filtre(b, TFC_sepia); }},
      {"--rose", [](TBitmap& b) { effects::filtre(b, TFC_rose); }},
      {"--le-film-de-cyan", [](TBitmap& b) { effects::film(b, Film::cyan, false); }},
      {"--le-film-de-magenta=maj", [](TBitmap& b) { effects::film(b, Film::magenta, true); }},
      {"--film-jaune", [](TBitmap& b) { effects::film(b, Film::jaune, false); }},
      {"--film-noir=ctrl", [](TBitmap& b) { effects::film(b, Film::noir, true); }},
      {"--rotation 10", [](TBitmap& b) {
         TBitmap source;
         source.Assign(b);
         effects::rotation_libre(source, effects::angle_apres_le_pas(0, 10), b);
       }},
      {"--negatif --rotation-gauche --flou", [](TBitmap& b) {
         effects::negatif(b);
         effects::rotation_a_gauche(b);
         effects::flou_gaussien(b);
       }},
      // Consecutive steps are one series: the source is turned once by their sum.
      {"--rotation 10 --rotation=-25.5", [](TBitmap& b) {
         TBitmap source;
         source.Assign(b);
         const double a = effects::angle_apres_le_pas(effects::angle_apres_le_pas(0, 10), -25.5);
         effects::rotation_libre(source, a, b);
       }},
  };
  // Input pictures are 13 x 7 and 6 x 9.
  auto resized = [](int w24, int h24, int w8, int h8) {
    return [=](TBitmap& b) { effects::redimensionner(b, b.Width() == 13 ? w24 : w8, b.Width() == 13 ? h24 : h8); };
  };
  const struct {
    const char* option;
    Effect effect;
  } sizes[] = {
      {"--redimensionner 26x3", resized(26, 3, 26, 3)},
      {"--redimensionner=20x", resized(20, 11, 20, 30)},
      {"--taille x18", resized(33, 18, 12, 18)},
      {"--redimensionner 50% --negatif", [&](TBitmap& b) {
         resized(6, 4, 3, 4)(b);  // halves to even
         effects::negatif(b);
       }},
      // What lies beyond the picture is left out: 3 x 5 of the 6 x 9 picture from (3, 4).
      {"--recadrer 5x5+3+4", [](TBitmap& b) {
         TBitmap kept;
         effects::recadrer_depuis(b, {3, 4, 8, 9}, kept);
         b.Swap(kept);
       }},
      {"--recadrer=4x2 --rotation-gauche", [](TBitmap& b) {
         TBitmap kept;
         effects::recadrer_depuis(b, {0, 0, 4, 2}, kept);
         b.Swap(kept);
         effects::rotation_a_gauche(b);
       }},
  };
  for (const char* input : {"in24.bmp", "in8.bmp"})
    for (const auto& c : sizes) {
      const Result r = run(path(input) + " " + c.option + " -o " + path("out.bmp"));
      ASSERT_EQ(r.status, 0) << c.option << ": " << error_text();
      auto want = load(input);
      c.effect(*want);
      auto got = load("out.bmp");
      EXPECT_EQ(got->Width(), want->Width()) << c.option;
      EXPECT_EQ(got->Height(), want->Height()) << c.option;
      EXPECT_TRUE(ref::colours(*got) == ref::colours(*want)) << c.option << " on " << input;
      fs::remove(path("out.bmp"));
    }
  for (const char* input : {"in24.bmp", "in8.bmp"})
    for (const auto& c : cases) {
      const Result r = run(path(input) + " " + c.option + " -o " + path("out.bmp"));
      ASSERT_EQ(r.status, 0) << c.option << ": " << error_text();
      auto want = load(input);
      c.effect(*want);
      auto got = load("out.bmp");
      EXPECT_EQ(got->Width(), want->Width()) << c.option;
      EXPECT_TRUE(ref::colours(*got) == ref::colours(*want)) << c.option << " on " << input;
      fs::remove(path("out.bmp"));
    }
}

TEST_F(Cli, CountPrintsTheNumberAtItsPlaceInTheSequence) {
  auto picture = load("in24.bmp");
  const uint32_t before = effects::nombre_de_couleurs(*picture);
  effects::noir_et_blanc(*picture);
  const uint32_t after = effects::nombre_de_couleurs(*picture);
  const Result r = run(path("in24.bmp") + " --compter --noir-et-blanc --afficher-le-nombre-de-couleurs-de-cette-image -o " +
                       path("out.png"));
  EXPECT_EQ(r.status, 0) << error_text();
  EXPECT_EQ(r.out, std::to_string(before) + "\n" + std::to_string(after) + "\n");
  // Counting alone needs no output file.
  const Result alone = run(path("in8.bmp") + " --compter");
  EXPECT_EQ(alone.status, 0) << error_text();
  auto eight = load("in8.bmp");
  EXPECT_EQ(alone.out, std::to_string(effects::nombre_de_couleurs(*eight)) + "\n");
}

TEST_F(Cli, HelpListsTheMenuNames) {
  const Result r = run("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"--effectuer-un-negatif", "--rotation-circulaire-de-180", "\"Rotation circulaire de 180°\"",
                           "--afficher-le-nombre-de-couleurs-de-cette-image", "--le-film-de-noir[=maj]",
                           "--rouge", "\"&Rouge\"", "--rotation DEGRÉS",
                           "--redimensionner TAILLE, --taille", "--recadrer ZONE"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST_F(Cli, BadInputFailsWithAMessageAndNoOutputFile) {
  std::ofstream(path("garbage.bmp")) << "BM this is not a picture";
  TBitmap line;  // turned 45 degrees: about 741,000 pixels square, beyond the limit
  line.SetSize(1 << 20, 1);
  save_picture(path("line.bmp"), line, PictureKind::bmp);
  const struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {path("missing.bmp") + " --negatif -o " + path("out.bmp"), 1, "missing.bmp"},
      {path("garbage.bmp") + " --negatif -o " + path("out.bmp"), 1, "garbage.bmp"},
      {path("in24.bmp") + " --negatiff -o " + path("out.bmp"), 2, "--negatiff"},
      {path("in24.bmp") + " --rotation quarante -o " + path("out.bmp"), 2, "quarante"},
      {path("in24.bmp") + " --rotation", 2, "--rotation"},
      {path("in24.bmp") + " --negatif=maj -o " + path("out.bmp"), 2, "--negatif=maj"},
      {path("in24.bmp") + " --negatif", 2, "-o"},
      {path("in24.bmp") + " --negatif -o " + path("out.jpe"), 2, "out.jpe"},
      {path("in24.bmp") + " --negatif -o " + path("out.txt"), 2, "out.txt"},
      {"--negatif -o " + path("out.bmp"), 2, "entrée"},
      {path("in24.bmp") + " " + path("in8.bmp") + " -o " + path("out.bmp"), 2, "in8.bmp"},
      {path("in24.bmp") + " --negatif -o " + path("no_such_folder/out.bmp"), 1, "out.bmp"},
      {path("line.bmp") + " --negatif --rotation 45 -o " + path("out.bmp"), 1, "impossible d'appliquer « --rotation »"},
      {path("in24.bmp") + " --redimensionner 0x5 -o " + path("out.bmp"), 2, "0x5"},
      {path("in24.bmp") + " --redimensionner", 2, "--redimensionner"},
      {path("in24.bmp") + " --redimensionner 100000x100000 -o " + path("out.bmp"), 1,
       "impossible d'appliquer « --redimensionner »"},
      {path("in24.bmp") + " --recadrer 5x0+1+1 -o " + path("out.bmp"), 2, "5x0+1+1"},
      {path("in24.bmp") + " --recadrer", 2, "--recadrer"},
      {path("in24.bmp") + " --recadrer 5x3+13+0 -o " + path("out.bmp"), 1, "hors de l'image"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(error_text().find(c.says), std::string::npos) << c.args << " said: " << error_text();
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "in24.bmp" || name == "in8.bmp" || name == "garbage.bmp" || name == "line.bmp" ||
                  name == "stderr.txt")
          << c.args << " left " << name;
    }
  }
  // A failure leaves an existing output exactly as it was.
  std::ofstream(path("kept.bmp")) << "previous content";
  EXPECT_EQ(run(path("garbage.bmp") + " --negatif -o " + path("kept.bmp")).status, 1);
  std::ifstream kept(path("kept.bmp"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "previous content");
}

// Every failure is told in the program's own French words for its cause, never in a
// library's English: a file libjpeg refuses, a missing one, a result too large, a disk
// that fills up (a file-size limit), and a batch's failed file.
TEST_F(Cli, FailuresAreToldInFrenchByTheirCause) {
  std::ofstream(path("png-like.jpg")) << "\x89P and then nothing a picture has";
  TBitmap line;
  line.SetSize(1 << 20, 1);
  save_picture(path("line.bmp"), line, PictureKind::bmp);
  auto noisy = ref::random_picture(300, 200, pf24bit, 3);
  save_picture(path("noisy.bmp"), *noisy, PictureKind::bmp);
  const std::string damaged = "le fichier est endommagé ou ce n'est pas une image que ce programme sait lire";
  const struct {
    std::string shell, args, says;
  } cases[] = {
      {"", path("png-like.jpg") + " --negatif -o " + path("out.png"),
       "impossible de lire « " + path("png-like.jpg") + " » : " + damaged + "\n"},
      {"", path("missing.bmp") + " -o " + path("out.png"),
       "impossible de lire « " + path("missing.bmp") + " » : le fichier n'existe pas\n"},
      {"", path("line.bmp") + " --rotation 45 -o " + path("out.bmp"),
       "impossible d'appliquer « --rotation » : l'image est trop grande\n"},
      {"trap '' XFSZ; ulimit -f 8; ", path("noisy.bmp") + " -o " + path("out.png"),
       "impossible d'écrire « " + path("out.png") + " » : le disque est plein\n"},
      {"", path("png-like.jpg") + " " + path("noisy.bmp") + " -o " + path("batch") + "/",
       "  " + path("png-like.jpg") + " : lecture impossible : " + damaged + "\n"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args, c.shell);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_NE(error_text().find(c.says), std::string::npos) << c.args << " said: " << error_text();
  }
}

// An input is read as what its content is, whatever its name; an output is written in
// the format of the last extension in its name.
TEST_F(Cli, InputsAreReadAsTheirContentAndOutputsWrittenAsTheirLastExtension) {
  fs::copy_file(path("in24.bmp"), path("scan.png"));   // a BMP under a PNG's name
  fs::copy_file(path("in24.bmp"), path("photo.dat"));  // and under no picture name at all
  auto expected = load("in24.bmp");
  effects::negatif(*expected);
  const struct {
    const char* input;
    const char* output;
    PictureKind written;
  } cases[] = {
      {"scan.png", "out.bmp.png", PictureKind::png},
      {"photo.dat", "out.png.tif", PictureKind::tiff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(run(path(c.input) + " --negatif -o " + path(c.output)).status, 0) << error_text();
    std::ifstream f(path(c.output), std::ios::binary);
    const std::string head(std::istreambuf_iterator<char>(f), {});
    EXPECT_EQ(picture_kind_of_content(reinterpret_cast<const uint8_t*>(head.data()), head.size()), c.written);
    auto written = load(c.output);
    EXPECT_EQ(ref::colours(*written), ref::colours(*expected));
  }
}

TEST_F(Cli, ManyPicturesGoIntoOneFolder) {
  fs::create_directories(dir / "photos" / "inner");
  save_picture(path("photos/b10.bmp"), *ref::random_picture(5, 4, pf24bit, 3), PictureKind::bmp);
  save_picture(path("photos/b2.png"), *ref::random_picture(7, 3, pf24bit, 4), PictureKind::png);
  save_picture(path("photos/inner/deep.png"), *ref::random_picture(2, 2, pf24bit, 5), PictureKind::png);
  std::ofstream(path("photos/broken.jpg")) << "not a picture";
  std::ofstream(path("photos/notes.txt")) << "not a picture either";

  const Result r = run(path("photos") + " " + path("in24.bmp") + " --negatif --compter -o " + path("out/") +
                       " --format png");
  EXPECT_EQ(r.status, 1) << "one input failed";
  EXPECT_NE(error_text().find("broken.jpg"), std::string::npos) << error_text();
  EXPECT_NE(error_text().find("1 échec"), std::string::npos) << error_text();
  // Every good picture written, as the effect gives it; folders inside are not entered.
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(dir / "out")) written.push_back(e.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"b10.png", "b2.png", "in24.png"}));
  for (const auto& [in, out] : {std::pair<std::string, std::string>{"photos/b10.bmp", "out/b10.png"},
                                {"photos/b2.png", "out/b2.png"}, {"in24.bmp", "out/in24.png"}}) {
    auto want = load(in);
    effects::negatif(*want);
    EXPECT_TRUE(ref::colours(*load(out)) == ref::colours(*want)) << out;
    // Counts name their picture.
    EXPECT_NE(r.out.find(path(in) + " : "), std::string::npos) << r.out;
  }

  // A clean run succeeds; without --format each keeps its own kind; a folder given as
  // an existing folder needs no trailing slash.
  fs::remove(dir / "photos" / "broken.jpg");
  fs::create_directories(dir / "same");
  EXPECT_EQ(run(path("photos") + " --gris -o " + path("same")).status, 0) << error_text();
  EXPECT_TRUE(fs::exists(dir / "same" / "b10.bmp") && fs::exists(dir / "same" / "b2.png"));
}

TEST_F(Cli, ManyPicturesRefuseToOverwrite) {
  fs::create_directories(dir / "other");
  save_picture(path("other/in24.png"), *ref::random_picture(3, 3, pf24bit, 6), PictureKind::png);
  const struct {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      // Two inputs that would write one file: the first runs, the second is refused.
      {path("in24.bmp") + " " + path("other/in24.png") + " -o " + path("out/") + " --format png", 1, "même fichier de sortie"},
      // Output over an input.
      {path("other/in24.png") + " " + path("in8.bmp") + " --negatif -o " + path("other/") + " --format png", 1,
       "remplacerait"},
      {path("in24.bmp") + " --negatif -o " + path("out/") + " --format jpe", 2, "jpe"},
      {path("empty_folder") + " --negatif -o " + path("out/"), 2, "aucune image"},
  };
  fs::create_directories(dir / "empty_folder");
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(error_text().find(c.says), std::string::npos) << c.args << " said: " << error_text();
  }
  TBitmap kept;
  load_picture(path("other/in24.png"), kept);
  EXPECT_EQ(kept.Width(), 3) << "the input stayed as it was";
}

namespace {

// A path for the shell, whatever bytes it holds.
std::string quoted(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The negative of picture `seed`, as a batch run must write it.
std::vector<std::vector<uint32_t>> negative_of(int seed) {
  auto want = ref::random_picture(3, 2, pf24bit, seed);
  effects::negatif(*want);
  return ref::colours(*want);
}

// Display P3: DCI-P3's primaries, D65 white, sRGB's curve.
std::vector<uint8_t> display_p3_profile() {
  const cmsCIExyY white{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
  const cmsFloat64Number srgb_curve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* c = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
  cmsToneCurve* curves[3] = {c, c, c};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(c);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

}  // namespace

// Names the file system keeps apart stay apart: names differing only by case, names whose
// temporaries once shared a hash, names that are not UTF-8 (each read and written under
// its own bytes, even when they read alike once converted), given as a folder or one by
// one.
TEST_F(Cli, ManyPicturesKeepEveryNameApart) {
  const std::vector<std::string> names = {"Photo.bmp", "photo.bmp", "img45999.bmp", "img1497306.bmp",
                                          "a\xff.bmp", "a\xfe.bmp",  "\xe9t\xe9.bmp", "\xc3\xa9t\xc3\xa9.bmp"};
  ASSERT_TRUE(folder_keeps_case(dir.string())) << "the test folder must tell case apart";
  fs::create_directories(dir / "in");
  for (size_t k = 0; k < names.size(); ++k)
    save_picture((dir / "in" / names[k]).string(), *ref::random_picture(3, 2, pf24bit, int(10 + k)), PictureKind::bmp);
  // What a run killed while writing left in the output folder.
  fs::create_directories(dir / "out");
  std::ofstream(dir / "out" / "~ondrelle-00000001-00000002.tmp") << "half";

  std::string one_by_one;
  for (const std::string& n : names) one_by_one += " " + quoted(dir / "in" / n);
  for (const std::string& inputs : {quoted(dir / "in"), one_by_one}) {
    const Result r = run(inputs + " --negatif -o " + quoted(dir / "out") + "/ --format png");
    EXPECT_EQ(r.status, 0) << error_text();
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(dir / "out")) written.push_back(e.path().filename().string());
    EXPECT_EQ(written.size(), names.size()) << ::testing::PrintToString(written);
    for (size_t k = 0; k < names.size(); ++k) {
      const fs::path out = dir / "out" / (names[k].substr(0, names[k].size() - 4) + ".png");
      ASSERT_TRUE(fs::exists(out)) << names[k];
      TBitmap got;
      load_picture(out.string(), got);
      EXPECT_TRUE(ref::colours(got) == negative_of(int(10 + k))) << names[k];
    }
    fs::remove_all(dir / "out");
  }

  // Where case is not told apart, two such names would write one file: the second is
  // refused instead of silently replacing the first.
  const std::vector<Tbatch_job> jobs =
      batch_jobs({path("in/Photo.bmp"), path("in/photo.bmp"), path("in/img45999.bmp")}, path("out"), "png", false);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].refused, "");
  EXPECT_NE(jobs[1].refused.find("même fichier de sortie"), std::string::npos) << jobs[1].refused;
  EXPECT_EQ(jobs[2].refused, "");
}

// What is not a regular file is refused at once, never opened: a FIFO would block the run
// for ever, a device would be read without end. The other pictures are written.
TEST_F(Cli, FifosAndDevicesAreRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(path("pipe.bmp").c_str(), 0600), 0);
  fs::create_directories(dir / "in");
  ASSERT_EQ(::mkfifo(path("in/pipe.png").c_str(), 0600), 0);
  save_picture(path("in/good.bmp"), *ref::random_picture(3, 2, pf24bit, 7), PictureKind::bmp);
  const struct {
    std::string args;
    int status;
    const char* says;
    const char* written;  // the output expected, if any
  } cases[] = {
      {path("pipe.bmp") + " " + path("in24.bmp") + " -o " + path("out/"), 1, "tube nommé (FIFO)", "out/in24.bmp"},
      {"/dev/zero " + path("in24.bmp") + " -o " + path("out2/") + " --format png", 1, "périphérique", "out2/in24.png"},
      // Inside a folder, only regular files are pictures.
      {path("in") + " -o " + path("out3/"), 0, "", "out3/good.bmp"},
      {path("pipe.bmp") + " --negatif -o " + path("single.bmp"), 1, "tube nommé (FIFO)", nullptr},
      {path("in24.bmp") + " --negatif -o " + path("pipe.bmp"), 1, "tube nommé (FIFO)", nullptr},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << " said: " << error_text();
    EXPECT_NE(error_text().find(c.says), std::string::npos) << c.args << " said: " << error_text();
    if (c.written) {
      EXPECT_TRUE(fs::is_regular_file(dir / c.written)) << c.args;
    }
  }
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.bmp")) << "never replaced by a file";
}

// A run over many files reads its output folder once, not once a file: a whole folder of
// tiny pictures goes through (bench/batch_names.sh times 10,000 against 20,000).
TEST_F(Cli, TwentyThousandFilesGoThrough) {
  const fs::path in = fs::exists("/dev/shm") ? fs::path("/dev/shm") / ("ondrelle_cli_many_" + std::to_string(::getpid()))
                                             : dir / "many";
  fs::remove_all(in);
  fs::create_directories(in / "in");
  const std::string bmp = path("in24.bmp");
  for (int k = 0; k < 20000; ++k) fs::copy_file(bmp, in / "in" / ("p" + std::to_string(k) + ".bmp"));
  const Result r = run(quoted(in / "in") + " --negatif -o " + quoted(in / "out") + "/");
  EXPECT_EQ(r.status, 0) << error_text();
  size_t written = 0;
  for (const auto& e : fs::directory_iterator(in / "out")) written += e.path().extension() == ".bmp";
  EXPECT_EQ(written, 20000u);
  auto want = load("in24.bmp");
  effects::negatif(*want);
  TBitmap last;
  load_picture((in / "out" / "p19999.bmp").string(), last);
  EXPECT_TRUE(ref::colours(last) == ref::colours(*want));
  fs::remove_all(in);
}

// --vers-srgb: photos in Adobe RGB and Display P3 (profiles embedded by ImageMagick, in
// JPEG and PNG) come out as ImageMagick's -profile converts the same files, with the sRGB
// profile; a picture without a profile comes out with its own pixels.
TEST_F(Cli, VersSrgbConvertsLikeImageMagickAndWritesTheSrgbProfile) {
  using namespace picture_test;
  const std::string icc = "/usr/share/color/icc/ghostscript/";
  write_bytes(path("p3.icc"), display_p3_profile());
  write_ppm(path("photo.ppm"), varied_picture(120, 80));
  const std::string convert = std::string(convert_tool) + " ";
  for (const std::string& profile : {icc + "a98.icc", path("p3.icc")})
    for (const char* extension : {".png", ".jpg"}) {
      SCOPED_TRACE(profile + extension);
      const std::string tagged = path(std::string("tagged") + extension);
      ASSERT_TRUE(picture_test::run(convert + path("photo.ppm") + " -quality 95 -profile " + profile + " " + tagged));
      ASSERT_TRUE(picture_test::run(convert + tagged + " -intent relative -black-point-compensation -profile " + icc +
                                    "srgb.icc " + path("want.ppm")));
      ASSERT_EQ(run(tagged + " --vers-srgb -o " + path("out.png")).status, 0) << error_text();
      EXPECT_LE(max_difference(bitmap_rgb(*load("out.png")), read_ppm(path("want.ppm"))), 2);
      ASSERT_TRUE(picture_test::run(convert + path("out.png") + " " + path("out.icc")));
      EXPECT_TRUE(read_bytes(path("out.icc")) == srgb_profile());
    }
  ASSERT_EQ(run(path("in24.bmp") + " --vers-srgb -o " + path("same.png")).status, 0) << error_text();
  EXPECT_TRUE(bitmap_rgb(*load("same.png")) == bitmap_rgb(*load("in24.bmp")));
}

// An animation is written as the program saves it: whole (its own bytes, every frame)
// when its shown picture is unchanged and the format is its own, else that picture
// alone, with a note saying so.
TEST_F(Cli, AnAnimationIsWrittenWholeOnlyUnchangedAndInItsOwnFormat) {
  using picture_test::read_bytes;
  ASSERT_EQ(std::system((std::string(picture_test::convert_tool) + " -delay 10 -size 20x16 xc:red xc:green xc:blue " +
                         "-loop 0 " + path("anim.gif")).c_str()),
            0);
  std::string frames;
  for (int i = 0; i < 3; ++i) {
    const std::string f = path("f" + std::to_string(i) + ".png");
    ASSERT_EQ(std::system((std::string(picture_test::convert_tool) + " -size 20x16 xc:'rgb(" + std::to_string(60 * i) +
                           ",30,90)' " + f).c_str()),
              0);
    frames += " " + f;
  }
  ASSERT_EQ(std::system(("img2webp -lossless" + frames + " -o " + path("anim.webp") + " >/dev/null 2>&1").c_str()), 0);
  // The frames giflib's giftext or libwebp's webpmux count in a file; 0 when unreadable.
  auto frames_in = [&](const std::string& file) {
    const bool gif = file.substr(file.size() - 4) == ".gif";
    FILE* p = popen(((gif ? "giftext " : "webpmux -info ") + path(file) + " 2>/dev/null").c_str(), "r");
    std::string out;
    char buffer[256];
    while (size_t n = p ? fread(buffer, 1, sizeof buffer, p) : 0) out.append(buffer, n);
    if (p) pclose(p);
    if (gif) {
      int count = 0;
      for (size_t at = 0; (at = out.find("Image #", at)) != std::string::npos; ++at) ++count;
      return count;
    }
    if (const size_t at = out.find("Number of frames: "); at != std::string::npos) return std::atoi(&out[at + 18]);
    return out.find("Canvas size") != std::string::npos ? 1 : 0;  // a still picture
  };
  const struct {
    const char* name;
    std::string args;
    const char* output;
    int frames;
  } cases[] = {
      {"GIF to GIF", path("anim.gif"), "same.gif", 3},
      {"WebP to WebP", path("anim.webp"), "same.webp", 3},
      {"changed and changed back", path("anim.gif") + " --negatif --negatif", "back.gif", 3},
      {"an effect", path("anim.gif") + " --negatif", "changed.gif", 1},
      {"an effect on WebP", path("anim.webp") + " --rotation-droite", "changed.webp", 1},
      {"another format", path("anim.gif"), "other.webp", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(c.args + " -o " + path(c.output)).status, 0) << error_text();
    EXPECT_EQ(frames_in(c.output), c.frames);
    const bool noted = error_text().find("contient une animation de 3 images : seule la première est écrite") !=
                       std::string::npos;
    EXPECT_EQ(noted, c.frames == 1) << error_text();
  }
  EXPECT_EQ(read_bytes(path("same.gif")), read_bytes(path("anim.gif")));
  EXPECT_EQ(read_bytes(path("same.webp")), read_bytes(path("anim.webp")));
  // Many at once follow the same rule.
  ASSERT_EQ(run(path("anim.gif") + " " + path("anim.webp") + " -o " + path("many/")).status, 0) << error_text();
  EXPECT_EQ(frames_in("many/anim.gif"), 3);
  EXPECT_EQ(frames_in("many/anim.webp"), 3);
  ASSERT_EQ(run(path("anim.gif") + " " + path("anim.webp") + " --gris -o " + path("grey/")).status, 0) << error_text();
  EXPECT_EQ(frames_in("grey/anim.gif"), 1);
  EXPECT_EQ(frames_in("grey/anim.webp"), 1);
  EXPECT_NE(error_text().find("« " + path("anim.webp") + " » contient une animation de 3 images"), std::string::npos)
      << error_text();
}
