// Small owners for GDI objects: whatever a paint or an operation creates or selects is
// released when it ends, exceptions included. Each holder is a few lines on purpose.
//
//   gdi_object<HPEN> pen(CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));   // DeleteObject at the end
//   gdi_select keep(dc, pen.get());                                    // selects, restores at the end
//   window_dc screen(nullptr);                                         // GetDC / ReleaseDC
//   memory_dc off(dc, width, height);   // compatible DC holding a compatible bitmap of that size
//   ... draw into off.dc() ...; BitBlt(dc, 0, 0, width, height, off.dc(), 0, 0, SRCCOPY);
//
// Destruction runs in reverse order of declaration, so declare the object before the
// selection that uses it: the selection is undone before the object is deleted.
#pragma once
#include <windows.h>

#include <utility>

// Owns one GDI object (pen, brush, font, bitmap, region) and deletes it.
template <class H>
class gdi_object {
 public:
  gdi_object() = default;
  explicit gdi_object(H handle) : handle_(handle) {}
  ~gdi_object() { reset(); }
  gdi_object(const gdi_object&) = delete;
  gdi_object& operator=(const gdi_object&) = delete;
  gdi_object(gdi_object&& other) noexcept : handle_(other.release()) {}
  gdi_object& operator=(gdi_object&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  H release() { return std::exchange(handle_, nullptr); }
  void reset(H handle = nullptr) {
    if (handle_) DeleteObject(handle_);
    handle_ = handle;
  }

 private:
  H handle_ = nullptr;
};

// Selects an object into a DC and puts the previous one back.
class gdi_select {
 public:
  gdi_select(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~gdi_select() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  gdi_select(const gdi_select&) = delete;
  gdi_select& operator=(const gdi_select&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A window's DC (GetDC), released with ReleaseDC. nullptr means the whole screen.
class window_dc {
 public:
  explicit window_dc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~window_dc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  window_dc(const window_dc&) = delete;
  window_dc& operator=(const window_dc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A memory DC compatible with `reference`, deleted with DeleteDC.
class compatible_dc {
 public:
  explicit compatible_dc(HDC reference) : dc_(CreateCompatibleDC(reference)) {}
  ~compatible_dc() {
    if (dc_) DeleteDC(dc_);
  }
  compatible_dc(const compatible_dc&) = delete;
  compatible_dc& operator=(const compatible_dc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// An off-screen surface: a memory DC with a compatible bitmap of the given size selected.
// On destruction the previous bitmap is put back, then the bitmap and the DC are deleted.
class memory_dc {
 public:
  memory_dc(HDC reference, int width, int height)
      : dc_(reference),
        bitmap_(CreateCompatibleBitmap(reference, width > 0 ? width : 1, height > 0 ? height : 1)),
        select_(dc_.get(), bitmap_.get()) {}
  HDC dc() const { return dc_.get(); }
  HBITMAP bitmap() const { return bitmap_.get(); }

 private:
  compatible_dc dc_;
  gdi_object<HBITMAP> bitmap_;
  gdi_select select_;
};
