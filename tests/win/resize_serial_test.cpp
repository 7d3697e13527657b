// "Redimensionner..." on the real frame: the dialog filled as a person fills it (pixels or
// percent, proportions kept or not), the picture resized as the effect resizes it, one
// change of the history, and a size beyond the limits refused in the dialog itself.
#include "effects/effect_commands.h"
#include "effects/resize.h"
#include "frame/U_tavelle_menu.h"
#include "support/document_fixtures.h"
#include "views/U_main_window.h"

namespace {

using namespace docfix;
using harness::dialog_action;
using harness::dialog_answerer;
using harness::frame_fixture;

void command(UINT id) { SendMessageW(window_main->hwindow, WM_COMMAND, id, 0); }

std::wstring text_of(HWND dialog, int id) {
  wchar_t buffer[128] = L"";
  GetDlgItemTextW(dialog, id, buffer, 128);
  return buffer;
}

// What the dialog showed once filled in.
struct seen_in_dialog {
  std::wstring current, width, height, summary;
  bool ok_enabled = false;
};

// Fills the dialog: the unit (percent or not), the proportions box, then the width and,
// when given, the height; presses OK (or Annuler).
dialog_action fill(seen_in_dialog& seen, bool percent, bool keep, const wchar_t* width, const wchar_t* height,
                   bool ok = true) {
  return dialog_action::with([=, &seen](HWND dialog) {
    if (percent) SendMessageW(GetDlgItem(dialog, 102), BM_CLICK, 0, 0);
    if (!keep) SendMessageW(GetDlgItem(dialog, 105), BM_CLICK, 0, 0);
    SetDlgItemTextW(dialog, 103, width);
    if (height) SetDlgItemTextW(dialog, 104, height);
    seen = {text_of(dialog, 100), text_of(dialog, 103), text_of(dialog, 104), text_of(dialog, 106),
            IsWindowEnabled(GetDlgItem(dialog, IDOK)) != 0};
    SendMessageW(dialog, WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    // OK greyed: the dialog must have stayed (OK pressed all the same does nothing), and
    // Annuler closes it.
    if (ok && !seen.ok_enabled) SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
}

class resize_test : public frame_fixture {
 protected:
  void SetUp() override {
    frame_fixture::SetUp();
    reset_document(64, 48, 3);
  }
  void TearDown() override {
    reset_document();
    frame_fixture::TearDown();
  }
};

TEST_F(resize_test, fifty_percent_a_width_with_proportions_and_a_free_size) {
  struct resize_case {
    bool percent, keep;
    const wchar_t *width, *height;
    int w, h;
    const wchar_t *width_shown, *height_shown, *summary;
  } cases[] = {
      {true, true, L"50", nullptr, 32, 24, L"50", L"50", L"Nouvelle taille : 32 \u00d7 24 pixels, 2,3 Ko"},
      {false, true, L"100", nullptr, 100, 75, L"100", L"75", L"Nouvelle taille : 100 \u00d7 75 pixels, 22,0 Ko"},
      {false, false, L"200", L"31", 200, 31, L"200", L"31", L"Nouvelle taille : 200 \u00d7 31 pixels, 18,2 Ko"},
  };
  for (const resize_case& c : cases) {
    SCOPED_TRACE(c.width);
    reset_document(64, 48, 3);
    const picture_state before = state_of(image_bitmap);
    TBitmap want;
    want.Assign(*image_bitmap);
    effects::redimensionner(want, c.w, c.h);
    seen_in_dialog seen;
    validate_all();
    {
      dialog_answerer answer({fill(seen, c.percent, c.keep, c.width, c.height)});
      command(cmd_redimensionner);
      ASSERT_EQ(answer.answered(), 1);
      EXPECT_EQ(answer.seen()[0].title, L"Redimensionner");
    }
    EXPECT_EQ(seen.current, L"Taille actuelle : 64 \u00d7 48 pixels, 9,0 Ko");
    EXPECT_EQ(seen.width, c.width_shown);
    EXPECT_EQ(seen.height, c.height_shown);
    EXPECT_EQ(seen.summary, c.summary);
    EXPECT_EQ(state_of(image_bitmap), state_of(&want));
    EXPECT_TRUE(picture_modified);
    EXPECT_TRUE(invalidated(main_window->hwindow));
    EXPECT_TRUE(invalidated(state_window->hwindow));
    command(cmd_annuler);
    EXPECT_EQ(state_of(image_bitmap), before);
    command(cmd_retablir);
    EXPECT_EQ(state_of(image_bitmap), state_of(&want));
  }
}

TEST_F(resize_test, cancel_and_a_size_beyond_the_limits_change_nothing) {
  const picture_state before = state_of(image_bitmap);
  seen_in_dialog too_large, cancelled;
  {
    dialog_answerer answer({fill(too_large, false, true, L"30000", nullptr)});  // OK is greyed: nothing happens
    command(cmd_redimensionner);
    ASSERT_EQ(answer.answered(), 1);
  }
  EXPECT_FALSE(too_large.ok_enabled);
  EXPECT_EQ(too_large.summary, L"Trop grande : 30000 \u00d7 22500 pixels");
  EXPECT_EQ(state_of(image_bitmap), before);
  {
    dialog_answerer answer({fill(cancelled, true, true, L"50", nullptr, false)});
    command(cmd_redimensionner);
    ASSERT_EQ(answer.answered(), 1);
  }
  EXPECT_TRUE(cancelled.ok_enabled);
  EXPECT_EQ(state_of(image_bitmap), before);
  EXPECT_FALSE(document_history.can_undo());
  EXPECT_FALSE(picture_modified);
}

}  // namespace
