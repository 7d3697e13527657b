// Metadata kept on every save, checked with exiftool against the source photo; damaged
// blocks dropped without refusing the picture; a JPEG only turned or mirrored saved by
// turning its coded blocks, checked against jpegtran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "effects/tones.h"
#include "effects/turns.h"
#include "image/exif_block.h"
#include "image/jpeg_metadata.h"
#include "image/jpeg_transform.h"
#include "image/picture_file.h"
#include "image/png_metadata.h"
#include "image/xmp_packet.h"
#include "support/picture_test_support.h"

using namespace picture_test;

namespace {

const std::string a98 = "/usr/share/color/icc/ghostscript/a98.icc";

std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// The tags a photo library sorts and places pictures by, as exiftool reads them.
const char* const library_tags = "-Make -Model -DateTimeOriginal -GPSLatitude -GPSLongitude -Copyright -XMP-dc:Creator";
std::string photo_tags(const std::string& file) {
  return capture(std::string("exiftool -s -s -s ") + library_tags + " '" + file + "'");
}
// One line per file ("-" for a missing tag, tab between values), in one run of exiftool
// (its start-up is most of its time).
std::vector<std::string> tag_lines(const std::vector<std::string>& files, const std::string& tags) {
  std::string command = "exiftool -T -f -n " + tags;
  for (const std::string& f : files) command += " '" + f + "'";
  std::vector<std::string> lines;
  const std::string out = capture(command);
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}
std::string tag(const std::string& file, const std::string& name) {
  std::string v = capture("exiftool -s -s -s -n -" + name + " '" + file + "'");
  while (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}
std::vector<uint8_t> icc_of(const std::string& file) {
  const std::string s = capture("exiftool -b -ICC_Profile '" + file + "'");
  return std::vector<uint8_t>(s.begin(), s.end());
}

// A photo as a camera and a photo library leave it: EXIF with GPS and a thumbnail, XMP,
// IPTC and an Adobe RGB profile; `extra` adds exiftool options (an orientation).
void make_photo(const ScratchDir& dir, const std::string& name, int width, int height, const std::string& cjpeg_options,
                const std::string& extra = "", bool thumbnail = true) {
  const std::string ppm = dir.file(name + ".ppm");
  write_ppm(ppm, varied_picture(width, height));
  ASSERT_TRUE(run("cjpeg -quality 85 " + cjpeg_options + " '" + ppm + "' > '" + dir.file(name) + "'"));
  const std::string thumb = dir.file(name + ".thumb.jpg");
  write_ppm(ppm, varied_picture(16, 12));
  ASSERT_TRUE(run("cjpeg '" + ppm + "' > '" + thumb + "'"));
  ASSERT_TRUE(run("exiftool -q -overwrite_original -Make=Kanon -Model='EOS 9' "
                  "'-DateTimeOriginal=2024:05:06 07:08:09' -GPSLatitude=48.8566 -GPSLatitudeRef=N "
                  "-GPSLongitude=2.3522 -GPSLongitudeRef=E '-Copyright=© Mélanie' '-XMP-dc:Creator=Mélanie' "
                  "-IPTC:Keywords=pont -IFD0:XResolution=300 -IFD0:YResolution=240 -IFD0:ResolutionUnit=cm -ExifIFD:ExifImageWidth=" + std::to_string(width) +
                  " -ExifIFD:ExifImageHeight=" + std::to_string(height) + " " + (thumbnail ? "'-ThumbnailImage<=" + thumb + "' " : std::string()) + "'-ICC_Profile<=" +
                  a98 + "' " + extra + " '" + dir.file(name) + "'"));
}

picture_info open(const std::string& path, TBitmap& picture) {
  picture_info info;
  load_picture(path, picture, picture_kind_for_open(lower_ascii(path)), &info);
  return info;
}

}  // namespace

// Every pair of the formats that carry EXIF, XMP and a profile, there and back, through
// a change of the pixels: what a photo library reads is the source's, the ICC profile
// byte for byte, and the EXIF tells the saved picture (its size, upright, no thumbnail).
TEST(Metadata, KeptFromJpegToEachFormatAndBack) {
  ScratchDir dir;
  make_photo(dir, "photo.jpg", 40, 24, "", "-Orientation#=6");
  ASSERT_NE(photo_tags(dir.file("photo.jpg")).find("Kanon"), std::string::npos);
  const std::vector<uint8_t> profile = read_bytes(a98);
  ASSERT_EQ(icc_of(dir.file("photo.jpg")), profile);
  for (const char* format : {"jpg", "png", "webp", "tif"}) {
    SCOPED_TRACE(format);
    TBitmap picture;
    picture_info source = open(dir.file("photo.jpg"), picture);
    EXPECT_EQ(picture.Width(), 24);  // turned upright at opening
    effects::negatif(picture);
    const std::string there = dir.file(std::string("there.") + format);
    save_document_picture(there, picture, picture_kind_for_save(there), source);
    TBitmap again;
    picture_info there_info = open(there, again);
    effects::negatif(again);
    const std::string back = dir.file(std::string("back_") + format + ".jpg");
    save_document_picture(back, again, PictureKind::jpeg, there_info);
    const std::string source_line = tag_lines({dir.file("photo.jpg")}, library_tags)[0];
    const std::vector<std::string> lines =
        tag_lines({there, back}, std::string(library_tags) + " -ExifImageWidth -ExifImageHeight -ThumbnailLength -Orientation");
    ASSERT_EQ(lines.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      const std::string& file = k == 0 ? there : back;
      SCOPED_TRACE(file);
      // The photo's own tags, then its size, no thumbnail and upright (the way back from a
      // TIFF too, whose own orientation tag is read as the pixels').
      EXPECT_EQ(lines[size_t(k)], source_line + "\t24\t40\t-\t1");
      EXPECT_EQ(icc_of(file), profile);
    }
    // The resolution, in the TIFF's own fields there and in EXIF on the way back.
    for (const std::string& file : {there, back})
      EXPECT_EQ(tag_lines({file}, "-IFD0:XResolution -IFD0:YResolution -IFD0:ResolutionUnit")[0], "300\t240\t3") << file;
    // IPTC goes where the format has a place for it.
    if (std::string(format) == "jpg" || std::string(format) == "tif") {
      EXPECT_EQ(tag(there, "Keywords"), "pont");
    }
  }
}

// BMP carries the profile only (in a version 5 header, read back too), GIF nothing, and
// both still save; "Nouveau" and a pasted picture carry none.
TEST(Metadata, FormatsWithFewPlacesAndPicturesWithoutSource) {
  ScratchDir dir;
  make_photo(dir, "photo.jpg", 32, 16, "");
  TBitmap picture;
  const picture_info source = open(dir.file("photo.jpg"), picture);
  for (const char* name : {"p.bmp", "p.gif"}) {
    ASSERT_NO_THROW(save_document_picture(dir.file(name), picture, picture_kind_for_save(name), source));
    EXPECT_EQ(tag(dir.file(name), "Make"), "") << name;
  }
  EXPECT_EQ(icc_of(dir.file("p.bmp")), read_bytes(a98));
  EXPECT_TRUE(icc_of(dir.file("p.gif")).empty());
  TBitmap bmp;
  const picture_info from_bmp = open(dir.file("p.bmp"), bmp);
  EXPECT_EQ(bitmap_rgb(bmp), bitmap_rgb(picture));
  EXPECT_EQ(from_bmp.metadata.icc, read_bytes(a98));
  // Without a profile the BMP is the version 3 file it always was.
  save_document_picture(dir.file("plain.bmp"), picture, PictureKind::bmp, picture_info{});
  EXPECT_EQ(read_bytes(dir.file("plain.bmp"))[14], 40);
  save_document_picture(dir.file("blank.jpg"), picture, PictureKind::jpeg, picture_info{});
  EXPECT_EQ(photo_tags(dir.file("blank.jpg")), "");
  EXPECT_TRUE(icc_of(dir.file("blank.jpg")).empty());
}

// Damaged blocks: each is dropped, the picture opens, the other blocks stay and the save
// works. The fixtures are the photo with one block broken in place.
TEST(Metadata, DamagedBlocksAreDroppedNotFatal) {
  ScratchDir dir;
  make_photo(dir, "photo.jpg", 32, 16, "");
  const std::vector<uint8_t> good = read_bytes(dir.file("photo.jpg"));
  auto find = [&](const std::vector<uint8_t>& d, const std::string& text) {
    return size_t(std::search(d.begin(), d.end(), text.begin(), text.end()) - d.begin());
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool exif, icc, xmp, iptc;  // what must survive
  };
  const Case cases[] = {
      {"first directory beyond the block",
       [&](std::vector<uint8_t>& d) {
         const size_t t = find(d, "Exif") + 6;
         d[t + 4] = d[t + 5] = d[t + 6] = d[t + 7] = 0x7F;
       },
       false, true, true, true},
      {"byte order neither II nor MM", [&](std::vector<uint8_t>& d) { d[find(d, "Exif") + 6] = 'X'; }, false, true,
       true, true},
      {"a profile piece numbered beyond the count", [&](std::vector<uint8_t>& d) { d[find(d, "ICC_PROFILE") + 12] = 9; },
       true, false, true, true},
      {"an IPTC resource longer than its segment",
       [&](std::vector<uint8_t>& d) {
         const size_t r = find(d, "8BIM\x04\x04");
         d[r + 8] = 0x7F;
       },
       true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    const std::string path = dir.file("bad.jpg");
    write_bytes(path, bad);
    TBitmap picture;
    picture_info info;
    ASSERT_NO_THROW(info = open(path, picture));
    EXPECT_EQ(!info.metadata.exif.empty(), c.exif);
    EXPECT_EQ(!info.metadata.icc.empty(), c.icc);
    EXPECT_EQ(!info.metadata.xmp.empty(), c.xmp);
    EXPECT_EQ(!info.metadata.iptc.empty(), c.iptc);
    ASSERT_NO_THROW(save_document_picture(dir.file("out.png"), picture, PictureKind::png, info));
    EXPECT_EQ(tag(dir.file("out.png"), "Creator"), "Mélanie");
  }
}

// XMP beyond a JPEG segment (exiftool moves the large properties into extended XMP chunks):
// JPEG to JPEG keeps the standard packet as it was and the extended part under its GUID;
// the formats without a size limit get both as one packet; a damaged chunk loses the
// extended part only.
TEST(Metadata, ExtendedXmpKeptInJpegAndWholeElsewhere) {
  ScratchDir dir;
  make_photo(dir, "photo.jpg", 32, 16, "", "", false);
  std::string long_text;
  for (int i = 0; long_text.size() < 150000; ++i) long_text += "ligne " + std::to_string(i) + " du pont; ";
  long_text += "fin";
  write_bytes(dir.file("long.txt"), std::vector<uint8_t>(long_text.begin(), long_text.end()));
  ASSERT_TRUE(run("exiftool -q -overwrite_original '-XMP-dc:Description<=" + dir.file("long.txt") + "' '" +
                  dir.file("photo.jpg") + "'"));
  const std::string source = dir.file("photo.jpg");
  const std::string guid = tag(source, "HasExtendedXMP");
  ASSERT_EQ(guid.size(), 32u);
  ASSERT_EQ(tag(source, "XMP-dc:Description"), long_text);
  TBitmap picture;
  const picture_info info = open(source, picture);
  ASSERT_FALSE(info.metadata.xmp_extended.empty());
  effects::negatif(picture);
  for (const char* format : {"jpg", "png", "webp", "tif"}) {
    SCOPED_TRACE(format);
    const std::string there = dir.file(std::string("there.") + format);
    save_document_picture(there, picture, picture_kind_for_save(there), info);
    EXPECT_EQ(tag(there, "XMP-dc:Description"), long_text);
    EXPECT_EQ(tag(there, "XMP-dc:Creator"), "Mélanie");
    if (std::string(format) == "jpg") {
      EXPECT_EQ(capture("exiftool -xmp -b '" + there + "'"), capture("exiftool -xmp -b '" + source + "'"));
      EXPECT_EQ(tag(there, "HasExtendedXMP"), guid);
    } else {
      EXPECT_EQ(tag(there, "HasExtendedXMP"), "");  // one packet: nothing to look for elsewhere
    }
  }

  // Damaged chunks, found by the signature of the extended part.
  const std::vector<uint8_t> good = read_bytes(source);
  const std::string signature("http://ns.adobe.com/xmp/extension/", 35);
  std::vector<size_t> chunks;  // where each chunk's GUID starts
  for (auto it = good.begin(); (it = std::search(it, good.end(), signature.begin(), signature.end())) != good.end(); ++it)
    chunks.push_back(size_t(it - good.begin()) + 35);
  ASSERT_GE(chunks.size(), 3u);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"a chunk's offset beyond the length", [&](std::vector<uint8_t>& d) { d[chunks[1] + 36] = 0x7F; }},
      {"a chunk's length unlike the others'", [&](std::vector<uint8_t>& d) { d[chunks[1] + 35] ^= 1; }},
      {"a chunk missing (another GUID)", [&](std::vector<uint8_t>& d) { d[chunks[1]] ^= 1; }},
      {"the first chunk given twice",
       [&](std::vector<uint8_t>& d) { std::copy(d.begin() + ptrdiff_t(chunks[0]), d.begin() + ptrdiff_t(chunks[0] + 40),
                                                d.begin() + ptrdiff_t(chunks[1])); }},
      {"a length beyond the file", [&](std::vector<uint8_t>& d) { d[chunks[0] + 32] = d[chunks[1] + 32] = d[chunks[2] + 32] = 0x7F; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    const std::string path = dir.file("bad.jpg");
    write_bytes(path, bad);
    TBitmap again;
    picture_info damaged;
    ASSERT_NO_THROW(damaged = open(path, again));
    EXPECT_EQ(again.Width(), 32);
    EXPECT_TRUE(damaged.metadata.xmp_extended.empty());
    EXPECT_EQ(damaged.metadata.xmp, info.metadata.xmp);
  }
}

// The property that names the extended part, in both forms writers use, and the one packet
// made of both; packets not shaped as expected give the standard one alone.
TEST(Metadata, ExtendedXmpGuidAndWholePacket) {
  const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
  const std::string rdf = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
  const std::string extended = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + rdf +
                               "<rdf:Description rdf:about='' xmlns:dc='d'><dc:a>A</dc:a></rdf:Description></rdf:RDF></x:xmpmeta>";
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct Case {
    const char* what;
    std::string standard, guid, whole;
  };
  const Case cases[] = {
      {"element", rdf + "<rdf:Description><xmpNote:HasExtendedXMP>" + guid + "</xmpNote:HasExtendedXMP></rdf:Description></rdf:RDF>",
       guid, rdf + "<rdf:Description></rdf:Description><rdf:Description rdf:about='' xmlns:dc='d'><dc:a>A</dc:a></rdf:Description></rdf:RDF>"},
      {"attribute", rdf + "<rdf:Description rdf:about=''\n  xmpNote:HasExtendedXMP=\"" + guid + "\"/></rdf:RDF>", guid,
       rdf + "<rdf:Description rdf:about=''/><rdf:Description rdf:about='' xmlns:dc='d'><dc:a>A</dc:a></rdf:Description></rdf:RDF>"},
      {"not a GUID", rdf + "<rdf:Description xmpNote:HasExtendedXMP='12345'/></rdf:RDF>", "", ""},
      {"no closing rdf:RDF", "<rdf:Description xmpNote:HasExtendedXMP='" + guid + "'/>", guid, ""},
      {"unterminated value", rdf + "<rdf:Description xmpNote:HasExtendedXMP='" + guid, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(extended_xmp_guid(bytes(c.standard)), c.guid);
    picture_metadata m;
    m.xmp = bytes(c.standard);
    m.xmp_extended = bytes(extended);
    const std::vector<uint8_t> whole = whole_xmp(m);
    EXPECT_EQ(std::string(whole.begin(), whole.end()), c.whole.empty() ? c.standard : c.whole);
  }
}

// The rewriter's own checks, on blocks made by hand in both byte orders: a directory that
// claims more than the block holds fails; a value whose offset lies outside is skipped;
// the kept block has the saved size, Orientation 1 and no second directory.
TEST(Metadata, ExifBlockRewriteChecksEveryOffset) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    auto u16 = [&](std::vector<uint8_t>& v, unsigned x) {
      if (big) v.insert(v.end(), {uint8_t(x >> 8), uint8_t(x)});
      else v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
    };
    auto u32 = [&](std::vector<uint8_t>& v, uint32_t x) {
      if (big) { u16(v, x >> 16); u16(v, x & 0xFFFF); }
      else { u16(v, x & 0xFFFF); u16(v, x >> 16); }
    };
    // Header; IFD0 at 8 with Orientation 6, a Make far outside, the camera pointer; the
    // camera directory at 50 with PixelXDimension 999; IFD1 at 70.
    std::vector<uint8_t> b = {uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
    u16(b, 42);
    u32(b, 8);
    u16(b, 3);
    u16(b, 0x0112); u16(b, 3); u32(b, 1); u16(b, 6); u16(b, 0);
    u16(b, 0x010F); u16(b, 2); u32(b, 20); u32(b, 100000);
    u16(b, 0x8769); u16(b, 4); u32(b, 1); u32(b, 50);
    u32(b, 70);
    ASSERT_EQ(b.size(), 50u);
    u16(b, 1);
    u16(b, 0xA002); u16(b, 4); u32(b, 1); u32(b, 999);
    u32(b, 0);
    ASSERT_EQ(b.size(), 68u);
    u16(b, 0);
    u16(b, 0);
    u32(b, 0);
    EXPECT_EQ(exif::orientation(b), 6);
    const std::vector<uint8_t> out = exif::for_saved_picture(b, 7, 5, true);
    exif::Tree t;
    ASSERT_TRUE(exif::parse(out.data(), out.size(), t));
    EXPECT_EQ(t.big_endian, big);
    uint32_t v = 0;
    EXPECT_TRUE(exif::number(t, t.main, exif::tag_orientation, v) && v == 1);
    EXPECT_TRUE(exif::value(t.main, 0x010F).empty());  // its value lay outside the block
    EXPECT_TRUE(exif::number(t, t.camera, exif::tag_pixel_x, v) && v == 7);
    EXPECT_TRUE(exif::number(t, t.camera, exif::tag_pixel_y, v) && v == 5);
    EXPECT_EQ(out[4 + (big ? 3 : 0)], 8);
    // No link to a second directory after the first.
    const size_t link = 8 + 2 + 12 * t.main.size() + 12;
    EXPECT_EQ(out[link] | out[link + 1] | out[link + 2] | out[link + 3], 0);

    std::vector<uint8_t> lying = b;
    lying[big ? 9 : 8] = 200;  // IFD0 claims 200 entries
    EXPECT_TRUE(exif::for_saved_picture(lying, 7, 5, true).empty());
    std::vector<uint8_t> cut(b.begin(), b.begin() + 20);
    EXPECT_TRUE(exif::for_saved_picture(cut, 7, 5, true).empty());

    // Hundreds of entries all pointing at one large value: what is copied stays near the
    // block's own size, whatever the entries claim.
    std::vector<uint8_t> many = {uint8_t(big ? 'M' : 'I'), uint8_t(big ? 'M' : 'I')};
    u16(many, 42);
    u32(many, 8);
    u16(many, 300);
    const uint32_t value_at = 8 + 2 + 300 * 12 + 4;
    for (unsigned k = 0; k < 300; ++k) {
      u16(many, 0x9000 + k);
      u16(many, 7);
      u32(many, 2000);
      u32(many, value_at);
    }
    u32(many, 0);
    many.resize(value_at + 2000, 0x55);
    ASSERT_TRUE(exif::parse(many.data(), many.size(), t));
    size_t copied = 0;
    for (const exif::Entry& e : t.main) copied += e.value.size();
    EXPECT_LE(copied, many.size() + 65536);
    EXPECT_GT(t.main.size(), 0u);
  }
}

// A camera's block is made true to the saved picture without moving a byte, so that maker
// notes pointing into it by offsets of their own stay right; its thumbnail is cleared.
TEST(Metadata, ExifBlockWithMakerNotesIsPatchedInPlace) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](unsigned x) { b.insert(b.end(), {uint8_t(x), uint8_t(x >> 8)}); };
  auto u32 = [&](uint32_t x) { u16(x & 0xFFFF); u16(x >> 16); };
  auto entry = [&](unsigned tag, unsigned type, uint32_t count, uint32_t value) { u16(tag); u16(type); u32(count); u32(value); };
  // IFD0 at 8: Orientation 8, the camera directory at 38; IFD1 at 100.
  u16(2);
  entry(0x0112, 3, 1, 8);
  entry(0x8769, 4, 1, 38);
  u32(100);
  ASSERT_EQ(b.size(), 38u);
  // Camera directory: sizes as SHORTs, maker notes of 12 bytes at 80 pointing at 92.
  u16(3);
  entry(0x927C, 7, 12, 80);
  entry(0xA002, 3, 1, 640);
  entry(0xA003, 3, 1, 480);
  u32(0);
  b.resize(80, 0);
  const uint8_t notes[12] = {'N', 'O', 'T', 'E', 92, 0, 0, 0, 1, 2, 3, 4};
  b.insert(b.end(), notes, notes + 12);
  b.insert(b.end(), {'l', 'e', 'n', 's', 0, 0, 0, 0});  // what the notes point at, at 92
  ASSERT_EQ(b.size(), 100u);
  // IFD1: the thumbnail's place (130) and length (6).
  u16(2);
  entry(513, 4, 1, 130);
  entry(514, 4, 1, 6);
  u32(0);
  b.insert(b.end(), {0xFF, 0xD8, 0xAB, 0xCD, 0xFF, 0xD9});
  ASSERT_EQ(b.size(), 136u);

