// Figures measured under wine in the real frame, for bench/README.md: one repaint of a large
// picture and of the chrominance panel, the undo snapshot, pictures that take a new size.
// Run on demand (never by ctest): wine frame_bench.exe in build/<dir>/windows. Each figure
// is a median, printed beside a plain copy of the same memory where one makes sense.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <psapi.h>

#include "support/document_fixtures.h"
#include "views/U_chrominance.h"
#include "views/U_main_window.h"
#include "views/view_geometry.h"

namespace {

using namespace docfix;
using harness::frame_fixture;
using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One repaint as the reticle's timer makes it: invalidate, then UpdateWindow.
double repaint_ms() {
  const auto start = clock_type::now();
  InvalidateRect(main_window->hwindow, nullptr, FALSE);
  UpdateWindow(main_window->hwindow);
  return ms_since(start);
}

TEST_F(frame_fixture, paint_of_a_large_picture) {
  reset_document(6000, 4000, 1);
  MoveWindow(main_window->hwindow, 60, 0, 1340, 788, FALSE);
  show_reticle = true;
  for (double z : {0.5, 0.1, 1.0, 24.0, 1e6}) {
    zoom_coefficient = z;
    repaint_ms();  // the first paint at a size meets fresh memory
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) times.push_back(repaint_ms());
    std::printf("6000 x 4000 picture at zoom %g in a 1340 x 788 view, one repaint: median %.2f ms, best %.2f ms\n",
                z, median(times), *std::min_element(times.begin(), times.end()));
  }
  show_reticle = false;

  // The chrominance panel as a mouse move over it repaints it.
  MoveWindow(panel_chrominance->hwindow, 0, 0, 202, 790, FALSE);  // client 200 x 788
  harness::move_cursor_to(panel_chrominance->hwindow, 100, 100);
  TMessage move{WM_MOUSEMOVE, 0, MAKELPARAM(100, 600), 0};
  std::vector<double> times;
  for (int i = 0; i < 31; ++i) {
    const auto start = clock_type::now();
    panel_chrominance->WMMousemove(move);
    times.push_back(ms_since(start));
  }
  std::printf("200 x 788 chrominance panel, one repaint on a mouse move: median %.2f ms, best %.2f ms\n",
              median(times), *std::min_element(times.begin(), times.end()));
  reset_document();
}

// An effect's snapshot and a restore of a 6000 × 4000 picture (DIB section memory) against
// two plain copies of its memory, and the first snapshot, whose memory is new.
TEST_F(frame_fixture, snapshot_of_a_large_picture) {
  reset_document(6000, 4000, 1);
  std::vector<double> first, pair, copies;
  const size_t bytes = size_t(image_bitmap->RowBytes()) * image_bitmap->Height();
  std::vector<uint8_t> other(bytes, 0);
  for (int i = 0; i < 9; ++i) {
    document_history.clear();
    const auto start = clock_type::now();
    window_main->Annuler_cette_fonction();
    first.push_back(ms_since(start));
  }
  for (int i = 0; i < 9; ++i) {
    auto start = clock_type::now();
    window_main->Annuler_cette_fonction();
    window_main->Replacer_cette_image();
    pair.push_back(ms_since(start));
    start = clock_type::now();
    std::memcpy(other.data(), image_bitmap->Bits(), bytes);
    std::memcpy(image_bitmap->Bits(), other.data(), bytes);
    copies.push_back(ms_since(start));
  }
  std::printf("6000 x 4000: first snapshot %.1f ms, snapshot + restore %.1f ms, two plain copies %.1f ms "
              "(ratio %.2f; medians of 9)\n",
              median(first), median(pair), median(copies), median(pair) / median(copies));
  reset_document();
}

