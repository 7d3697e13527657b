// The gaussian blur, with its red progress line along the bottom of the image view.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "effects/blur.h"
#include "effects/effect_commands.h"
#include "framework/gdi_raii.h"
#include "views/U_main_window.h"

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
  // is filtered, as the row-by-row order would have them: one two-pixel line per mark, all
  // of a band's in one call (a call per pixel costs a round trip to the display each).
  gdi_object<HPEN> red;
  std::unique_ptr<gdi_select> pen;
  if (dc && dc->get()) {
    red.reset(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
    if (red) pen = std::make_unique<gdi_select>(dc->get(), red.get());
  }
  constexpr int band = 128;
  std::vector<POINT> ends;
  std::vector<DWORD> counts;
  int last_x = INT_MIN;
  for (int first = 0; first < H; first += band) {
    const int end = std::min(H, first + band);
    if (pen) {
      ends.clear();
      counts.clear();
      for (int i = first; i < end; ++i) {
        const int x = blur_progress_x(client.right, i, H);
        if (x == last_x) continue;  // the same two pixels are already red
        ends.push_back({x, client.bottom - 2});
        ends.push_back({x, client.bottom});  // the end point itself is not drawn
        counts.push_back(2);
        last_x = x;
      }
      if (!counts.empty()) PolyPolyline(dc->get(), ends.data(), counts.data(), DWORD(counts.size()));
      GdiFlush();
    }
    flou.run(first, end);
  }
  pen.reset();
  dc.reset();
  return true;
}