  const std::vector<uint8_t> out = exif::for_saved_picture(b, 300, 200, true);
  ASSERT_EQ(out.size(), b.size());
  EXPECT_TRUE(std::equal(b.begin() + 80, b.begin() + 100, out.begin() + 80));  // the notes and what they point at
  EXPECT_TRUE(std::all_of(out.begin() + 130, out.end(), [](uint8_t v) { return v == 0; }));  // no thumbnail
  exif::Tree t;
  ASSERT_TRUE(exif::parse(out.data(), out.size(), t));
  uint32_t v = 0;
  EXPECT_TRUE(exif::number(t, t.main, exif::tag_orientation, v) && v == 1);
  EXPECT_TRUE(exif::number(t, t.camera, exif::tag_pixel_x, v) && v == 300);
  EXPECT_TRUE(exif::number(t, t.camera, exif::tag_pixel_y, v) && v == 200);
  EXPECT_EQ(out[34] | out[35] | out[36] | out[37], 0);  // IFD0 links to no second directory
  // A size a SHORT cannot hold: laid out again, the sizes as LONGs.
  const std::vector<uint8_t> wide = exif::for_saved_picture(b, 70000, 200, true);
  ASSERT_TRUE(exif::parse(wide.data(), wide.size(), t));
  EXPECT_TRUE(exif::number(t, t.camera, exif::tag_pixel_x, v) && v == 70000);
}