// Pictures that take a new size: a new 6000 x 4000 bitmap of a width no earlier picture had
// (as a file opens into), the same again right after one of that size was freed (the next
// photo of the same camera), three quarter turns of a picture just made (each takes its
// snapshot), and the snapshot that follows them.
TEST_F(frame_fixture, new_size_of_a_large_picture) {
  std::vector<double> fresh, again, turns[3], snapshot;
  for (int rep = 0; rep < 5; ++rep) {
    const int w = 6000 + 4 * (rep + 1);
    for (std::vector<double>* times : {&fresh, &again}) {
      TBitmap b;
      const auto start = clock_type::now();
      b.SetSize(w, 4000);
      times->push_back(ms_since(start));
    }
    reset_document(w, 4000, 1);
    for (std::vector<double>& times : turns) {
      const auto start = clock_type::now();
      window_main->Rotation_circulaire_a_gauche();
      times.push_back(ms_since(start));
    }
    const auto start = clock_type::now();
    window_main->Annuler_cette_fonction();
    snapshot.push_back(ms_since(start));
  }
  std::printf("about 6000 x 4000: new bitmap %.1f ms, again at the size just freed %.1f ms; quarter turns "
              "%.1f, %.1f, %.1f ms; snapshot after them %.1f ms (medians of 5)\n",
              median(fresh), median(again), median(turns[0]), median(turns[1]), median(turns[2]), median(snapshot));
  reset_document();
}

// Each picture command on a large picture (6000 x 4000, or COMMAND_TIMES_SIZE=WxH), its
// snapshot included, medians of 7; "Annuler" puts the picture back between runs, outside
// the timing. bench/command_bench.cpp prints the same lines for the same work in the native
// engine; bench/commands_wine_vs_native.sh runs both in turns.
TEST_F(frame_fixture, commands_of_a_large_picture) {
  int W = 6000, H = 4000;
  if (const char* size = std::getenv("COMMAND_TIMES_SIZE")) std::sscanf(size, "%dx%d", &W, &H);
  reset_document(W, H, 1);
  const struct {
    const char* name;
    void (Twindow_Main::*method)();
  } commands[] = {
      {"negatif", &Twindow_Main::effectuer_un_negatif},
      {"noir et blanc", &Twindow_Main::effet_En_noir_et_blanc},
      {"gris", &Twindow_Main::effet_En_niveau_de_gris},
      {"teinte", &Twindow_Main::Remplacer_la_lumiere_par_la_teinte},
      {"saturation", &Twindow_Main::Remplacer_la_saturation_par_la_lumiere},
      {"sepia", &Twindow_Main::Effet_bitmap_filtre_sepia},
      {"film cyan", &Twindow_Main::le_film_de_cyan},
      {"film noir", &Twindow_Main::le_film_de_noir},
      {"gauche", &Twindow_Main::Rotation_circulaire_a_gauche},
      {"droite", &Twindow_Main::Rotation_circulaire_a_droite},
      {"180", &Twindow_Main::Rotation_circulaire_180_degres},
      {"mirroir horizontal", &Twindow_Main::Effectuer_un_mirroir_horizontal},
      {"mirroir vertical", &Twindow_Main::Effectuer_un_mirroir_verticale},
      {"reduire", &Twindow_Main::Reduire_cette_image_a_un_quart},
      {"flou", &Twindow_Main::Effet_Floux_gaussien},
  };
  for (const auto& c : commands) {
    std::vector<double> times;
    for (int i = 0; i < 7; ++i) {
      const auto start = clock_type::now();
      (window_main->*c.method)();
      times.push_back(ms_since(start));
      window_main->Replacer_cette_image();
    }
    std::printf("command %-20s %8.1f ms\n", c.name, median(times));
  }
  // The clipboard: a copy of the picture, then its paste (no question asked); the bitmap
  // another program reads from that copy (here read by the program itself, through the
  // clipboard: made when asked, handed to the system, read back); the paste of a bitmap
  // another program put there (a 32-bit DIB, as a copy leaves it). The paste cannot be
  // undone (it is no change of the picture), so the rotation below starts again from the
  // 24-bit picture the native side turns: a free-rotation step, put back by "Annuler", the
  // series started again each time.
  std::vector<double> copy, paste, read, theirs, rotation;
  TBitmap picture;  // the 24-bit picture each copy starts from, as the native side's
  picture.Assign(*image_bitmap);
  for (int i = 0; i < 7; ++i) {
    auto start = clock_type::now();
    window_main->Copier_une_image();
    copy.push_back(ms_since(start));
    picture_modified = false;
    start = clock_type::now();
    window_main->Coller_une_image();
    paste.push_back(ms_since(start));
    image_bitmap->Assign(picture);
  }
  std::vector<uint8_t> block;
  for (int i = 0; i < 7; ++i) {
    window_main->Copier_une_image();
    const auto start = clock_type::now();
    OpenClipboard(window_main->hwindow);
    if (auto* dib = static_cast<const uint8_t*>(GlobalLock(GetClipboardData(CF_DIB)))) {
      read.push_back(ms_since(start));
      if (block.empty()) block.assign(dib, dib + GlobalSize(GetClipboardData(CF_DIB)));
      GlobalUnlock(GetClipboardData(CF_DIB));
    }
    CloseClipboard();
  }
  for (int i = 0; i < 7 && !block.empty(); ++i) {
    OpenClipboard(window_main->hwindow);
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
    std::memcpy(GlobalLock(h), block.data(), block.size());
    GlobalUnlock(h);
    SetClipboardData(CF_DIB, h);
    CloseClipboard();
    picture_modified = false;
    const auto start = clock_type::now();
    window_main->Coller_une_image();
    theirs.push_back(ms_since(start));
  }
  reset_document(W, H, 1);
  for (int i = 0; i < 7; ++i) {
    const auto start = clock_type::now();
    window_main->Rotation_dans_ce_sens(1.0);
    rotation.push_back(ms_since(start));
    window_main->Replacer_cette_image();
    window_main->angle_de_depart = 0;
  }
  std::printf("command %-20s %8.1f ms\n", "copier", median(copy));
  std::printf("command %-20s %8.1f ms\n", "coller", median(paste));
  if (!read.empty()) std::printf("command %-20s %8.1f ms\n", "copie lue", median(read));
  if (!theirs.empty()) std::printf("command %-20s %8.1f ms\n", "coller d'ailleurs", median(theirs));
  std::printf("command %-20s %8.1f ms\n", "rotation libre", median(rotation));
  reset_document();
}


