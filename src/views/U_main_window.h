// The image view, the status bar and the tool bar.
#pragma once
#include <cstdint>
#include <memory>
#include "framework/U_Windows_base.h"
#include "views/selection.h"
#include "image/TBitmap.h"
#include "views/view_geometry.h"

// Tag for the image view's own wheel operation, reached through the default wheel
// routing of TWinbase; it is not an override of the routed handler.
struct view_wheel_t {};

// Each view is made by its Create(un_parent): the window first (TWinbase::create), then
// the view's own steps, which need the window to exist.
class Tmain_window : public TWinbase {
 public:
  // Makes the first blank picture (the parent's client size) when no picture exists yet.
  static Tmain_window* Create(TWinbase* un_parent);

  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void Setupwindow() override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;
  void WMMOUSEWHEEL(TMessage& Msg, view_wheel_t);
  using TWinbase::WMMOUSEWHEEL;
  // Plain left drag moves the picture; a drag with the right button, or the left one
  // with Ctrl held, draws the selection, and a press on its handles or inside it
  // stretches or moves it instead.
  void WMLBUTTONDOWN(TMessage& Msg) override;
  void WMRButtonDown(TMessage& Msg) override;
  void WMMousemove(TMessage& Msg) override;
  void WMLBUTTONUP(TMessage& Msg) override;
  void WMRBUTTONUP(TMessage& Msg) override;
  // Moves the picture by (dx, dy) screen pixels, within its edges, and repaints.
  void move_picture_by(int64_t dx, int64_t dy);

  bool dragging = false;  // the left button moves the picture
  int drag_x = 0, drag_y = 0;

  // An animation (views/animation_view.cpp), shown_animation (image/animation.h): its
  // frames go into the picture at their own delays, on this view's timer.
  // Plays the shown animation from its first frame (nothing when there is none).
  void start_playing();
  // "p": stops on the frame shown, or goes on from it.
  void pause_or_resume_animation();
  // "<" and ">": one frame back or forward, stopped there (round from the last to the
  // first and back).
  void step_animation(int direction);
  void WMTIMER(TMessage& Msg) override;

 private:
  // The timer for the shown frame's delay, counted from when the frame was due, so that
  // the delays add up to the animation's own time whatever the timer's lateness.
  void wait_for_next_frame(bool from_now);
  uint64_t frame_due_ms_ = 0;

  void start_selection(TMessage& Msg);
  void move_selection(TMessage& Msg);
  void end_selection(TMessage& Msg);
  bool dragging_ = false;  // a selection is being drawn, moved or stretched
  bool drag_moved_ = false;
  selection_drag drag_;
  POINT drag_from_{};  // where the press was, in client coordinates
};

// Whether the view draws the picture by area averaging now: "Affichage lissé" or full
// screen, below zoom 1.
bool view_draws_smoothly();
// The picture's rectangle in the image view's client coordinates as it is shown now
// (zoom and pan); empty without a view or a picture.
view_rect64 shown_picture_rect();

// The image view's timer that shows an animation's next frame.
constexpr UINT_PTR animation_timer_id = 2;

class Tstate_window : public TWinbase {
 public:
  static Tstate_window* Create(TWinbase* un_parent);

  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void Setupwindow() override;  // starts the timer (identifier 1, every 100 ms)
  void WMTIMER(TMessage& Msg) override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;
  // Shows hint 1 to 6 at once and holds the regular display back for 20 ticks.
  void Afficher_le_contexte(int32_t un_message);

  int32_t timer = 0;  // ticks left while a hint is showing
};

class TTool_window : public TWinbase {
 public:
  // Loads the six button pictures from "bin\" beside the executable.
  static TTool_window* Create(TWinbase* un_parent);
  ~TTool_window() override;

  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void WMMousemove(TMessage& Msg) override;
  void WMLBUTTONDOWN(TMessage& Msg) override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;

  // A picture that could not be loaded stays none (see the .cpp for what is drawn).
  std::unique_ptr<TBitmap> bitmap_new, bitmap_load, bitmap_save, bitmap_copy, bitmap_paste, bitmap_print;
  RECT rect_new{}, rect_load{}, rect_save{}, rect_copy{}, rect_paste{}, rect_print{};
  // The pictures smoothly resized for a DPI other than 96, made on the first paint at it.
  std::unique_ptr<TBitmap> scaled_pictures[6];
  unsigned scaled_dpi = 0;
  double scaled_fit = 1.0;  // the scale of a column too short for the buttons
};