// Blocks the fuzz target found wanting (scripts/fuzz metadata), replayed: each rewritten
// block reads back with the size just set.
TEST(Metadata, FuzzFoundBlocksRewriteTrue) {
  namespace fs = std::filesystem;
  int replayed = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(ONDRELLE_SOURCE_DIR) / "tests/native/fixtures/fuzz/metadata")) {
    SCOPED_TRACE(entry.path().string());
    const std::vector<uint8_t> block = read_bytes(entry.path().string());
    const std::vector<uint8_t> out = exif::for_saved_picture(block, 5, 3, true);
    exif::Tree t;
    uint32_t v = 0;
    if (!out.empty() && exif::parse(out.data(), out.size(), t) && t.has_camera) {
      EXPECT_TRUE(exif::number(t, t.camera, exif::tag_pixel_x, v) && v == 5);
    }
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

// ---------------------------------------------------------------- lossless turns

namespace {

struct Turn {
  const char* name;
  std::function<void(TBitmap&)> effect;
  const char* jpegtran;  // the same turn as jpegtran's option
};
const std::vector<Turn>& turns() {
  static const std::vector<Turn> t = {
      {"none", [](TBitmap&) {}, ""},
      {"right", effects::rotation_a_droite, "-rotate 90"},
      {"left", effects::rotation_a_gauche, "-rotate 270"},
      {"half", effects::rotation_180, "-rotate 180"},
      {"mirror left-right", effects::mirroir_horizontal, "-flip horizontal"},
      {"mirror top-bottom", effects::mirroir_vertical, "-flip vertical"},
  };
  return t;
}
// What jpegtran does to show a file of each EXIF orientation upright.
const char* const upright[9] = {"", "", "-flip horizontal", "-rotate 180", "-flip vertical", "-transpose",
                                "-rotate 90", "-transverse", "-rotate 270"};

RgbImage djpeg(const ScratchDir& dir, const std::string& file) {
  const std::string ppm = dir.file("djpeg.ppm");
  if (!run("djpeg -pnm '" + file + "' > '" + ppm + "'")) return {};
  return read_ppm(ppm);
}

}  // namespace

// A file of each of the eight orientations, turned by each quarter turn, the half turn and
// the mirrors (and not at all), saved as JPEG: the same pixels as jpegtran's turn of the
// file (made upright, then turned), a file within 2 % of its size, and Orientation 1.
TEST(LosslessTurns, SameAsJpegtranForEveryOrientationAndTurn) {
  ScratchDir dir;
  std::vector<std::string> saved;  // their tags are read at the end, in one run
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const std::string src = dir.file("o" + std::to_string(orientation) + ".jpg");
    // No thumbnail: jpegtran keeps the source's, which the saved file rightly drops.
    make_photo(dir, "o" + std::to_string(orientation) + ".jpg", 128, 96, "", "-Orientation#=" + std::to_string(orientation),
               false);
    const std::string straight = dir.file("straight.jpg");
    ASSERT_TRUE(run(std::string("jpegtran -copy all -perfect ") + upright[orientation] + " '" + src + "' > '" +
                    straight + "'"));
    for (const Turn& t : turns()) {
      SCOPED_TRACE(std::to_string(orientation) + " " + t.name);
      TBitmap picture;
      const picture_info source = open(src, picture);
      t.effect(picture);
      const std::string out = dir.file("out" + std::to_string(saved.size()) + ".jpg");
      EXPECT_TRUE(save_document_picture(out, picture, PictureKind::jpeg, source));
      saved.push_back(out);
      const std::string expected = dir.file("expected.jpg");
      ASSERT_TRUE(run(std::string("jpegtran -copy all -perfect ") + t.jpegtran + " '" + straight + "' > '" + expected +
                      "'"));
      EXPECT_EQ(djpeg(dir, out), djpeg(dir, expected));
      const double ratio = double(read_bytes(out).size()) / double(read_bytes(expected).size());
      EXPECT_NEAR(ratio, 1.0, 0.02);
    }
  }
  const std::string source_line = tag_lines({dir.file("o1.jpg")}, library_tags)[0];
  for (const std::string& line : tag_lines(saved, std::string(library_tags) + " -Orientation"))
    EXPECT_EQ(line, source_line + "\t1");
}

