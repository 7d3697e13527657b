// The chrominance chart and its saturation slider.
#pragma once
#include <cstdint>
#include "framework/U_Windows_base.h"

class twpanel_chrominance : public TWinbase {
 public:
  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void WMMousemove(TMessage& Msg) override;
  void WMLBUTTONDOWN(TMessage& Msg) override;
  void WMRButtonDown(TMessage& Msg) override;
  void WMMOUSEWHEEL(TMessage& Msg) override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;
  uint32_t Get_color(TMessage& msg);
};

class twpanel_chrome_slider : public TWinbase {
 public:
  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void WMMousemove(TMessage& Msg) override;
  void WMLBUTTONDOWN(TMessage& Msg) override;
  void WMRButtonDown(TMessage& Msg) override;
  void WMLBUTTONUP(TMessage& Msg) override;
  void WMMOUSEWHEEL(TMessage& Msg) override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;
};
