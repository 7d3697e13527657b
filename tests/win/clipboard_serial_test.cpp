// Copy and paste through the real clipboard: the picture as a bitmap, a data object's
// file list, a bitmap of another program, text only, and a clipboard held by someone else.
#include <cstring>

#include "frame/messages.h"
#include "image/clipboard_dib.h"
#include "support/clipboard_fixtures.h"
#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::frame_fixture;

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
    picture_state picture;
    history_marks history;
    std::wstring file_name, title;
    bool operator==(const document_snapshot& o) const {
      return picture == o.picture && history == o.history && file_name == o.file_name && title == o.title;
    }
  };
  static document_snapshot document() {
    return {state_of(image_bitmap), history_state(), current_file_name, window_title(window_main->hwindow)};
  }
  temp_folder folder{"clipboard"};

  // The pixels another program finds on the clipboard (read through CF_DIB by the probe),
  // as a picture; an empty one when it could not.
  std::unique_ptr<TBitmap> what_another_program_reads(int width, int height) {
    const std::wstring file = folder.path(L"read.dib");
    DeleteFileW(file.c_str());
    if (!another_program_uses_clipboard(width, height, file)) return std::make_unique<TBitmap>();
    const std::vector<uint8_t> block = read_bytes(file);
    auto read = std::make_unique<TBitmap>();
    decode_clipboard_dib(block.data(), block.size(), *read);
    return read;
  }
};

TEST_F(clipboard_commands, copy_then_paste_gives_the_picture_back_as_32_bit) {
  paint_pattern(*image_bitmap, 37, 23, 3);
  const std::vector<uint8_t> copied = bgr_of(*image_bitmap);
  const history_marks history = history_state();
  window_main->Copier_une_image();
  EXPECT_TRUE(clipboard_closed());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));

  paint_pattern(*image_bitmap, 5, 5, 4);
  // Another program reads the picture as it was copied, not as it is now.
  EXPECT_EQ(bgr_of(*what_another_program_reads(37, 23)), copied);
  rotation_source_bitmap = std::make_unique<TBitmap>();
  zoom_coefficient = 3.0;
  validate_all();
  window_main->Coller_une_image();
  EXPECT_TRUE(another_program_uses_clipboard());
  ASSERT_EQ(image_bitmap->Width(), 37);
  ASSERT_EQ(image_bitmap->Height(), 23);
  EXPECT_EQ(image_bitmap->PixelFormat(), pf32bit);
  EXPECT_EQ(bgr_of(*image_bitmap), copied);
  EXPECT_TRUE(fourth_bytes_clear(*image_bitmap));
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(rotation_source_bitmap, nullptr);
  EXPECT_EQ(history_state(), history);  // "Annuler" still brings back the picture before the last change
  // The pasted picture belongs to no file: "Enregistrer" asks for a name.
  EXPECT_EQ(current_file_name, L"");
  EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle");
  EXPECT_TRUE(invalidated(main_window->hwindow));
  EXPECT_TRUE(invalidated(state_window->hwindow));
}

// The copy is made at the moment of copying and stays on the clipboard until another copy:
// the part selected, read by another program after the picture changed, pasted after that
// read; then a whole picture copied and the frame gone before anyone read it.
TEST_F(clipboard_commands, the_copy_stays_as_it_was_after_changes_and_after_the_frame) {
  paint_pattern(*image_bitmap, 40, 30, 3);
  TBitmap original;
  original.Assign(*image_bitmap);
  picture_selection = {5, 7, 25, 19};
  window_main->Copier_une_image();
  picture_selection = {};
  TBitmap part;  // the selection cut out of the picture as it was
  part.SetSizeUnfilled(20, 12, pf24bit);
  for (int y = 0; y < 12; ++y) std::memcpy(part.ScanLine(y), original.ScanLine(7 + y) + 5 * 3, 20 * 3);

  window_main->Rotation_circulaire_a_gauche();
  window_main->effectuer_un_negatif();
  EXPECT_EQ(bgr_of(*what_another_program_reads(20, 12)), bgr_of(part));
  picture_modified = false;
  window_main->Coller_une_image();
  EXPECT_EQ(image_bitmap->PixelFormat(), pf32bit);
  EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(part));
  EXPECT_TRUE(fourth_bytes_clear(*image_bitmap));

  // Copied, changed, and the frame closed before any reader came: the clipboard still
  // holds the copy, and the next frame pastes it.
  TBitmap again;
  again.Assign(original);
  replace_picture(image_bitmap, again);
  window_main->Copier_une_image();
  window_main->effectuer_un_negatif();
  harness::destroy_frame();
  EXPECT_EQ(bgr_of(*what_another_program_reads(40, 30)), bgr_of(original));
  harness::create_frame();
  picture_modified = false;
  window_main->Coller_une_image();
  EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(original));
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
    picture_modified = false;  // the last case's paste is not asked about
    window_main->Coller_une_image();
    EXPECT_TRUE(clipboard_closed());
    ASSERT_EQ(image_bitmap->Width(), W);
    ASSERT_EQ(image_bitmap->Height(), H);
    EXPECT_EQ(image_bitmap->PixelFormat(), pf32bit);
    EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(theirs));
    EXPECT_TRUE(fourth_bytes_clear(*image_bitmap));  // an alpha of the source is dropped
    // An effect on the pasted picture keeps it whole, even one pixel.
    window_main->Annuler_cette_fonction();
    EXPECT_EQ(image_bitmap->PixelFormat(), pf24bit);
    paint_pattern(*image_bitmap, 2, 2, 6);
    window_main->Replacer_cette_image();
    EXPECT_EQ(bgr_of(*image_bitmap), bgr_of(theirs));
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
  // b.txt is not a picture: the user hears of it once the others are open.
  std::vector<std::wstring> texts = told([] { window_main->Coller_une_image(); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::open, failure_cause::format_not_read, lower_ascii(b_path))));
  EXPECT_TRUE(clipboard_closed());
  EXPECT_EQ(zoom_coefficient, 0.5);
  EXPECT_EQ(image_bitmap->Width(), 12);  // c.jpg came last
  EXPECT_EQ(image_bitmap->Height(), 30);
  EXPECT_EQ(current_file_name, lower_ascii(c_path));
  EXPECT_EQ(window_title(window_main->hwindow), L"Ondrelle " + lower_ascii(c_path));

  // When the last one cannot be read, the one before it stays; the names not opened are
  // told together in one box.
  write_bytes(c_path, {1, 2, 3});
  put_on_clipboard({true, {a_path, b_path, c_path}, nullptr, 24, L""});
  texts = told([] { window_main->Coller_une_image(); });
  EXPECT_TRUE(shows(texts, skipped_files_text({{lower_ascii(b_path), failure_cause::format_not_read},
                                              {lower_ascii(c_path), failure_cause::damaged}})));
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
  const std::vector<std::wstring> texts = told([] { window_main->Coller_une_image(); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::paste, failure_cause::pasted_bitmap_unreadable)));
  EXPECT_TRUE(clipboard_closed());
  EXPECT_TRUE(document() == before);
}

