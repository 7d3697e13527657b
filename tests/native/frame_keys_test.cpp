// The frame's zoom step, wheel factor, character table and first-argument rule.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "frame/U_tavelle_keys.h"

namespace {

double press(double zoom, double factor, int times) {
  for (int i = 0; i < times; ++i) zoom = zoom_step(zoom, factor);
  return zoom;
}

// Each press multiplies by 1.2: 0.5 gives 0.6, 0.72, then 0.864. After 21 presses 0.5 × 1.2^21 ≈
// 23.0026, still under 24. The 22nd press would give about 27.6, so it is held at the upper bound
// 24, and later presses stay there.
TEST(ZoomStep, EnlargingFromTheStartValueReachesTheUpperBoundOnThe22ndPress) {
  EXPECT_DOUBLE_EQ(press(0.5, zoom_in_factor, 1), 0.6);
  EXPECT_DOUBLE_EQ(press(0.5, zoom_in_factor, 2), 0.72);
  EXPECT_DOUBLE_EQ(press(0.5, zoom_in_factor, 3), 0.864);
  double z21 = press(0.5, zoom_in_factor, 21);
  EXPECT_NEAR(z21, 23.0026, 1e-4);
  EXPECT_LT(z21, 24.0);
  // The bound is compared exactly, not within rounding: the clamp must return 24 itself.
  EXPECT_EQ(press(0.5, zoom_in_factor, 22), 24.0);
  EXPECT_EQ(press(0.5, zoom_in_factor, 40), 24.0);
}

// 0.5 × 0.8^7 ≈ 0.1049 stays above 0.1. The 8th press would give about 0.0839, so it is raised to
// the lower bound 0.1, where later presses stay.
TEST(ZoomStep, ReducingFromTheStartValueReachesTheLowerBoundOnThe8thPress) {
  EXPECT_DOUBLE_EQ(press(0.5, zoom_out_factor, 1), 0.4);
  EXPECT_DOUBLE_EQ(press(0.5, zoom_out_factor, 2), 0.32);
  double z7 = press(0.5, zoom_out_factor, 7);
  EXPECT_NEAR(z7, 0.1049, 1e-4);
  EXPECT_GT(z7, 0.1);
  EXPECT_EQ(press(0.5, zoom_out_factor, 8), 0.1);
  EXPECT_EQ(press(0.5, zoom_out_factor, 30), 0.1);
}

TEST(ZoomStep, InThenOutIsNotTheIdentity) {
  // 0.5 × 1.2 × 0.8 = 0.48: the two factors are not reciprocal, so a press each way drifts
  // downward.
  EXPECT_DOUBLE_EQ(zoom_step(zoom_step(0.5, zoom_in_factor), zoom_out_factor), 0.48);
  // At a bound the step still lands inside the bounds, from either side.
  EXPECT_DOUBLE_EQ(zoom_step(24.0, zoom_out_factor), 19.2);
  // 0.1 × 1.2 = 0.12 and 24 × 0.8 = 19.2: a value on a bound is multiplied first, then clamped.
  EXPECT_DOUBLE_EQ(zoom_step(0.1, zoom_in_factor), 0.12);
  // A value set out of range by the image view's own wheel is brought back.
  EXPECT_EQ(zoom_step(100.0, zoom_out_factor), 24.0);
  // 100 × 0.8 = 80 is cut to 24, and 0.01 × 1.2 = 0.012 is raised to 0.1, so a single step brings
  // any value back into range.
  EXPECT_EQ(zoom_step(0.01, zoom_in_factor), 0.1);
}

// The delta's magnitude never matters, including both int16_t extremes; a zero delta takes the
// reducing factor, like a negative one.
TEST(WheelZoomFactor, OnlyTheSignCountsAndZeroReduces) {
  struct {
    int16_t delta;
    double factor;
  } cases[] = {{120, 1.2}, {30, 1.2}, {1, 1.2}, {32767, 1.2},
               {0, 0.8},   {-1, 0.8}, {-120, 0.8}, {-32768, 0.8}};
  // EXPECT_EQ on doubles: the returned factor must be exactly the same double as the literal 1.2
  // or 0.8.
  for (auto c : cases) EXPECT_EQ(wheel_zoom_factor(c.delta), c.factor) << c.delta;
}

TEST(KeyCommand, CtrlRowsTakeTheControlCodeAndBothLetterCasesOnlyWithCtrl) {
  struct {
    uint16_t code;
    char letter;
    Tkey_action action;
  } rows[] = {
      {1, 'A', Tkey_action::about},      {3, 'C', Tkey_action::copy},
      {5, 'E', Tkey_action::save},       {9, 'I', Tkey_action::print},
      {14, 'N', Tkey_action::new_image}, {15, 'O', Tkey_action::open},
      {17, 'Q', Tkey_action::quit},      {19, 'S', Tkey_action::save_as},
      {22, 'V', Tkey_action::paste},     {26, 'Z', Tkey_action::undo},
  };
  // Each row is tried as its control code, its upper-case letter and letter + 32, the lower case
  // (1, 'A' = 65, 'a' = 97). All three run the action with Ctrl and do nothing without it.
  for (auto r : rows) {
    for (uint16_t ch : {r.code, uint16_t(r.letter), uint16_t(r.letter + 32)}) {
      EXPECT_EQ(key_command(ch, true).action, r.action) << ch;
      EXPECT_EQ(key_command(ch, false).action, Tkey_action::none) << ch;
    }
  }
}

TEST(KeyCommand, PlainCharactersActWithOrWithoutCtrl) {
  struct {
    uint16_t ch;
    Tkey_action action;
    double degree;
  } rows[] = {
      {32, Tkey_action::repaint, 0},  {43, Tkey_action::zoom_in, 0},
      {45, Tkey_action::zoom_out, 0}, {33, Tkey_action::rotate, 1},
      {58, Tkey_action::rotate, -1},  {59, Tkey_action::rotate, 10},
      {44, Tkey_action::rotate, -10}, {47, Tkey_action::rotate, 0.25},
      {167, Tkey_action::rotate, 0.25},
      {'p', Tkey_action::animation_pause, 0},  {'P', Tkey_action::animation_pause, 0},
      {'<', Tkey_action::animation_back, 0},   {'>', Tkey_action::animation_forward, 0},
  };
  for (auto r : rows) {
    for (bool ctrl : {false, true}) {
      Tkey_command k = key_command(r.ch, ctrl);
      EXPECT_EQ(k.action, r.action) << r.ch;
      // The degree is checked only for rotate rows; the other actions carry no meaningful degree.
      // Both 47 and 167 give the same quarter-degree step.
      if (r.action == Tkey_action::rotate) {
        EXPECT_EQ(k.degree, r.degree) << r.ch;
      }
    }
  }
}

TEST(KeyCommand, EveryOtherCodeUnitDoesNothing) {
  // '*' is in this set although neither table above lists it, so its action is left unchecked
  // here.
  const std::set<uint16_t> known = {1,  3,  5,  9,  14, 15, 17, 19, 22, 26, 'A', 'C', 'E', 'I', 'N',
                                    'O', 'Q', 'S', 'V', 'Z', 'a', 'c', 'e', 'i', 'n', 'o', 'q', 's',
                                    'v', 'z', 32, 43, 45, 33, 58, 59, 44, 47, 167, '*',
                                    'p', 'P', '<', '>'};
  // The counter is uint32_t so that ch <= 0xFFFF can end; a uint16_t counter would wrap to 0 and
  // loop forever. ASSERT stops at the first stray code unit rather than reporting thousands.
  for (uint32_t ch = 0; ch <= 0xFFFF; ++ch) {
    if (known.count(uint16_t(ch))) continue;
    ASSERT_EQ(key_command(uint16_t(ch), true).action, Tkey_action::none) << ch;
    ASSERT_EQ(key_command(uint16_t(ch), false).action, Tkey_action::none) << ch;
  }
  // Neither "=" (the unshifted "+" of some layouts) nor a negative fine step exists.
  EXPECT_EQ(key_command(u'=', false).action, Tkey_action::none);
  EXPECT_EQ(key_command(u'\\', false).action, Tkey_action::none);
}

// The start skips parsing the arguments only when none can follow the program's name: a
// false "none" would drop a picture asked for on the command line.
TEST(ProgramArgumentsFollow, AfterTheProgramNameAsTheSystemEndsIt) {
  struct {
    const wchar_t* line;
    bool follow;
  } cases[] = {
      {L"Ondrelle.exe", false},
      {L"Ondrelle.exe   \t ", false},
      {L"\"C:\\Program Files\\Ondrelle.exe\"", false},
      {L"\"C:\\Program Files\\Ondrelle.exe\" ", false},
      {L"\"C:\\Program Files\\Ondrelle.exe", false},  // unclosed: the name runs to the end
      {L"", false},
      {L"Ondrelle.exe photo.jpg", true},
      {L"Ondrelle.exe\tphoto.jpg", true},
      {L"\"C:\\Program Files\\Ondrelle.exe\" \"C:\\mes images\\photo.jpg\"", true},
      {L"\"C:\\Program Files\\Ondrelle.exe\"photo.jpg", true},  // no space needed after the quote
      {L"\"C:\\Program Files\\Ondrelle.exe\" \"\"", true},     // an empty argument still follows
      {L" photo.jpg", true},                                        // an empty name, then the argument
      {L"C:\\Program Files\\Ondrelle.exe", true},                  // unquoted: the name ends at the space
  };
  // A failing case is identified by the length of its line rather than by the wide text.
  for (auto c : cases) EXPECT_EQ(program_arguments_follow(c.line), c.follow) << std::wstring(c.line).size();
}

}  // namespace

