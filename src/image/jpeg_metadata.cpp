/*
 * Reads and writes the metadata segments of a JPEG stream. read_jpeg_metadata walks the marker
 * segments from the start-of-image marker up to the first scan. It keeps the first EXIF and XMP
 * packets, gathers ICC pieces by sequence number, extended XMP chunks and the Photoshop resources,
 * then assembles the profile, the extended XMP and the IPTC once the walk ends.
 * jpeg_metadata_segments goes the other way, building APP1, APP2 and APP13 payloads and leaving
 * out any block too large for its segments. The two Photoshop helpers read and write resource
 * 0x0404 inside APP13.
 */
#include "image/jpeg_metadata.h"

#include <algorithm>
#include <cstring>

#include "image/exif_block.h"
#include "image/xmp_packet.h"

namespace {

const char exif_signature[] = "Exif\0";                          // and a second NUL: 6 bytes
const char xmp_signature[] = "http://ns.adobe.com/xap/1.0/";     // and its NUL: 29 bytes
const char icc_signature[] = "ICC_PROFILE";                      // and its NUL: 12 bytes
const char photoshop_signature[] = "Photoshop 3.0";              // and its NUL: 14 bytes
// The ICC prefix adds the sequence and count bytes that follow the 12-byte signature.
constexpr size_t exif_prefix = 6, xmp_prefix = 29, icc_prefix = 12 + 2, photoshop_prefix = 14;
// The 16-bit length field tops out at 65535 and includes its own 2 bytes, so a payload holds at
// most 65533.
constexpr size_t max_payload = 65533;  // a segment's length field counts itself

bool starts_with(const uint8_t* p, size_t n, const char* text, size_t length) {
  return n >= length && std::memcmp(p, text, length) == 0;
}

uint32_t big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

std::vector<uint8_t> iptc_from_photoshop_resources(const uint8_t* data, size_t size) {
  size_t at = 0;
  // A resource takes at least 12 bytes: the 4-byte signature, a 2-byte id, the shortest padded
  // name (2) and a 4-byte length.
  while (at + 12 <= size && std::memcmp(data + at, "8BIM", 4) == 0) {
    const unsigned id = unsigned(data[at + 4]) << 8 | data[at + 5];
    // A Pascal name, padded so that its length byte and text take an even count.
    const size_t name = (size_t(data[at + 6]) + 2) & ~size_t(1);
    // Both tests subtract from size - at - 6, which the loop condition keeps from wrapping; 4
    // bytes must remain for the length.
    if (name > size - at - 6 || size - at - 6 - name < 4) return {};
    const size_t length_at = at + 6 + name;
    const uint64_t length = big32(data + length_at);
    const size_t body = length_at + 4;
    if (length > size - body) return {};
    if (id == 0x0404) return std::vector<uint8_t>(data + body, data + body + length);
    // Bodies are padded to even length, so a 5-byte body advances 6.
    at = body + size_t((length + 1) & ~uint64_t(1));
  }
  return {};
}

std::vector<uint8_t> photoshop_segment_for_iptc(const std::vector<uint8_t>& iptc) {
  std::vector<uint8_t> s(photoshop_signature, photoshop_signature + photoshop_prefix);
  // The signature, id 0x0404, an empty padded name (two zero bytes) and the big-endian body size.
  const uint8_t head[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0,
                          uint8_t(iptc.size() >> 24), uint8_t(iptc.size() >> 16), uint8_t(iptc.size() >> 8),
                          uint8_t(iptc.size())};
  s.insert(s.end(), head, head + sizeof head);
  s.insert(s.end(), iptc.begin(), iptc.end());
  // Pads an odd body, matching the even step the reader takes.
  if (iptc.size() % 2) s.push_back(0);
  return s;
}

picture_metadata read_jpeg_metadata(const uint8_t* data, size_t size) {
  picture_metadata m;
  // Anything not starting with the 0xFFD8 start-of-image marker yields empty metadata.
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return m;
  bool seen_exif = false, seen_xmp = false;
  std::vector<uint8_t> photoshop;
  // The profile's pieces by sequence number (1 to count), as they were found.
  std::vector<std::pair<const uint8_t*, size_t>> icc;
  int icc_count = 0;
  bool icc_bad = false;
  // The extended XMP's chunks, read once the standard packet has named its GUID (which
  // writers put first, but a file may not).
  std::vector<std::pair<const uint8_t*, size_t>> extension;
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) break;
    const uint8_t marker = data[at + 1];
    // Fill bytes 0xFF before a marker are skipped one at a time.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // TEM and RST markers carry no length field.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // Start-of-scan or end-of-image ends the header; nothing after the first scan is read.
    if (marker == 0xDA || marker == 0xD9) break;
    const size_t length = size_t(data[at + 2]) << 8 | data[at + 3];
    // A bad length stops the walk, but the blocks gathered so far are still assembled below.
    if (length < 2 || length > size - at - 2) break;
    const uint8_t* p = data + at + 4;
    const size_t n = length - 2;
    if (marker == 0xE1 && !seen_exif && starts_with(p, n, exif_signature, exif_prefix)) {
      seen_exif = true;  // only the first counts, as for the orientation
      m.exif.assign(p + exif_prefix, p + n);
      exif::Tree t;
      // An EXIF block that fails to parse is dropped, and seen_exif stays set, so a later Exif
      // APP1 is not taken instead.
      if (!exif::parse(m.exif.data(), m.exif.size(), t)) m.exif.clear();
    } else if (marker == 0xE1 && !seen_xmp && starts_with(p, n, xmp_signature, xmp_prefix)) {
      seen_xmp = true;
      m.xmp.assign(p + xmp_prefix, p + n);
    } else if (marker == 0xE1 && starts_with(p, n, extended_xmp_signature, extended_xmp_prefix)) {
      extension.push_back({p + extended_xmp_prefix, n - extended_xmp_prefix});
    } else if (marker == 0xE2 && starts_with(p, n, icc_signature, 12)) {
      // A piece needs its sequence and count bytes plus at least one data byte.
      if (n < icc_prefix + 1) {
        icc_bad = true;
      } else {
        const int seq = p[12], count = p[13];
        if (icc_count == 0) {
          icc_count = count;
          icc.assign(size_t(count), {nullptr, 0});
        }
        // A count that differs from the first piece's, an out-of-range sequence or a duplicate
        // spoils the whole profile.
        if (count != icc_count || seq < 1 || seq > count || icc[size_t(seq - 1)].first) icc_bad = true;
        else icc[size_t(seq - 1)] = {p + icc_prefix, n - icc_prefix};
      }
    } else if (marker == 0xED && starts_with(p, n, photoshop_signature, photoshop_prefix)) {
      // Resources too large for one segment go on in the next.
      photoshop.insert(photoshop.end(), p + photoshop_prefix, p + n);
    }
    at += 2 + length;
  }
  // The profile is kept only when every slot is filled: count 3 with pieces 1 and 3 gives nothing.
  if (icc_count > 0 && !icc_bad && std::all_of(icc.begin(), icc.end(), [](const auto& c) { return c.first; })) {
    for (const auto& c : icc) m.icc.insert(m.icc.end(), c.first, c.first + c.second);
  }
  if (!extension.empty() && !m.xmp.empty()) {
    extended_xmp_chunks chunks(extended_xmp_guid(m.xmp));
    for (const auto& c : extension) chunks.add(c.first, c.second, size);
    m.xmp_extended = chunks.assembled();
  }
  if (!photoshop.empty()) m.iptc = iptc_from_photoshop_resources(photoshop.data(), photoshop.size());
  return m;
}

