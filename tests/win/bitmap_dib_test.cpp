// The bitmap's pixels on Windows live in a DIB section: what GDI draws into the handle
// shows up through ScanLine, and what the program writes through ScanLine GDI sees.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/TBitmap.h"
#include "image/pixel_store.h"

namespace {

// The bitmap selected into a memory DC for the length of one check.
class Selected {
 public:
  explicit Selected(const TBitmap& b) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, static_cast<HBITMAP>(b.Handle()));
  }
  ~Selected() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

void write24(uint8_t* p, uint32_t c) { p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c); }

}  // namespace

TEST(BitmapDib, HandleDescribesTheSameMemory) {
  const struct {
    TPixelFormat f;
    int bits;
  } cases[] = {{pf1bit, 1}, {pf4bit, 4}, {pf8bit, 8}, {pf15bit, 16}, {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}};
  for (const auto& c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.f);
    b.SetSize(7, 5);
    ASSERT_NE(b.Handle(), nullptr) << c.f;
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(static_cast<HBITMAP>(b.Handle()), sizeof ds, &ds), int(sizeof ds)) << c.f;
    EXPECT_EQ(ds.dsBm.bmBits, static_cast<void*>(b.Bits())) << c.f;
    EXPECT_EQ(ds.dsBm.bmWidth, 7);
    EXPECT_EQ(ds.dsBm.bmHeight, 5);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits) << c.f;
    EXPECT_EQ(ds.dsBm.bmWidthBytes, b.RowBytes()) << c.f;
    EXPECT_GT(ds.dsBmih.biHeight, 0) << "bottom-up";
    if (c.f == pf16bit) {
      EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
      EXPECT_EQ(ds.dsBitfields[1], 0x07E0u);
      EXPECT_EQ(ds.dsBitfields[2], 0x001Fu);
    }
  }
}

TEST(BitmapDib, ScanLineWritesAreSeenByGdiAndBack) {
  for (TPixelFormat f : {pf24bit, pf32bit}) {
    TBitmap b;
    b.SetPixelFormat(f);
    b.SetSize(5, 3);
    const int bytes = f == pf32bit ? 4 : 3;
    write24(b.ScanLine(0) + 0 * bytes, 0x0000FF);
    write24(b.ScanLine(2) + 4 * bytes, 0x123456);
    {
      Selected s(b);
      EXPECT_EQ(GetPixel(s.dc(), 0, 0), COLORREF(0x0000FF)) << f;
      EXPECT_EQ(GetPixel(s.dc(), 4, 2), COLORREF(0x123456)) << f;
      EXPECT_EQ(GetPixel(s.dc(), 1, 1), COLORREF(0xFFFFFF)) << f;
      SetPixelV(s.dc(), 3, 1, RGB(0x11, 0x22, 0x33));
      HBRUSH brush = CreateSolidBrush(RGB(0, 0x80, 0));
      const RECT r{0, 2, 2, 3};  // the two leftmost pixels of the bottom row
      FillRect(s.dc(), &r, brush);
      DeleteObject(brush);
    }
    const uint8_t* p = b.ScanLine(1) + 3 * bytes;
    EXPECT_EQ(p[0], 0x33) << f;
    EXPECT_EQ(p[1], 0x22) << f;
    EXPECT_EQ(p[2], 0x11) << f;
    const uint8_t* q = b.ScanLine(2) + 1 * bytes;
    EXPECT_EQ(q[0], 0x00) << f;
    EXPECT_EQ(q[1], 0x80) << f;
    EXPECT_EQ(q[2], 0x00) << f;
  }
}

