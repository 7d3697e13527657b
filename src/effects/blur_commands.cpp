// The gaussian blur, with its red progress line along the bottom of the image view.
#include <algorithm>
#include <climits>
#include <memory>

#include "effects/blur.h"
#include "effects/effect_commands.h"
#include "framework/gdi_raii.h"
#include "views/U_main_window.h"

namespace {

bool blur_with_progress(TBitmap& picture) {
  effects::Flou_gaussien flou(picture);
  const int H = flou.rows();

  // The marks are drawn straight onto the view while the rows are filtered, two pixels
  // per row at the row's share of the view's width; the frame's repaint covers them.
  const HWND view = main_window ? main_window->hwindow : nullptr;
  std::unique_ptr<window_dc> dc;
  RECT client{};
  if (view && H > 1) {
    dc = std::make_unique<window_dc>(view);
    GetClientRect(view, &client);
  }
  // Rows go through the filter a band at a time; each band's marks are drawn before it
  // is filtered, as the row-by-row order would have them.
  constexpr int band = 128;
  int last_x = INT_MIN;
  for (int first = 0; first < H; first += band) {
    const int end = std::min(H, first + band);
    if (dc && dc->get()) {
      for (int i = first; i < end; ++i) {
        const int x = blur_progress_x(client.right, i, H);
        if (x == last_x) continue;  // the same two pixels are already red
        SetPixel(dc->get(), x, client.bottom - 2, RGB(255, 0, 0));
        SetPixel(dc->get(), x, client.bottom - 1, RGB(255, 0, 0));
        last_x = x;
      }
      GdiFlush();
    }
    flou.run(first, end);
  }
  return true;
}

}  // namespace

void Twindow_Main::Effet_Floux_gaussien() {
  if (!picture_to_change()) return;
  run_change(*this, [] { return blur_with_progress(*image_bitmap); });
  invalidate_whole(hwindow);
}
