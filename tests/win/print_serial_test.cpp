// Printing for real: a wine printer on the PostScript driver writes the job to a file,
// ghostscript renders the page, and the picture must sit in its box, turned the right way.
#include <cstring>

#include "image/print_layout.h"
#include "support/document_fixtures.h"
#include "support/test_printer.h"

namespace {

using namespace docfix;
using harness::dialog_action;
using harness::dialog_answerer;
using harness::frame_fixture;

constexpr int render_dpi = 50;

// The printer's page as the program sees it, in device pixels.
struct page_geometry {
  int horzres, vertres, offset_x, offset_y, dpi_x, dpi_y;
};
page_geometry printer_page() {
  HDC dc = CreateDCW(nullptr, test_printer::printer_name, nullptr, nullptr);
  page_geometry g{GetDeviceCaps(dc, HORZRES),        GetDeviceCaps(dc, VERTRES),
                  GetDeviceCaps(dc, PHYSICALOFFSETX), GetDeviceCaps(dc, PHYSICALOFFSETY),
                  GetDeviceCaps(dc, LOGPIXELSX),      GetDeviceCaps(dc, LOGPIXELSY)};
  DeleteDC(dc);
  return g;
}

// Waits until a file exists and its size has stopped changing.
bool wait_for_file(const std::wstring& path, int timeout_ms) {
  long long last = -1;
  for (int waited = 0; waited < timeout_ms; waited += 100) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      const long long size = (long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
      if (size > 0 && size == last) return true;
      last = size;
    }
    harness::pump_for(100);
  }
  return false;
}

// Renders a PostScript file to PNG with ghostscript. gs is a Unix program: wine starts
// it without waiting for it, so the script renames the PNG into place when it is whole.
bool render_page(const temp_folder& folder, const std::string& ps, const std::string& png) {
  const std::string script = folder.unix_path() + "/render.sh";
  const std::string text = "#!/bin/sh\ngs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" +
                           std::to_string(render_dpi) + " -o '" + png + ".part' '" + ps + "' >'" + png +
                           ".log' 2>&1 && mv '" + png + ".part' '" + png + "'\n";
  write_bytes(harness::windows_path(script), std::vector<uint8_t>(text.begin(), text.end()));
  std::wstring command = L"Z:\\bin\\sh " + utf8_to_wide(script);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::wstring target = harness::windows_path(png);
  for (int waited = 0; waited < 60000; waited += 100) {
    if (file_exists(target)) return true;
    Sleep(100);
  }
  return false;
}

struct box {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
};

// The smallest rectangle holding every pixel that is not near white.
box ink_box(TBitmap& page) {
  box b{page.Width(), page.Height(), -1, -1};
  TFast_bitmap f;
  f.attach(page);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint32_t c = f.get_pixel(x, y);
      if ((c & 0xFF) < 200 || (c >> 8 & 0xFF) < 200 || (c >> 16 & 0xFF) < 200) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        b.right = std::max(b.right, x);
        b.bottom = std::max(b.bottom, y);
      }
    }
  return b;
}

// Mostly blue, mostly red: which quarter of the picture a rendered point shows.
bool is_blue(uint32_t c) { return (c >> 16 & 0xFF) > 150 && (c & 0xFF) < 100; }
bool is_red(uint32_t c) { return (c & 0xFF) > 150 && (c >> 16 & 0xFF) < 100; }