// Opening a large picture file as the open command does once its dialog has returned
// (Ouverture_d_une_image at zoom 0.5), to the picture painted in every view
// (RedrawWindow with RDW_UPDATENOW over the frame and its children), beside loading the
// same file into a new bitmap alone. The files are those of build/native/file_bench
// --make-files, in ONDRELLE_BENCH_DIR (default /dev/shm/ondrelle-file-bench):
// OPEN_TIMES_FILES lists the names (default picture.jpg,picture.png). The first open of
// each meets memory the program has never had; the next ones are the next photograph of
// the same camera. bench/open_wine_vs_native.sh prints them beside the native engine.
TEST_F(frame_fixture, open_of_a_large_picture) {
  const char* dir_env = std::getenv("ONDRELLE_BENCH_DIR");
  const std::string dir = dir_env && *dir_env ? dir_env : "/dev/shm/ondrelle-file-bench";
  const char* names_env = std::getenv("OPEN_TIMES_FILES");
  std::string names = names_env && *names_env ? names_env : "picture.jpg,picture.png";
  MoveWindow(window_main->hwindow, 0, 0, 1400, 900, FALSE);
  reset_document();
  RedrawWindow(window_main->hwindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  for (size_t at = 0; at < names.size();) {
    const size_t comma = std::min(names.find(',', at), names.size());
    const std::string name = names.substr(at, comma - at);
    at = comma + 1;
    const std::wstring path = harness::windows_path(dir + "/" + name);
    auto open_and_paint = [&] {
      zoom_coefficient = 0.5;
      const auto start = clock_type::now();
      window_main->Ouverture_d_une_image(path.c_str());
      const double opened = ms_since(start);
      RedrawWindow(window_main->hwindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
      return std::make_pair(ms_since(start), opened);
    };
    const auto first = open_and_paint();
    if (image_bitmap->Width() < 1000) {
      std::printf("open %s: not opened\n", name.c_str());
      continue;
    }
    std::vector<double> whole, command, load;
    for (int i = 0; i < 9; ++i) {
      const auto t = open_and_paint();
      whole.push_back(t.first);
      command.push_back(t.second);
    }
    for (int i = 0; i < 9; ++i) {
      TBitmap b;
      const auto start = clock_type::now();
      load_picture(wide_to_utf8(path), b, picture_kind_for_open(lower_ascii(path)));
      load.push_back(ms_since(start));
    }
    std::printf("open %s: first open to painted %.1f ms (painted after %.1f ms of opening); "
                "again %.1f ms (opening %.1f ms); load into a new bitmap alone %.1f ms (medians of 9); "
                "second open %.1f ms\n",
                name.c_str(), first.first, first.second, median(whole), median(command), median(load), whole[0]);
    std::printf("open-to-painted %s %.1f\n", name.c_str(), median(whole));
  }
  reset_document();
}

// Page Down through a folder of 6000 x 4000 JPEGs (BROWSE_TIMES_COUNT of them, 8 by
// default), each key pressed once the picture has been shown for a second: from the key
// to the end of the view's paint, beside repainting the same picture the same way; then
// Page Up the same. Then the process's committed memory after 5 and after 50 steps.
size_t committed_bytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                          sizeof counters);
  // The commit charge: what Windows calls private bytes, and what wine fills in (it leaves
  // PrivateUsage at 0).
  return counters.PagefileUsage;
}

