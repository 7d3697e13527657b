// Playing an animation in the image view: each frame is put into the picture when the
// last one's delay is over, as a frame of the animation and not as a change (no history,
// the picture not marked changed). Any command that changes the picture moves its
// generation on; the next tick sees it and stops for good, so the frame that was shown
// is the picture the command changed.
#include <windows.h>

#include "image/animation.h"
#include "image/document.h"
#include "views/U_main_window.h"

namespace {

// The shown animation, when the picture is still its frame; forgotten otherwise.
const animation* playable() {
  if (!image_bitmap || !animation_shown()) {
    drop_animation();
    return nullptr;
  }
  return shown_animation.frames.get();
}

}  // namespace

void Tmain_window::start_playing() {
  KillTimer(hwindow, animation_timer_id);
  if (!playable()) return;
  wait_for_next_frame(true);
}

void Tmain_window::wait_for_next_frame(bool from_now) {
  const animation& a = *shown_animation.frames;
  const uint64_t now = GetTickCount64();
  const unsigned delay = a.delays_ms[shown_animation.player.frame];
  // Late by more than a frame (a modal loop, a slow paint): start counting again from now
  // rather than racing through the frames missed.
  frame_due_ms_ = (from_now || frame_due_ms_ + delay < now) ? now + delay : frame_due_ms_ + delay;
  const uint64_t wait = frame_due_ms_ > now ? frame_due_ms_ - now : 1;
  SetTimer(hwindow, animation_timer_id, UINT(wait), nullptr);
}

void Tmain_window::WMTIMER(TMessage& Msg) {
  if (Msg.WParam != animation_timer_id) return;
  KillTimer(hwindow, animation_timer_id);
  if (!playable() || shown_animation.player.paused) return;
  if (!advance_animation(*shown_animation.frames, shown_animation.player)) return;  // its last play is over
  put_animation_frame(*image_bitmap);
  InvalidateRect(hwindow, nullptr, FALSE);
  wait_for_next_frame(false);
}

void Tmain_window::pause_or_resume_animation() {
  if (!playable()) return;
  animation_player& p = shown_animation.player;
  if (!p.paused && !p.ended) {
    p.paused = true;
    KillTimer(hwindow, animation_timer_id);
    return;
  }
  // Going on after the end plays the whole animation again, from its first frame.
  if (p.ended) {
    p = animation_player{};
    put_animation_frame(*image_bitmap);
    InvalidateRect(hwindow, nullptr, FALSE);
  }
  p.paused = false;
  wait_for_next_frame(true);
}

void Tmain_window::step_animation(int direction) {
  if (!playable()) return;
  animation_player& p = shown_animation.player;
  KillTimer(hwindow, animation_timer_id);
  p.paused = true;
  p.ended = false;
  p.frame = stepped_frame(*shown_animation.frames, p.frame, direction);
  put_animation_frame(*image_bitmap);
  InvalidateRect(hwindow, nullptr, FALSE);
}
