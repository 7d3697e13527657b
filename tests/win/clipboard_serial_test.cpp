// Copy and paste through the real clipboard: the picture as a bitmap, a data object's
// file list, a bitmap of another program, text only, and a clipboard held by someone else.
#include <shlobj.h>

#include <cstring>

#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::frame_fixture;

// What another program would put on the clipboard.
struct clipboard_content {
  bool data_object = false;
  std::vector<std::wstring> files;  // CF_HDROP when not empty
  const TBitmap* dib = nullptr;      // CF_DIB (the system makes CF_BITMAP from it)
  int dib_bits = 24;                 // 32: with 0x80 in every fourth byte
  std::wstring text;                 // CF_UNICODETEXT when not empty
};

HGLOBAL global_copy(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

HGLOBAL drop_list(const std::vector<std::wstring>& files) {
  std::vector<uint8_t> block(sizeof(DROPFILES));
  auto* header = reinterpret_cast<DROPFILES*>(block.data());
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::wstring names;
  for (const std::wstring& f : files) names += f + L'\0';
  names += L'\0';
  const auto* bytes = reinterpret_cast<const uint8_t*>(names.data());
  block.insert(block.end(), bytes, bytes + names.size() * sizeof(wchar_t));
  return global_copy(block.data(), block.size());
}

// A packed bottom-up DIB of the picture, 24 bits, or 32 with `alpha` in every fourth byte.
HGLOBAL dib_of(const TBitmap& b, int bits = 24, uint8_t alpha = 0) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = b.Width();
  header.biHeight = b.Height();
  header.biPlanes = 1;
  header.biBitCount = WORD(bits);
  header.biCompression = BI_RGB;
  const size_t pixel = size_t(bits / 8);
  const size_t row = (size_t(b.Width()) * pixel + 3) & ~size_t(3);
  std::vector<uint8_t> block(sizeof header + row * b.Height());
  std::memcpy(block.data(), &header, sizeof header);
  const std::vector<uint8_t> bgr = bgr_of(b);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      uint8_t* out = block.data() + sizeof header + row * (b.Height() - 1 - y) + pixel * x;
      std::memcpy(out, bgr.data() + (size_t(y) * b.Width() + x) * 3, 3);
      if (pixel == 4) out[3] = alpha;
    }
  return global_copy(block.data(), block.size());
}

// Every fourth byte of a 32-bit picture is zero.
bool fourth_bytes_clear(const TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (b.ScanLine(y)[4 * x + 3] != 0) return false;
  return true;
}

void put_on_clipboard(const clipboard_content& c) {
  ASSERT_TRUE(OpenClipboard(window_main->hwindow));
  EmptyClipboard();
  if (c.data_object) {
    const uint32_t token = 1;
    SetClipboardData(RegisterClipboardFormatW(L"DataObject"), global_copy(&token, sizeof token));
  }
  if (!c.files.empty()) SetClipboardData(CF_HDROP, drop_list(c.files));
  if (c.dib) SetClipboardData(CF_DIB, dib_of(*c.dib, c.dib_bits, 0x80));
  if (!c.text.empty()) SetClipboardData(CF_UNICODETEXT, global_copy(c.text.c_str(), (c.text.size() + 1) * sizeof(wchar_t)));
  CloseClipboard();
}

// The clipboard is free again: nobody of this program left it open.
bool clipboard_closed() {
  HWND probe = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const bool opened = OpenClipboard(probe);
  if (opened) CloseClipboard();
  DestroyWindow(probe);
  return opened;
}

class clipboard_commands : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document(31, 17, 1);
    window_main->Annuler_cette_fonction();  // a snapshot that no paste may touch
    paint_pattern(*image_bitmap, 31, 17, 2);
    window_main->Attribuer_ce_fichier(L"z:\\before\\name.bmp");
  }
  void TearDown() override {
    reset_document();
    frame_fixture::TearDown();
  }
  struct document_snapshot {
    picture_state picture, snapshot;
    std::wstring file_name, title;
    bool operator==(const document_snapshot& o) const {
      return picture == o.picture && snapshot == o.snapshot && file_name == o.file_name && title == o.title;
    }
  };
  static document_snapshot document() {
    return {state_of(image_bitmap), state_of(undo_bitmap), current_file_name, window_title(window_main->hwindow)};
  }
  temp_folder folder{"clipboard"};
};

TEST_F(clipboard_commands, copy_then_paste_gives_the_picture_back_as_32_bit) {
  paint_pattern(*image_bitmap, 37, 23, 3);
  const std::vector<uint8_t> copied = bgr_of(*image_bitmap);
  const picture_state snapshot = state_of(undo_bitmap);
  window_main->Copier_une_image();
  EXPECT_TRUE(clipboard_closed());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));

  paint_pattern(*image_bitmap, 5, 5, 4);
  rotation_source_bitmap = new TBitmap;
  zoom_coefficient = 3.0;
  validate_all();
  window_main->Coller_une_image();
  EXPECT_TRUE(clipboard_closed());
  ASSERT_EQ(image_bitmap->Width(), 37);
  ASSERT_EQ(image_bitmap->Height(), 23);
  EXPECT_EQ(image_bitmap->PixelFormat(), pf32bit);
  EXPECT_EQ(bgr_of(*image_bitmap), copied);
  EXPECT_TRUE(fourth_bytes_clear(*image_bitmap));
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(rotation_source_bitmap, nullptr);
  EXPECT_EQ(state_of(undo_bitmap), snapshot);
  EXPECT_EQ(current_file_name, L"z:\\before\\name.bmp");
  EXPECT_TRUE(invalidated(main_window->hwindow));
  EXPECT_TRUE(invalidated(state_window->hwindow));
}

