// The image view, the status bar and the tool bar.
#pragma once
#include <cstdint>
#include "framework/U_Windows_base.h"

// Tag for the image view's own wheel operation, reached through the default wheel
// routing of TWinbase; it is not an override of the routed handler.
struct view_wheel_t {};

class Tmain_window : public TWinbase {
 public:
  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void Setupwindow() override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;
  void WMMOUSEWHEEL(TMessage& Msg, view_wheel_t);
  using TWinbase::WMMOUSEWHEEL;
};

class Tstate_window : public TWinbase {
 public:
  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void Setupwindow() override;
  void WMTIMER(TMessage& Msg) override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;
  void Afficher_le_contexte(int32_t un_message);
};

class TTool_window : public TWinbase {
 public:
  DWORD Getstyle() override;
  const wchar_t* GetClassName() override;
  void WMMousemove(TMessage& Msg) override;
  void WMLBUTTONDOWN(TMessage& Msg) override;
  void Paint(HDC PaintDC, PAINTSTRUCT& PaintInfo) override;
};