// The file keeps its own coding: a progressive 4:4:4 file stays progressive and gives the
// pixels of jpegtran's progressive turn; a chain of turns that comes back to the start
// saves the very coefficients.
TEST(LosslessTurns, KeepProgressiveAndSamplingAndChainsOfTurns) {
  ScratchDir dir;
  make_photo(dir, "p.jpg", 40, 24, "-progressive -sample 1x1");
  TBitmap picture;
  const picture_info source = open(dir.file("p.jpg"), picture);
  effects::rotation_a_gauche(picture);
  ASSERT_TRUE(save_document_picture(dir.file("left.jpg"), picture, PictureKind::jpeg, source));
  ASSERT_TRUE(run("jpegtran -progressive -rotate 270 '" + dir.file("p.jpg") + "' > '" + dir.file("jt.jpg") + "'"));
  EXPECT_EQ(djpeg(dir, dir.file("left.jpg")), djpeg(dir, dir.file("jt.jpg")));
  const std::vector<uint8_t> left = read_bytes(dir.file("left.jpg"));
  const uint8_t progressive_frame[] = {0xFF, 0xC2};
  EXPECT_NE(std::search(left.begin(), left.end(), progressive_frame, progressive_frame + 2), left.end())
      << "not progressive";

  // Left, mirror, left, mirror: a reflection twice, back to the start.
  effects::mirroir_horizontal(picture);
  effects::rotation_a_gauche(picture);
  effects::mirroir_horizontal(picture);
  ASSERT_TRUE(save_document_picture(dir.file("same.jpg"), picture, PictureKind::jpeg, source));
  EXPECT_EQ(djpeg(dir, dir.file("same.jpg")), djpeg(dir, dir.file("p.jpg")));
}