namespace {

TEST(ViewKey, FullScreenSlideshowRecycleAndCtrlArrows) {
  struct {
    unsigned vk;
    bool ctrl;
    Tview_key want;
  } cases[] = {
      {0x7A, false, Tview_key::full_screen},       {0x0D, false, Tview_key::full_screen},
      {0x1B, false, Tview_key::leave_full_screen}, {0x74, false, Tview_key::slideshow},
      {0x2E, false, Tview_key::recycle},           {0x25, true, Tview_key::pan_left},
      {0x27, true, Tview_key::pan_right},          {0x26, true, Tview_key::pan_up},
      {0x28, true, Tview_key::pan_down},
      // Without Ctrl the arrows are the folder's keys, not these.
      {0x25, false, Tview_key::none},              {0x27, false, Tview_key::none},
      {0x22, true, Tview_key::none},               {0x41, false, Tview_key::none},
  };
  // The arrows pan only with Ctrl; without it they map to none, as do codes outside the table.
  for (const auto& c : cases) EXPECT_EQ(view_key(c.vk, c.ctrl), c.want) << c.vk << " " << c.ctrl;
}

TEST(PanStep, ATenthOfTheViewTheWayOfTheArrow) {
  // The step is a tenth of the view, truncated: 1340 / 10 = 134, leftward so -134; 788 / 10 = 78.8
  // gives 78 downward.
  const Tpan_step left = pan_step(Tview_key::pan_left, 1340, 788);
  EXPECT_EQ(left.dx, -134);
  EXPECT_EQ(left.dy, 0);
  const Tpan_step down = pan_step(Tview_key::pan_down, 1340, 788);
  EXPECT_EQ(down.dx, 0);
  EXPECT_EQ(down.dy, 78);
  // 5 / 10 truncates to 0, which is raised to a step of 1, negative for up.
  EXPECT_EQ(pan_step(Tview_key::pan_up, 5, 5).dy, -1);  // never a step of nothing
}

TEST(Slideshow, PlusAndMinusChangeTheIntervalWithinBounds) {
  // '+' and '-' move the interval by 1000, held between 1000 and 60000. Only these two characters
  // count as interval changes; space and '*' do not.
  EXPECT_EQ(slideshow_interval_after(4000, u'+'), 5000u);
  EXPECT_EQ(slideshow_interval_after(4000, u'-'), 3000u);
  EXPECT_EQ(slideshow_interval_after(1000, u'-'), 1000u);
  EXPECT_EQ(slideshow_interval_after(60000, u'+'), 60000u);
  EXPECT_TRUE(slideshow_changes_interval(u'+'));
  EXPECT_TRUE(slideshow_changes_interval(u'-'));
  EXPECT_FALSE(slideshow_changes_interval(u' '));
  EXPECT_FALSE(slideshow_changes_interval(u'*'));
}

}  // namespace
