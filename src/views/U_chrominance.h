// The chrominance chart and its saturation slider.
#pragma once
#include <cstdint>
#include <memory>
#include "framework/U_Windows_base.h"
#include "views/lec_color.h"

// Saturation of the whole chart, 1.0 at start; the slider sets it, the panel reads it.
extern double chrominance_saturation;

class twpanel_chrominance : public TWinbase {
 public:
  // Reads "ansicoul.txt" beside the executable; col_color stays none without it.
  static twpanel_chrominance* Create(TWinbase* un_parent);

  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void WMMousemove(TMessage& Msg) override;
  void WMLBUTTONDOWN(TMessage& Msg) override;
  void WMRButtonDown(TMessage& Msg) override;
  void WMMOUSEWHEEL(TMessage& Msg) override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;
  uint32_t Get_color(TMessage& msg);

  std::unique_ptr<T_Col_Named> col_color;
  int32_t granularite = 1;  // cell size in pixels, 1 to 32
  bool monochrome = false;
};

class twpanel_chrome_slider : public TWinbase {
 public:
  static twpanel_chrome_slider* Create(TWinbase* un_parent);

  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void WMMousemove(TMessage& Msg) override;
  void WMLBUTTONDOWN(TMessage& Msg) override;
  void WMRButtonDown(TMessage& Msg) override;
  void WMLBUTTONUP(TMessage& Msg) override;
  void WMMOUSEWHEEL(TMessage& Msg) override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;

  bool button_down = false;
};