class printing : public frame_fixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_printer::install());
    ASSERT_TRUE(test_printer::send_jobs_to(utf8_to_wide(job_unix())));
    frame_fixture::SetUp();
    reset_document();
  }
  void TearDown() override {
    reset_document();
    frame_fixture::TearDown();
  }
  std::string job_unix() const { return folder.unix_path() + "/job.ps"; }
  std::wstring job_path() const { return harness::windows_path(job_unix()); }

  // A red picture whose top-left quarter is blue.
  static void red_with_blue_corner(int W, int H) {
    image_bitmap->SetPixelFormat(pf24bit);
    image_bitmap->SetSize(W, H);
    TFast_bitmap f;
    f.attach(*image_bitmap);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) f.set_pixel(x, y, x < W / 2 && y < H / 2 ? 0xFF0000 : 0x0000FF);
  }

  // Prints with OK in the dialog, renders the page and checks the picture's place.
  void print_and_check(int W, int H, bool expect_turned) {
    red_with_blue_corner(W, H);
    DeleteFileW(job_path().c_str());
    {
      dialog_answerer answer({dialog_action::button(IDOK)});
      window_main->Imprimer_une_image();
      ASSERT_EQ(answer.answered(), 1);
    }
    ASSERT_TRUE(wait_for_file(job_path(), 20000)) << "no print job written";
    const std::vector<uint8_t> ps = read_bytes(job_path());
    const std::string text(ps.begin(), ps.end());
    EXPECT_NE(text.find("%%Title: Ondrelle..."), std::string::npos);

    const std::string png = folder.unix_path() + "/page" + std::to_string(W) + "x" + std::to_string(H) + ".png";
    ASSERT_TRUE(render_page(folder, job_unix(), png)) << "ghostscript gave no page";
    TBitmap page;
    load_picture(wide_to_utf8(harness::windows_path(png)), page, PictureKind::png);

    const page_geometry g = printer_page();
    const print_layout layout = compute_print_layout(g.horzres, g.vertres, W, H);
    ASSERT_EQ(layout.turned, expect_turned);
    // The box on the rendered page: device pixels of the printable area, moved by the
    // unprintable margin, at the rendering's resolution.
    auto to_x = [&](double device) { return (g.offset_x + device) * render_dpi / g.dpi_x; };
    auto to_y = [&](double device) { return (g.offset_y + device) * render_dpi / g.dpi_y; };
    const box ink = ink_box(page);
    const double tolerance = 2.0;
    EXPECT_NEAR(ink.left, to_x(layout.left), tolerance);
    EXPECT_NEAR(ink.top, to_y(layout.top), tolerance);
    EXPECT_NEAR(ink.right + 1, to_x(layout.left + layout.width), tolerance);
    EXPECT_NEAR(ink.bottom + 1, to_y(layout.top + layout.height), tolerance);
    // The picture keeps its proportions on paper (a square stays a square).
    const double shown_ratio = double(ink.right + 1 - ink.left) / double(ink.bottom + 1 - ink.top);
    const double picture_ratio = expect_turned ? double(H) / W : double(W) / H;
    EXPECT_NEAR(shown_ratio / picture_ratio, 1.0, 0.01);

    // Where the picture's blue top-left quarter went: a clockwise quarter turn carries it
    // to the top-right of the box; unturned it stays top-left.
    const int w = ink.right - ink.left, h = ink.bottom - ink.top;
    TFast_bitmap f;
    f.attach(page);
    const uint32_t top_left = f.get_pixel(ink.left + w / 4, ink.top + h / 4);
    const uint32_t top_right = f.get_pixel(ink.left + 3 * w / 4, ink.top + h / 4);
    const uint32_t bottom_left = f.get_pixel(ink.left + w / 4, ink.top + 3 * h / 4);
    if (expect_turned) {
      EXPECT_TRUE(is_blue(top_right)) << std::hex << top_right;
      EXPECT_TRUE(is_red(top_left)) << std::hex << top_left;
    } else {
      EXPECT_TRUE(is_blue(top_left)) << std::hex << top_left;
      EXPECT_TRUE(is_red(top_right)) << std::hex << top_right;
    }
    EXPECT_TRUE(is_red(bottom_left)) << std::hex << bottom_left;
  }

  temp_folder folder{"print"};
};

TEST_F(printing, a_landscape_picture_is_turned_onto_the_portrait_page) {
  print_and_check(400, 300, true);
  // Printing changes neither the picture's size nor its colours.
  EXPECT_EQ(image_bitmap->Width(), 400);
  EXPECT_EQ(image_bitmap->Height(), 300);
}

TEST_F(printing, a_portrait_picture_is_printed_as_it_is) { print_and_check(300, 400, false); }

TEST_F(printing, a_long_thin_picture_keeps_its_proportions) { print_and_check(1000, 100, true); }

TEST_F(printing, a_square_picture_prints_square) { print_and_check(500, 500, false); }

TEST_F(printing, the_dialog_is_modal_to_the_frame_which_is_active_again_after) {
  {
    dialog_answerer answer({dialog_action::cancel()});
    window_main->Imprimer_une_image();
    ASSERT_EQ(answer.answered(), 1);
    EXPECT_EQ(answer.seen()[0].owner, window_main->hwindow);
    EXPECT_FALSE(answer.seen()[0].owner_enabled) << "the frame took input under the dialog";
  }
  EXPECT_TRUE(IsWindowEnabled(window_main->hwindow));
  EXPECT_EQ(GetActiveWindow(), window_main->hwindow);
}

// A printer that cannot take the job (its output goes to a folder that does not exist)
// is told as a refused job, by its cause.
TEST_F(printing, a_job_the_printer_refuses_is_told) {
  ASSERT_TRUE(test_printer::send_jobs_to(utf8_to_wide(folder.unix_path() + "/no such folder/job.ps")));
  red_with_blue_corner(40, 30);
  {
    dialog_answerer answer({dialog_action::button(IDOK), dialog_action::button(IDOK)});
    window_main->Imprimer_une_image();
    ASSERT_EQ(answer.answered(), 2);
    EXPECT_TRUE(shows(answer.seen()[1].texts, L"Impossible d'imprimer l'image : l'imprimante a refusé le travail."));
  }
  ASSERT_TRUE(test_printer::send_jobs_to(utf8_to_wide(job_unix())));
}

TEST_F(printing, cancelling_the_dialog_prints_nothing) {
  DeleteFileW(job_path().c_str());
  {
    dialog_answerer answer({dialog_action::cancel()});
    window_main->Imprimer_une_image();
    ASSERT_EQ(answer.answered(), 1);
  }
  harness::pump_for(500);
  EXPECT_FALSE(file_exists(job_path()));
}

}  // namespace
