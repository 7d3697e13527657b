// An animated GIF or WebP plays in the image view, in the real frame: the view's pixels
// change from frame to frame, no frame leaves before its delay, "p" stops and goes on,
// "<" and ">" step, a command takes the frame shown and stops the playing, and saving
// writes the unchanged file whole or asks before a changed one loses its frames.
#include <gif_lib.h>

#include "frame/U_tavelle_menu.h"
#include "frame/messages.h"
#include "image/animation.h"
#include "image/document_state.h"
#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::dialog_action;
using harness::dialog_answerer;

LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return SendMessageW(window_main->hwindow, message, wparam, lparam);
}

void type(wchar_t ch) { send(WM_CHAR, WPARAM(ch), 1); }

void set_ctrl(bool down) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = keys[VK_LCONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

// The frames as the animation decoder composes them, to compare the picture with; none
// for a file of one picture.
std::vector<std::vector<uint8_t>> frames_of(const std::vector<uint8_t>& file) {
  animation a;
  try {
    decode_animation(file.data(), file.size(), a);
  } catch (const EBitmapError&) {
    return {};
  }
  std::vector<std::vector<uint8_t>> frames;
  for (size_t i = 0; i < a.frames.size(); ++i) {
    TBitmap b;
    show_animation_frame(a, i, b);
    frames.push_back(bgr_of(b));
  }
  return frames;
}

// Which frame the picture is now; -1 for none of them.
int shown_frame(const std::vector<std::vector<uint8_t>>& frames) {
  const std::vector<uint8_t> now = bgr_of(*image_bitmap);
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i] == now) return int(i);
  return -1;
}

// The colour the view shows at the picture's centre.
COLORREF view_centre() {
  const harness::captured_pixels shown = harness::capture_client(main_window->hwindow);
  return shown.at(shown.width / 2, shown.height / 2);
}

class animation_view : public harness::frame_fixture, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document();
    path = folder.path(utf8_to_wide(GetParam()));
    write_bytes(path, read_bytes(harness::windows_path(std::string(ONDRELLE_PICTURE_KINDS) + "/" + GetParam())));
    bytes = read_bytes(path);
    frames = frames_of(bytes);
    ASSERT_EQ(frames.size(), 3u);
    window_main->Ouverture_d_une_image(path.c_str());
    zoom_coefficient = 4;  // the 23 x 17 picture fills the view's centre
  }
  void TearDown() override {
    set_ctrl(false);
    drop_animation();
    reset_document();
    frame_fixture::TearDown();
  }

  temp_folder folder{"animation"};
  std::wstring path;
  std::vector<uint8_t> bytes;
  std::vector<std::vector<uint8_t>> frames;  // held 100, 300 and 200 ms
};

TEST_P(animation_view, plays_its_frames_in_the_view_each_for_its_own_delay) {
  EXPECT_EQ(shown_frame(frames), 0);
  const COLORREF first = view_centre();
  // The second frame stays 300 ms: it is still there well before that.
  ASSERT_TRUE(harness::pump_until([&] { return shown_frame(frames) == 1; }, 3000));
  harness::pump_for(150);
  EXPECT_EQ(shown_frame(frames), 1);
  EXPECT_NE(view_centre(), first);  // what the view shows changed with the picture
  ASSERT_TRUE(harness::pump_until([&] { return shown_frame(frames) == 2; }, 3000));
  ASSERT_TRUE(harness::pump_until([&] { return shown_frame(frames) == 0; }, 3000));  // for ever: round again
  EXPECT_EQ(view_centre(), first);
  // Playing is no change: nothing to undo, nothing to save.
  EXPECT_FALSE(picture_modified);
  EXPECT_FALSE(document_history.can_undo());
}

TEST_P(animation_view, p_pauses_and_resumes_and_the_angle_brackets_step) {
  ASSERT_TRUE(harness::pump_until([&] { return shown_frame(frames) == 1; }, 3000));
  type(L'p');
  harness::pump_for(700);  // longer than any delay
  EXPECT_EQ(shown_frame(frames), 1);
  type(L'>');
  EXPECT_EQ(shown_frame(frames), 2);
  type(L'>');
  EXPECT_EQ(shown_frame(frames), 0);  // round to the first
  type(L'<');
  type(L'<');
  EXPECT_EQ(shown_frame(frames), 1);
  harness::pump_for(500);
  EXPECT_EQ(shown_frame(frames), 1);  // a step leaves it paused
  EXPECT_FALSE(picture_modified);
  type(L'p');
  EXPECT_TRUE(harness::pump_until([&] { return shown_frame(frames) == 2; }, 3000));
}

TEST_P(animation_view, a_command_takes_the_frame_shown_and_stops_the_playing) {
  type(L'>');  // paused on the second frame
  ASSERT_EQ(shown_frame(frames), 1);
  type(L'p');  // and playing again from it
  send(WM_COMMAND, cmd_negatif);
  std::vector<uint8_t> negated = frames[1];
  for (uint8_t& v : negated) v = uint8_t(255 - v);
  // The negative of the frame shown when it ran (the second, or the third if its delay was
  // over before the command came).
  std::vector<uint8_t> also = frames[2];
  for (uint8_t& v : also) v = uint8_t(255 - v);
  const std::vector<uint8_t> changed = bgr_of(*image_bitmap);
  EXPECT_TRUE(changed == negated || changed == also);
  harness::pump_for(700);
  EXPECT_EQ(bgr_of(*image_bitmap), changed);  // stopped for good
  type(L'>');
  type(L'p');
  harness::pump_for(300);
  EXPECT_EQ(bgr_of(*image_bitmap), changed);  // the animation's keys have nothing left to show
  // Undo brings back the frame, still and no longer played.
  set_ctrl(true);
  type(L'z' - L'a' + 1);
  set_ctrl(false);
  EXPECT_TRUE(bgr_of(*image_bitmap) == frames[1] || bgr_of(*image_bitmap) == frames[2]);
  harness::pump_for(400);
  EXPECT_TRUE(bgr_of(*image_bitmap) == frames[1] || bgr_of(*image_bitmap) == frames[2]);
}

