/*
 * Reads and writes the metadata chunks of a PNG byte stream. read_png_metadata walks the chunks
 * after the signature, keeps the first EXIF, XMP and ICC blocks, and records the sRGB, gAMA and
 * cHRM values. Compressed XMP and profile data pass through inflate_block, which caps its output
 * at max_inflated_block. png_metadata_chunks goes the other way, building only each chunk's type
 * and payload from a picture_metadata.
 */
#include "image/png_metadata.h"

#include <cstring>

#include <zlib.h>

#include "image/exif_block.h"
#include "image/xmp_packet.h"

namespace {

// sizeof counts the trailing NUL, so comparing sizeof bytes matches the keyword together with its
// terminator.
const char xmp_keyword[] = "XML:com.adobe.xmp";  // 17 letters

uint32_t big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// Where the NUL that ends a Latin-1 or UTF-8 field is, from `at`; `size` when there is none.
size_t field_end(const uint8_t* p, size_t size, size_t at) {
  const void* nul = at < size ? std::memchr(p + at, 0, size - at) : nullptr;
  return nul ? size_t(static_cast<const uint8_t*>(nul) - p) : size;
}

bool read_xmp(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  const size_t k = sizeof xmp_keyword - 1;
  // Comparing k + 1 bytes requires the keyword to end exactly there; n >= k + 3 ensures the flag
  // and method bytes exist. With k = 17 the flag is at 18, the method at 19, and the language tag
  // starts at 20.
  if (n < k + 3 || std::memcmp(p, xmp_keyword, k + 1) != 0) return false;
  const uint8_t compressed = p[k + 1], method = p[k + 2];
  const size_t language = field_end(p, n, k + 3);
  // A language tag or translated keyword with no closing NUL marks the chunk as damaged.
  if (language >= n) return false;
  const size_t translated = field_end(p, n, language + 1);
  if (translated >= n) return false;
  const uint8_t* text = p + translated + 1;
  const size_t length = n - translated - 1;
  if (!compressed) {
    out.assign(text, text + length);
    return true;
  }
  // Only compression method 0 is accepted for a compressed packet.
  return method == 0 && inflate_block(text, length, out);
}

}  // namespace

bool inflate_block(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size > 0x7FFFFFFF ? 0x7FFFFFFF : size);
  int status = Z_OK;
  uint8_t buffer[16384];
  // Each round inflates into the 16 KiB buffer; the bound is checked before appending, so out
  // never grows past max_inflated_block.
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof buffer - z.avail_out;
    if (out.size() + got > max_inflated_block) status = Z_MEM_ERROR;
    else out.insert(out.end(), buffer, buffer + got);
    // A round that produced nothing with no input left means the stream stopped before its end
    // marker, and it is treated as damaged.
    if (status == Z_OK && got == 0 && z.avail_in == 0) status = Z_DATA_ERROR;  // ends before its end
  }
  inflateEnd(&z);
  // On any failure out is emptied, so callers never see partial output.
  if (status != Z_STREAM_END) out.clear();
  return status == Z_STREAM_END;
}