// Where the turn cannot be exact (a size not a whole number of blocks for it), where the
// picture changed otherwise, or where the file changed since it was opened, the picture
// is coded at quality 90 as ever: its own pixels, nothing trimmed.
TEST(LosslessTurns, FallBackToQuality90WhenNotExact) {
  ScratchDir dir;
  make_photo(dir, "odd.jpg", 37, 23, "");  // 4:2:0: blocks of 16 × 16
  struct Case {
    const char* what;
    std::function<void(TBitmap&)> change;
    bool lossless;
  };
  const Case cases[] = {
      {"mirror left-right, width not whole", effects::mirroir_horizontal, false},
      {"quarter turn right, height not whole", effects::rotation_a_droite, false},
      {"negative", effects::negatif, false},
      {"not changed", [](TBitmap&) {}, true},  // nothing to move: always exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap picture;
    const picture_info source = open(dir.file("odd.jpg"), picture);
    c.change(picture);
    const std::string out = dir.file("out.jpg");
    EXPECT_EQ(save_document_picture(out, picture, PictureKind::jpeg, source), c.lossless);
    TBitmap saved;
    load_picture(out, saved);
    if (c.lossless) {
      EXPECT_EQ(bitmap_rgb(saved), bitmap_rgb(picture));
    } else {
      // What the quality-90 coder makes of these very pixels, whole.
      save_picture(dir.file("q90.jpg"), picture, PictureKind::jpeg);
      TBitmap q90;
      load_picture(dir.file("q90.jpg"), q90);
      EXPECT_EQ(bitmap_rgb(saved), bitmap_rgb(q90));
    }
  }
  // The source replaced by another picture since: coded again.
  TBitmap picture;
  const picture_info source = open(dir.file("odd.jpg"), picture);
  write_ppm(dir.file("other.ppm"), varied_picture(23, 37));
  ASSERT_TRUE(run("cjpeg '" + dir.file("other.ppm") + "' > '" + dir.file("odd.jpg") + "'"));
  EXPECT_FALSE(save_document_picture(dir.file("out.jpg"), picture, PictureKind::jpeg, source));
}

