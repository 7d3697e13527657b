// The work of each picture command in the native engine: the undo snapshot and the effect, on the picture the Windows timing test
// uses (bench/win/frame_bench.cpp, commands_of_a_large_picture), which prints the same
// lines for the commands of the Windows program. Medians of 7, the picture put
// back between runs outside the timing.
//
//   build/native/command_bench [WxH]      (default 6000x4000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effects/blur.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/tones.h"
#include "effects/turns.h"
#include "image/TBitmap.h"
#include "image/clipboard_dib.h"
#include "image/document_state.h"

namespace {

// The Windows tests' pattern: colour x 2654435761 + y 40503 + 977 (0x00BBGGRR).
void paint(TBitmap& b, int W, int H) {
  b.SetSize(W, H);
  for (int y = 0; y < H; ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < W; ++x, p += 3) {
      const uint32_t c = (uint32_t(x) * 2654435761u + uint32_t(y) * 40503u + 977u) & 0xFFFFFF;
      p[0] = uint8_t(c >> 16);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int W = 6000, H = 4000;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &W, &H) != 2) {
    std::fprintf(stderr, "usage: command_bench [WxH]\n");
    return 2;
  }
  using effects::Film;
  const std::vector<std::pair<const char*, std::function<void(TBitmap&)>>> commands = {
      {"negatif", effects::negatif},
      {"noir et blanc", effects::noir_et_blanc},
      {"gris", effects::niveau_de_gris},
      {"teinte", effects::lumiere_en_teinte},
      {"saturation", effects::saturation_en_lumiere},
      {"sepia", [](TBitmap& b) { effects::filtre(b, TFC_sepia); }},
      {"film cyan", [](TBitmap& b) { effects::film(b, Film::cyan, false); }},
      {"film noir", [](TBitmap& b) { effects::film(b, Film::noir, false); }},
      {"gauche", effects::rotation_a_gauche},
      {"droite", effects::rotation_a_droite},
      {"180", effects::rotation_180},
      {"mirroir horizontal", effects::mirroir_horizontal},
      {"mirroir vertical", effects::mirroir_vertical},
      {"reduire", [](TBitmap& b) { effects::reduire_au_quart(b); }},
      {"flou", effects::flou_gaussien},
  };
  TBitmap picture, snapshot;
  paint(picture, W, H);
  for (const auto& [name, effect] : commands) {
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
      const auto start = std::chrono::steady_clock::now();
      take_snapshot(picture, snapshot);
      effect(picture);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      restore_snapshot(picture, snapshot);  // as "Annuler" does
    }
    std::sort(times.begin(), times.end());
    std::printf("command %-20s %8.1f ms\n", name, times[times.size() / 2]);
  }
  // The clipboard's work without a clipboard: the copy keeps the picture as it is; its
  // paste makes the 32-bit picture from what was kept; the bitmap another program reads is
  // that copy laid out as a packed DIB; the paste of such a DIB decodes it. Then a
  // free-rotation step: the series' source kept, then turned by the step.
  auto timed = [](const char* name, const std::function<void()>& work, const std::function<void()>& after) {
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
      const auto start = std::chrono::steady_clock::now();
      work();
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      after();
    }
    std::sort(times.begin(), times.end());
    std::printf("command %-20s %8.1f ms\n", name, times[times.size() / 2]);
  };
  TBitmap kept;
  timed("copier", [&] { keep_copied_part(picture, 0, 0, picture.Width(), picture.Height(), kept); }, [] {});
  TBitmap pasted;
  timed("coller", [&] { paste_of_copy(kept, pasted); }, [&] {
    TBitmap none;
    pasted.Swap(none);
  });
  std::vector<uint8_t> dib;
  timed(
      "copie lue",
      [&] {
        dib.resize(copied_dib_size(kept));
        write_copied_dib(kept, dib.data());
      },
      [] {});
  timed("coller d'ailleurs", [&] { decode_clipboard_dib(dib.data(), dib.size(), pasted); }, [&] {
    TBitmap none;
    pasted.Swap(none);
  });
  TBitmap source;
  timed(
      "rotation libre",
      [&] {
        take_snapshot(picture, snapshot);
        source.Assign(picture);
        effects::rotation_libre(source, effects::angle_apres_le_pas(0, 1.0), picture);
      },
      [&] { restore_snapshot(picture, snapshot); });
  return 0;
}