TEST_F(frame_fixture, page_down_in_a_folder_of_large_photos) {
  int count = 8;
  if (const char* n = std::getenv("BROWSE_TIMES_COUNT")) count = std::max(3, std::atoi(n));
  temp_folder folder{"browse-bench"};
  TBitmap photo;
  paint_pattern(photo, 6000, 4000, 5);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "photo%02d.jpg", i);
    write_picture(folder.path(utf8_to_wide(name)), photo, PictureKind::jpeg);
  }
  MoveWindow(window_main->hwindow, 0, 0, 1400, 900, FALSE);
  ShowWindow(window_main->hwindow, SW_SHOW);
  reset_document();
  window_main->Ouverture_d_une_image(folder.path(L"photo00.jpg").c_str());
  // From the key to the end of the paint; `handled` gets the key's own part.
  auto key_to_painted = [](UINT key, double* handled = nullptr) {
    const auto start = clock_type::now();
    SendMessageW(window_main->hwindow, WM_KEYDOWN, key, 1);
    if (handled) *handled = ms_since(start);
    UpdateWindow(main_window->hwindow);
    return ms_since(start);
  };
  auto shown_a_second = [] {
    harness::pump_for(1000);
    wait_for_read_ahead();
  };
  for (UINT key : {UINT(VK_NEXT), UINT(VK_PRIOR)}) {
    std::vector<double> step, handled, repaint;
    for (int i = 0; i < count - 1; ++i) {
      shown_a_second();
      repaint.push_back(repaint_ms());
      handled.push_back(0);
      step.push_back(key_to_painted(key, &handled.back()));
    }
    std::printf("%s through %d 6000 x 4000 JPEGs, shown a second each: key to painted %.1f ms (the key itself "
                "%.1f ms), repaint of the same picture %.1f ms (ratio %.2f; medians of %d); best %.1f, %.1f, %.1f ms "
                "(ratio %.2f)\n",
                key == VK_NEXT ? "Page Down" : "Page Up", count, median(step), median(handled), median(repaint),
                median(step) / median(repaint), count - 1, *std::min_element(step.begin(), step.end()),
                *std::min_element(handled.begin(), handled.end()), *std::min_element(repaint.begin(), repaint.end()),
                *std::min_element(step.begin(), step.end()) / *std::min_element(repaint.begin(), repaint.end()));
  }
  // Memory: five steps, then forty-five more, each waiting for its read-ahead.
  auto steps = [&](int n) {
    for (int i = 0; i < n; ++i) {
      key_to_painted(VK_NEXT);
      harness::pump_for(50);  // the read-ahead is asked for once the queue is empty
      wait_for_read_ahead();
    }
  };
  steps(5);
  const size_t after5 = committed_bytes();
  steps(45);
  const size_t after50 = committed_bytes();
  std::printf("committed memory after 5 steps %.1f MB, after 50 %.1f MB (%zu pictures held ahead)\n",
              after5 / 1048576.0, after50 / 1048576.0, pictures_read_ahead());
  reset_document();
}

}  // namespace