TEST(BitmapDib, PaletteFormatsShareTheColourTable) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(4, 2);
  std::vector<uint32_t> palette(256, 0);
  palette[1] = 0x0000FF;
  palette[2] = 0x00FF00;
  palette[7] = 0xABCDEF;
  b.SetPalette(palette);
  {
    Selected s(b);
    RGBQUAD table[256];
    ASSERT_EQ(GetDIBColorTable(s.dc(), 0, 256, table), 256u);
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = b.Palette()[size_t(i)];
      ASSERT_EQ(RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue), c) << i;
    }
  }
  b.ScanLine(0)[2] = 7;
  b.ScanLine(1)[3] = 1;
  {
    Selected s(b);
    EXPECT_EQ(GetPixel(s.dc(), 2, 0), COLORREF(0xABCDEF));
    EXPECT_EQ(GetPixel(s.dc(), 3, 1), COLORREF(0x0000FF));
    SetPixelV(s.dc(), 0, 1, RGB(0, 0xFF, 0));  // an exact palette colour: GDI writes its index
  }
  EXPECT_EQ(b.ScanLine(1)[0], 2);

  // A converted picture's default palette reaches the DIB as well.
  TBitmap c;
  c.SetSize(3, 1);
  write24(c.ScanLine(0), 0x000080);
  c.SetPixelFormat(pf4bit);
  Selected s(c);
  EXPECT_EQ(GetPixel(s.dc(), 0, 0), COLORREF(0x000080));
  EXPECT_EQ(GetPixel(s.dc(), 2, 0), COLORREF(0xFFFFFF));
}

TEST(BitmapDib, SixteenBitPixelsMeanTheSameToGdi) {
  const struct {
    TPixelFormat f;
    uint16_t raw;
    COLORREF colour;
  } cases[] = {{pf15bit, 0x7C00, 0x0000FF}, {pf15bit, 0x03E0, 0x00FF00}, {pf15bit, 0x001F, 0xFF0000},
               {pf16bit, 0xF800, 0x0000FF}, {pf16bit, 0x07E0, 0x00FF00}, {pf16bit, 0x001F, 0xFF0000}};
  for (const auto& c : cases) {
    TBitmap b;
    b.SetPixelFormat(c.f);
    b.SetSize(2, 1);
    std::memcpy(b.ScanLine(0), &c.raw, 2);
    Selected s(b);
    EXPECT_EQ(GetPixel(s.dc(), 0, 0), c.colour) << c.f << " " << c.raw;
    EXPECT_EQ(GetPixel(s.dc(), 1, 0), COLORREF(0xFFFFFF)) << c.f;
  }
}

TEST(BitmapDib, HandleFollowsTheMemory) {
  TBitmap a, b;
  EXPECT_EQ(a.Handle(), nullptr) << "an empty picture has no DIB section";
  a.SetSize(4, 4);
  b.SetSize(4, 4);
  void* handle_b = b.Handle();
  b.Assign(a);
  EXPECT_EQ(b.Handle(), handle_b) << "same layout: same DIB section";
  void* handle_a = a.Handle();
  a.Swap(b);
  EXPECT_EQ(a.Handle(), handle_b);
  EXPECT_EQ(b.Handle(), handle_a);
  a.SetWidth(6);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(static_cast<HBITMAP>(a.Handle()), sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 6);
  EXPECT_EQ(ds.dsBm.bmBits, static_cast<void*>(a.Bits()));
}

TEST(BitmapDib, InfoBytesDescribeTheLayout) {
  const std::vector<uint8_t> info = dib_info_bytes(5, 3, pf4bit, std::vector<uint32_t>(16, 0x0000FF));
  ASSERT_EQ(info.size(), sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD));
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  EXPECT_EQ(bmi->bmiHeader.biWidth, 5);
  EXPECT_EQ(bmi->bmiHeader.biHeight, 3);
  EXPECT_EQ(bmi->bmiHeader.biBitCount, 4);
  EXPECT_EQ(bmi->bmiHeader.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(bmi->bmiHeader.biSizeImage, 12u);
  EXPECT_EQ(bmi->bmiColors[3].rgbRed, 0xFF);
  EXPECT_EQ(bmi->bmiColors[3].rgbBlue, 0x00);
  // A negative height asks for top-down rows; the image size still counts every row.
  const std::vector<uint8_t> top_down = dib_info_bytes(3, -2, pf32bit, {});
  ASSERT_EQ(top_down.size(), sizeof(BITMAPINFOHEADER));
  const auto* td = reinterpret_cast<const BITMAPINFO*>(top_down.data());
  EXPECT_EQ(td->bmiHeader.biHeight, -2);
  EXPECT_EQ(td->bmiHeader.biBitCount, 32);
  EXPECT_EQ(td->bmiHeader.biCompression, DWORD(BI_RGB));
  EXPECT_EQ(td->bmiHeader.biSizeImage, 24u);
}