TEST_P(animation_view, saving_writes_the_unchanged_animation_whole_and_asks_before_losing_it) {
  ASSERT_TRUE(harness::pump_until([&] { return shown_frame(frames) == 1; }, 3000));
  {
    SCOPED_TRACE("unchanged, over its own file and under another name: the file's own bytes, nothing asked");
    dialog_answerer answerer({dialog_action::button(IDNO)});
    set_ctrl(true);
    type(L'e' - L'a' + 1);
    set_ctrl(false);
    const std::wstring other = folder.path(L"copie-" + utf8_to_wide(GetParam()));
    window_main->Enregistrer_ce_fichier(other.c_str());
    EXPECT_EQ(answerer.answered(), 0);
    EXPECT_EQ(read_bytes(path), bytes);
    EXPECT_EQ(read_bytes(other), bytes);
    EXPECT_EQ(frames_of(read_bytes(other)).size(), 3u);
    EXPECT_EQ(current_file_name, lower_ascii(other));
    EXPECT_TRUE(animation_shown());  // still playing, now as the copy's animation
  }
  window_main->Ouverture_d_une_image(path.c_str());
  type(L'>');
  send(WM_COMMAND, cmd_mirroir_horizontal);
  picture_losses lost;
  lost.frames = 3;
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer == IDYES ? "changed, Oui" : "changed, Non");
    dialog_answerer answerer({dialog_action::button(answer)});
    set_ctrl(true);
    type(L'e' - L'a' + 1);
    set_ctrl(false);
    ASSERT_EQ(answerer.answered(), 1);
    const std::vector<std::wstring>& texts = answerer.seen()[0].texts;
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), overwrite_question_text(lower_ascii(path), lost)) != texts.end());
    if (answer == IDNO) {
      EXPECT_EQ(read_bytes(path), bytes);
    } else {
      TBitmap back;
      load_picture(wide_to_utf8(path), back);
      EXPECT_EQ(bgr_of(back), bgr_of(*image_bitmap));
      EXPECT_EQ(frames_of(read_bytes(path)).size(), 0u);  // one picture now
    }
  }
}

TEST_P(animation_view, named_on_the_command_line_it_plays_once_the_view_exists) {
  // At start the picture opens in the frame's set-up, before the image view is made.
  harness::destroy_frame();
  drop_animation();
  Twindow_Main::argument_at_start = path;
  harness::create_frame();
  EXPECT_EQ(current_file_name, lower_ascii(path));
  EXPECT_TRUE(harness::pump_until([&] { return shown_frame(frames) == 1; }, 3000));
  EXPECT_TRUE(harness::pump_until([&] { return shown_frame(frames) == 2; }, 3000));
}

// A GIF whose screen is `side` pixels square, with `frames` one-pixel pictures.
void write_dotted_gif(const std::string& path, int side, int frames) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  EGifSetGifVersion(gif, true);
  ColorMapObject* map = GifMakeMapObject(2, nullptr);
  map->Colors[0] = GifColorType{10, 20, 30};
  map->Colors[1] = GifColorType{200, 100, 0};
  ASSERT_EQ(EGifPutScreenDesc(gif, side, side, 1, 0, map), GIF_OK);
  for (int f = 0; f < frames; ++f) {
    ASSERT_EQ(EGifPutImageDesc(gif, f % side, f / side, 1, 1, false, nullptr), GIF_OK);
    GifPixelType dot = GifPixelType(f % 2);
    ASSERT_EQ(EGifPutLine(gif, &dot, 1), GIF_OK);
  }
  GifFreeMapObject(map);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
}

// Frames that would take more than the animation's budget: the file opens as its first
// picture, as before, without its frames being decoded; within the budget it plays.
using animation_budget = harness::frame_fixture;

TEST_F(animation_budget, an_animation_beyond_the_budget_opens_still) {
  reset_document();
  temp_folder folder{"animation-budget"};
  const int side = 1000;
  const int too_many = int(animation_memory_budget / (uint64_t(side) * side * 3)) + 1;
  for (const int frames : {too_many, too_many - 1}) {
    SCOPED_TRACE(frames);
    write_dotted_gif(folder.unix_path() + "/dots.gif", side, frames);
    window_main->Ouverture_d_une_image(folder.path(L"dots.gif").c_str());
    EXPECT_EQ(image_bitmap->Width(), side);
    EXPECT_EQ(document_source.frames, frames);
    EXPECT_EQ(animation_shown(), frames < too_many);
  }
  drop_animation();
  reset_document();
}

INSTANTIATE_TEST_SUITE_P(gif_and_webp, animation_view, testing::Values("anim-3.gif", "anim-3.webp"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(std::string(info.param).rfind('.') + 1);
                         });

}  // namespace