// Bitmaps that have no pixels or carry the short 12-byte header: the first are refused
// and told, leaving the picture as it was; the second pastes as what it shows. After
// each paste and each copy another program can use the clipboard, and every copy copies.
TEST_F(clipboard_commands, empty_and_core_header_bitmaps_and_a_clipboard_left_free) {
  auto dib_bytes = [](uint32_t header, int32_t w, int32_t h, int bits, const std::vector<uint8_t>& rest) {
    std::vector<uint8_t> d;
    auto put = [&](uint32_t v, int n) {
      for (int i = 0; i < n; ++i) d.push_back(uint8_t(v >> (8 * i)));
    };
    put(header, 4);
    const int field = header == 12 ? 2 : 4;
    put(uint32_t(w), field);
    put(uint32_t(h), field);
    put(1, 2);
    put(uint32_t(bits), 2);
    if (header == 40) d.resize(40, 0);
    d.insert(d.end(), rest.begin(), rest.end());
    return d;
  };
  auto put_dib = [](const std::vector<uint8_t>& d) {
    ASSERT_TRUE(OpenClipboard(window_main->hwindow));
    EmptyClipboard();
    SetClipboardData(CF_DIB, global_copy(d.data(), d.size()));
    CloseClipboard();
  };
  const std::vector<uint8_t> pixels(64, 0x40);
  for (int round = 0; round < 3; ++round) {
    for (const auto& empty : {dib_bytes(40, 0, 4, 24, pixels), dib_bytes(40, 4, 0, 24, pixels), dib_bytes(12, 0, 4, 24, pixels)}) {
      SCOPED_TRACE(testing::Message() << "round " << round);
      put_dib(empty);
      const document_snapshot before = document();
      const std::vector<std::wstring> texts = told([] { window_main->Coller_une_image(); });
      EXPECT_TRUE(shows(texts, failure_text(failed_command::paste, failure_cause::pasted_bitmap_unreadable)));
      EXPECT_TRUE(document() == before);
      EXPECT_TRUE(another_program_uses_clipboard());
      window_main->Copier_une_image();
      EXPECT_TRUE(another_program_uses_clipboard(31, 17));
    }
  }
  // A 2 x 1 picture behind a core header: blue then red, three bytes a pixel.
  put_dib(dib_bytes(12, 2, 1, 24, {0xFF, 0, 0, 0, 0, 0xFF, 0, 0}));
  window_main->Coller_une_image();
  EXPECT_TRUE(another_program_uses_clipboard());
  ASSERT_EQ(image_bitmap->Width(), 2);
  ASSERT_EQ(image_bitmap->Height(), 1);
  EXPECT_EQ(bgr_of(*image_bitmap), (std::vector<uint8_t>{0xFF, 0, 0, 0, 0, 0xFF}));
  EXPECT_TRUE(picture_modified);
}

TEST_F(clipboard_commands, a_clipboard_held_by_another_window_is_left_alone) {
  put_on_clipboard({false, {}, nullptr, 24, L"gardé"});
  HWND holder = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(OpenClipboard(holder));
  const document_snapshot before = document();
  std::vector<std::wstring> texts = told([] { window_main->Copier_une_image(); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::copy, failure_cause::clipboard_busy)));
  texts = told([] { window_main->Coller_une_image(); });
  EXPECT_TRUE(shows(texts, failure_text(failed_command::paste, failure_cause::clipboard_busy)));
  CloseClipboard();
  DestroyWindow(holder);
  EXPECT_TRUE(document() == before);
  // The copy put nothing: the text is still there and nothing else.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_TRUE(clipboard_closed());
}

}  // namespace