// ---------------------------------------------------------------- ondrelle-cli

namespace {
std::string cli(const std::string& args) { return std::string(ONDRELLE_CLI) + " " + args; }
}  // namespace

TEST(MetadataCli, KeepsMetadataAndTurnsWithoutLossAndDropsAllButTheProfileOnRequest) {
  ScratchDir dir;
  make_photo(dir, "photo.jpg", 48, 32, "");
  const std::string src = dir.file("photo.jpg");
  ASSERT_TRUE(run(cli("'" + src + "' --negatif -o '" + dir.file("neg.webp") + "'")));
  EXPECT_EQ(photo_tags(dir.file("neg.webp")), photo_tags(src));
  ASSERT_TRUE(run(cli("'" + src + "' --rotation-droite --rotation-droite --miroir-horizontal -o '" + dir.file("t.jpg") + "'")));
  ASSERT_TRUE(run("jpegtran -flip vertical '" + src + "' > '" + dir.file("jt.jpg") + "'"));
  EXPECT_EQ(djpeg(dir, dir.file("t.jpg")), djpeg(dir, dir.file("jt.jpg")));
  EXPECT_EQ(photo_tags(dir.file("t.jpg")), photo_tags(src));
  // Batch mode follows the same rules.
  ASSERT_TRUE(run(cli("'" + src + "' --sans-metadonnees --negatif -o '" + dir.file("bare/") + "' --format png")));
  EXPECT_EQ(photo_tags(dir.file("bare/photo.png")), "");
  EXPECT_EQ(icc_of(dir.file("bare/photo.png")), read_bytes(a98));
  EXPECT_NE(capture(cli("--help")).find("--sans-metadonnees"), std::string::npos);
}