TEST_F(clipboard_commands, a_bitmap_of_another_program_becomes_the_picture) {
  struct their_case {
    int W, H, bits;
  };
  for (const their_case c : {their_case{45, 12, 24}, {1, 1, 24}, {19, 7, 32}}) {
    const int W = c.W, H = c.H;
    SCOPED_TRACE(testing::Message() << W << "x" << H << ", " << c.bits << " bits");
    TBitmap theirs;
    paint_pattern(theirs, W, H, 5);
    put_on_clipboard({false, {}, &theirs, c.bits, L""});
    window_main->Coller_une_image();
    EXPECT_TRUE(clipboard_closed());
    ASSERT_EQ(image_bitmap->Width(), W);
    ASSERT_EQ(image_bitmap->Height(), H);
    EXPECT_EQ(image_bitmap->PixelFormat(), pf32bit);
    EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(theirs));
    EXPECT_TRUE(fourth_bytes_clear(*image_bitmap));  // an alpha of the source is dropped
    // An effect on the pasted picture snapshots it whole, even one pixel.
    window_main->Annuler_cette_fonction();
    EXPECT_EQ(bgr_of(*undo_bitmap), bgr_of(theirs));
    EXPECT_EQ(image_bitmap->PixelFormat(), pf24bit);
  }
}

TEST_F(clipboard_commands, a_file_list_opens_its_pictures_in_order) {
  TBitmap a, c;
  paint_pattern(a, 20, 10, 6);
  paint_pattern(c, 12, 30, 7);
  write_picture(folder.path(L"a.png"), a, PictureKind::png);
  write_picture(folder.path(L"b.txt"), a, PictureKind::png);
  write_picture(folder.path(L"c.JPG"), c, PictureKind::jpeg);
  const std::wstring a_path = folder.path(L"a.png"), b_path = folder.path(L"b.txt"), c_path = folder.path(L"c.JPG");

  TBitmap bitmap_beside;  // a data object's bitmap is not looked at
  paint_pattern(bitmap_beside, 3, 3, 8);
  put_on_clipboard({true, {a_path, b_path, c_path}, &bitmap_beside, 24, L""});
  zoom_coefficient = 2.0;
  window_main->Coller_une_image();
  EXPECT_TRUE(clipboard_closed());
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(image_bitmap->Width(), 12);  // c.jpg came last
  EXPECT_EQ(image_bitmap->Height(), 30);
  EXPECT_EQ(current_file_name, lower_ascii(c_path));
  EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle " + lower_ascii(c_path));

  // When the last one cannot be read, the one before it stays.
  write_bytes(c_path, {1, 2, 3});
  put_on_clipboard({true, {a_path, b_path, c_path}, nullptr, 24, L""});
  window_main->Coller_une_image();
  EXPECT_TRUE(clipboard_closed());
  EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(a));
  EXPECT_EQ(current_file_name, lower_ascii(a_path));
}

TEST_F(clipboard_commands, a_data_object_without_files_pastes_nothing_even_beside_a_bitmap) {
  TBitmap theirs;
  paint_pattern(theirs, 8, 8, 9);
  put_on_clipboard({true, {}, &theirs, 24, L""});
  const document_snapshot before = document();
  zoom_coefficient = 2.0;
  window_main->Coller_une_image();
  EXPECT_TRUE(clipboard_closed());
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_TRUE(document() == before);
}

TEST_F(clipboard_commands, text_alone_changes_nothing_but_the_zoom) {
  put_on_clipboard({false, {}, nullptr, 24, L"quelques mots"});
  const document_snapshot before = document();
  zoom_coefficient = 2.0;
  validate_all();
  window_main->Coller_une_image();
  EXPECT_TRUE(clipboard_closed());
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_TRUE(document() == before);
  EXPECT_TRUE(invalidated(main_window->hwindow));
  EXPECT_TRUE(invalidated(state_window->hwindow));
}

TEST_F(clipboard_commands, a_bitmap_whose_header_lies_is_refused_cleanly) {
  // A DIB claiming 60000 × 60000 pixels over a few bytes of data.
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 60000;
  header.biHeight = 60000;
  header.biPlanes = 1;
  header.biBitCount = 24;
  std::vector<uint8_t> block(sizeof header + 64);
  std::memcpy(block.data(), &header, sizeof header);
  ASSERT_TRUE(OpenClipboard(window_main->hwindow));
  EmptyClipboard();
  SetClipboardData(CF_DIB, global_copy(block.data(), block.size()));
  CloseClipboard();
  const document_snapshot before = document();
  window_main->Coller_une_image();
  EXPECT_TRUE(clipboard_closed());
  EXPECT_TRUE(document() == before);
}

TEST_F(clipboard_commands, a_clipboard_held_by_another_window_is_left_alone) {
  put_on_clipboard({false, {}, nullptr, 24, L"gardé"});
  HWND holder = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(holder));
  const document_snapshot before = document();
  window_main->Copier_une_image();
  window_main->Coller_une_image();
  CloseClipboard();
  DestroyWindow(holder);
  EXPECT_TRUE(document() == before);
  // The copy put nothing: the text is still there and nothing else.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_TRUE(clipboard_closed());
}

}  // namespace