picture_metadata read_png_metadata(const uint8_t* data, size_t size) {
  picture_metadata m;
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!data || size < 8 || std::memcmp(data, signature, 8) != 0) return m;
  bool seen_exif = false, seen_xmp = false, seen_icc = false;
  // Each chunk is a 4-byte length, 4-byte type, the data and a 4-byte CRC, so 12 bytes of framing;
  // since at never exceeds size, size - at cannot wrap.
  for (size_t at = 8; size - at >= 12;) {
    const uint32_t length = big32(data + at);
    // Data and CRC must fit in what is left. With length 1 at offset 8, the next chunk starts at
    // 21. The CRC is not checked.
    if (length > size - at - 12) break;
    const uint8_t* type = data + at + 4;
    const uint8_t* p = data + at + 8;
    const size_t n = length;
    // The offset is advanced before the type is handled, so every branch below may simply fall
    // through.
    at += 12 + size_t(length);
    if (std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "eXIf", 4) == 0 && !seen_exif) {
      seen_exif = true;
      // Some writers keep the JPEG segment's signature in front.
      const size_t skip = n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0 ? 6 : 0;
      m.exif.assign(p + skip, p + n);
      exif::Tree t;
      // The block is kept only when it parses; the tree itself is discarded.
      if (!exif::parse(m.exif.data(), m.exif.size(), t)) m.exif.clear();
    } else if (std::memcmp(type, "iTXt", 4) == 0 && !seen_xmp && n > sizeof xmp_keyword &&
               std::memcmp(p, xmp_keyword, sizeof xmp_keyword) == 0) {
      seen_xmp = true;  // only the first is read: each may inflate to the bound
      if (!read_xmp(p, n, m.xmp)) m.xmp.clear();
    } else if (std::memcmp(type, "iCCP", 4) == 0 && !seen_icc) {
      seen_icc = true;
      // The profile name must be 1 to 79 bytes, followed by its NUL and a method byte of 0;
      // otherwise icc stays empty.
      const size_t name = field_end(p, n, 0);
      if (name >= 1 && name <= 79 && name + 2 <= n && p[name + 1] == 0 &&
          !inflate_block(p + name + 2, n - name - 2, m.icc))
        m.icc.clear();
    } else if (std::memcmp(type, "sRGB", 4) == 0 && n == 1) {
      m.png_srgb = true;
    } else if (std::memcmp(type, "gAMA", 4) == 0 && n == 4) {
      m.png_gamma = big32(p);
    } else if (std::memcmp(type, "cHRM", 4) == 0 && n == 32) {
      m.png_has_chrm = true;
      for (int i = 0; i < 8; ++i) m.png_chrm[i] = big32(p + 4 * i);
    }
  }
  return m;
}

std::vector<png_chunk> png_metadata_chunks(const picture_metadata& metadata, int width, int height) {
  std::vector<png_chunk> out;
  if (!metadata.icc.empty()) {
    png_chunk c{"iCCP", {}};
    static const char name[] = "ICC profile";
    c.data.assign(name, name + sizeof name);  // with its NUL
    c.data.push_back(0);                      // deflate
    // packed starts as the worst-case size and compress2 lowers it to the real one; if compression
    // fails, no iCCP is written and neither are the colour chunks.
    uLongf packed = compressBound(uLong(metadata.icc.size()));
    std::vector<uint8_t> z(packed);
    if (compress2(z.data(), &packed, metadata.icc.data(), uLong(metadata.icc.size()), 9) == Z_OK) {
      c.data.insert(c.data.end(), z.begin(), z.begin() + ptrdiff_t(packed));
      out.push_back(std::move(c));
    }
  } else {
    // The colour chunks say what a profile would; they go only where there is none.
    if (metadata.png_srgb) out.push_back(png_chunk{"sRGB", {0}});
    // A gamma of 0 counts as absent.
    if (metadata.png_gamma) {
      png_chunk c{"gAMA", {}};
      put32(c.data, metadata.png_gamma);
      out.push_back(std::move(c));
    }
    if (metadata.png_has_chrm) {
      png_chunk c{"cHRM", {}};
      for (uint32_t v : metadata.png_chrm) put32(c.data, v);
      out.push_back(std::move(c));
    }
  }
  if (!metadata.exif.empty()) {
    png_chunk c{"eXIf", exif::for_saved_picture(metadata.exif, width, height, true)};
    // An empty result from for_saved_picture drops the eXIf chunk.
    if (!c.data.empty()) out.push_back(std::move(c));
  }
  const std::vector<uint8_t> xmp = whole_xmp(metadata);
  if (!xmp.empty()) {
    png_chunk c{"iTXt", {}};
    c.data.reserve(sizeof xmp_keyword + 4 + xmp.size());
    c.data.assign(xmp_keyword, xmp_keyword + sizeof xmp_keyword);  // with its NUL
    c.data.resize(c.data.size() + 4, 0);  // not compressed, method, empty language and translation
    c.data.insert(c.data.end(), xmp.begin(), xmp.end());
    out.push_back(std::move(c));
  }
  return out;
}