namespace {

// Rows enough for a store of at least a megabyte: the size from which freed memory is
// kept for the next picture of the same layout.
int rows_for_a_megabyte(int width, TPixelFormat f) {
  const int row = (width * TBitmap::BitsPerPixel(f) + 31) / 32 * 4;
  return (1 << 20) / row + 1;
}

// A big picture of this layout whose every byte, padding included, is dirty; then freed.
// Returns where its pixels were.
const void* free_a_dirty_picture(int w, int h, TPixelFormat f, std::vector<uint32_t> palette = {}) {
  TBitmap dirty;
  dirty.SetPixelFormat(f);
  if (!palette.empty()) dirty.SetPalette(palette);
  dirty.SetSize(w, h);
  std::memset(dirty.Bits(), 0xA5, size_t(dirty.RowBytes()) * h);
  return dirty.Bits();
}

}  // namespace

// Memory a freed picture leaves behind is given to the next one of the same layout: what
// the new picture shows must not depend on it.
TEST(BitmapDib, ReusedMemoryShowsNothingOfItsLastPicture) {
  const int w = 1001;  // rows with padding in every format
  for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
    const int h = rows_for_a_megabyte(w, f);
    TBitmap fresh;  // small, hence new memory: what a white row is
    fresh.SetPixelFormat(f);
    fresh.SetSize(w, 1);
    const std::vector<uint8_t> white_row(fresh.ScanLine(0), fresh.ScanLine(0) + fresh.RowBytes());

    const void* old = free_a_dirty_picture(w, h, f);
    TBitmap b;
    b.SetPixelFormat(f);
    b.SetSize(w, h);
    ASSERT_EQ(static_cast<const void*>(b.Bits()), old) << f << ": the freed memory is taken over";
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(b.ScanLine(y), white_row.data(), white_row.size()), 0) << f << " row " << y;
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(static_cast<HBITMAP>(b.Handle()), sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, static_cast<void*>(b.Bits()));
    Selected s(b);
    EXPECT_EQ(GetPixel(s.dc(), w - 1, h - 1), COLORREF(0xFFFFFF)) << f;
  }
}

TEST(BitmapDib, ReusedMemoryTakesTheNewLayoutAndColours) {
  // Same byte size, other orientation: a DIB of the new size, never the old one.
  free_a_dirty_picture(1200, 1000, pf24bit);
  TBitmap turned;
  turned.SetSize(1000, 1200);
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectW(static_cast<HBITMAP>(turned.Handle()), sizeof ds, &ds), int(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 1000);
  EXPECT_EQ(ds.dsBm.bmHeight, 1200);
  EXPECT_EQ(ds.dsBm.bmBits, static_cast<void*>(turned.Bits()));

  // The colour table of the last picture does not stay with its memory.
  const int h = rows_for_a_megabyte(1001, pf8bit);
  const void* old = free_a_dirty_picture(1001, h, pf8bit, std::vector<uint32_t>(256, 0x0000FF));
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(1001, h);
  ASSERT_EQ(static_cast<const void*>(b.Bits()), old);
  const std::vector<uint32_t>& palette = b.Palette();
  Selected s(b);
  std::vector<RGBQUAD> table(256);
  ASSERT_EQ(GetDIBColorTable(s.dc(), 0, 256, table.data()), 256u);
  for (size_t i = 0; i < 256; ++i)
    EXPECT_EQ(uint32_t(table[i].rgbRed | table[i].rgbGreen << 8 | table[i].rgbBlue << 16), palette[i]) << i;
  EXPECT_EQ(GetPixel(s.dc(), 0, 0), COLORREF(0xFFFFFF));

  // A conversion into taken-over memory writes every byte, padding included.
  const void* dirty = free_a_dirty_picture(1001, 1000, pf24bit);
  TBitmap wide;
  wide.SetPixelFormat(pf32bit);
  wide.SetSize(1001, 1000);
  wide.SetPixelFormat(pf24bit);
  ASSERT_EQ(static_cast<const void*>(wide.Bits()), dirty);
  TBitmap fresh;
  fresh.SetSize(1001, 1);
  for (int y = 0; y < 1000; ++y)
    ASSERT_EQ(std::memcmp(wide.ScanLine(y), fresh.ScanLine(0), size_t(fresh.RowBytes())), 0) << y;
}