std::vector<jpeg_segment> jpeg_metadata_segments(const picture_metadata& metadata, int width, int height) {
  std::vector<jpeg_segment> out;
  if (!metadata.exif.empty()) {
    // The limit lets the EXIF block fit a single segment after its signature.
    std::vector<uint8_t> block = exif::for_saved_picture(metadata.exif, width, height, true, max_payload - exif_prefix);
    if (!block.empty()) {
      jpeg_segment s{0xE1, std::vector<uint8_t>(exif_signature, exif_signature + exif_prefix)};
      s.payload.insert(s.payload.end(), block.begin(), block.end());
      out.push_back(std::move(s));
    }
  }
  // An XMP packet too large for one segment is left out together with its extended part.
  if (!metadata.xmp.empty() && metadata.xmp.size() <= max_payload - xmp_prefix) {
    jpeg_segment s{0xE1, std::vector<uint8_t>(xmp_signature, xmp_signature + xmp_prefix)};
    s.payload.insert(s.payload.end(), metadata.xmp.begin(), metadata.xmp.end());
    out.push_back(std::move(s));
    // The extended part goes under the GUID the standard packet names, as it came.
    for (std::vector<uint8_t>& chunk : extended_xmp_payloads(metadata.xmp_extended, extended_xmp_guid(metadata.xmp)))
      out.push_back({0xE1, std::move(chunk)});
  }
  constexpr size_t icc_piece = max_payload - icc_prefix;
  // Ceiling division: a 140000-byte profile over 65519-byte pieces gives (140000+65518)/65519 = 3
  // segments; the one-byte count caps this at 255.
  const size_t pieces = (metadata.icc.size() + icc_piece - 1) / icc_piece;
  if (pieces > 0 && pieces <= 255) {
    for (size_t k = 0; k < pieces; ++k) {
      jpeg_segment s{0xE2, std::vector<uint8_t>(icc_signature, icc_signature + 12)};
      s.payload.push_back(uint8_t(k + 1));
      s.payload.push_back(uint8_t(pieces));
      const size_t from = k * icc_piece, to = std::min(metadata.icc.size(), from + icc_piece);
      s.payload.insert(s.payload.end(), metadata.icc.begin() + ptrdiff_t(from), metadata.icc.begin() + ptrdiff_t(to));
      out.push_back(std::move(s));
    }
  }
  if (!metadata.iptc.empty()) {
    jpeg_segment s{0xED, photoshop_segment_for_iptc(metadata.iptc)};
    // IPTC whose resource does not fit one segment is left out.
    if (s.payload.size() <= max_payload) out.push_back(std::move(s));
  }
  return out;
}
