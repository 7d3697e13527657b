/*
 * Reads and writes extended XMP. It finds the GUID that the standard packet names through
 * HasExtendedXMP, in either attribute or element form. For formats without a size limit it splices
 * the extended packet's rdf:RDF contents into the standard packet. It also rebuilds a JPEG's
 * extended packet from its chunks by offset, and splits a packet into APP1 payloads.
 * extended_xmp_chunks keeps pointers into the buffers passed to add, so those buffers must outlive
 * every call to assembled.
 */
#include "image/xmp_packet.h"

#include <algorithm>
#include <cctype>
#include <cstring>

const char extended_xmp_signature[] = "http://ns.adobe.com/xmp/extension/";

namespace {

const char property[] = "HasExtendedXMP";

bool space(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns npos when `what` is absent; a `from` past the end is clamped, so it searches an empty
// range and also returns npos.
size_t find(const std::vector<uint8_t>& text, const char* what, size_t from = 0) {
  const size_t n = std::strlen(what);
  if (text.size() < n) return std::string::npos;
  const auto it = std::search(text.begin() + ptrdiff_t(std::min(from, text.size())), text.end(), what, what + n);
  return it == text.end() ? std::string::npos : size_t(it - text.begin());
}

// Finds the last occurrence, so the closing tag found is the outermost one even when an earlier
// copy appears.
size_t find_last(const std::vector<uint8_t>& text, const char* what) {
  const size_t n = std::strlen(what);
  const auto it = std::find_end(text.begin(), text.end(), what, what + n);
  return it == text.end() ? std::string::npos : size_t(it - text.begin());
}

// Where the property naming the extended part is written: [begin, end) is what taking it
// out removes, [value, value_end) its value. Both forms writers use: an attribute
// (prefix:HasExtendedXMP="GUID") and an element (<prefix:HasExtendedXMP>GUID</...>).
struct Named {
  size_t begin, end, value, value_end;
};

// Only the first occurrence of the name is considered. If that occurrence is malformed, the
// function fails rather than looking further.
bool find_property(const std::vector<uint8_t>& xmp, Named& out) {
  const size_t at = find(xmp, property);
  if (at == std::string::npos) return false;
  size_t name = at;  // back to the start of the qualified name
  while (name > 0 && !space(xmp[name - 1]) && xmp[name - 1] != '<') --name;
  // sizeof includes the NUL, hence the -1 (14 characters).
  const size_t name_end = at + sizeof property - 1;
  // Element form: the '>' must follow the name directly, and the closing tag must repeat the same
  // qualified name. begin includes the '<'.
  if (name > 0 && xmp[name - 1] == '<') {
    if (name_end >= xmp.size() || xmp[name_end] != '>') return false;
    std::string closing = "</" + std::string(xmp.begin() + ptrdiff_t(name), xmp.begin() + ptrdiff_t(name_end)) + ">";
    const size_t close = find(xmp, closing.c_str(), name_end);
    if (close == std::string::npos) return false;
    out = {name - 1, close + closing.size(), name_end + 1, close};
    return true;
  }
  size_t p = name_end;
  while (p < xmp.size() && space(xmp[p])) ++p;
  if (p >= xmp.size() || xmp[p] != '=') return false;
  ++p;
  while (p < xmp.size() && space(xmp[p])) ++p;
  if (p >= xmp.size() || (xmp[p] != '"' && xmp[p] != '\'')) return false;
  const uint8_t quote = xmp[p];
  const size_t value = p + 1;
  const auto close = std::find(xmp.begin() + ptrdiff_t(value), xmp.end(), quote);
  if (close == xmp.end()) return false;
  // Spaces before the attribute are removed with it, so taking out ` xmpNote:HasExtendedXMP="…"`
  // leaves no doubled space.
  size_t begin = name;
  while (begin > 0 && space(xmp[begin - 1])) --begin;
  out = {begin, size_t(close - xmp.begin()) + 1, value, size_t(close - xmp.begin())};
  return true;
}

uint32_t big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

std::string extended_xmp_guid(const std::vector<uint8_t>& standard) {
  Named n{};
  if (!find_property(standard, n)) return {};
  // Whitespace around the value is trimmed, then exactly 32 hex digits are required; anything else
  // yields empty.
  size_t a = n.value, b = n.value_end;
  while (a < b && space(standard[a])) ++a;
  while (b > a && space(standard[b - 1])) --b;
  if (b - a != 32) return {};
  std::string guid(standard.begin() + ptrdiff_t(a), standard.begin() + ptrdiff_t(b));
  for (char c : guid)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return guid;
}

std::vector<uint8_t> whole_xmp(const picture_metadata& metadata) {
  const std::vector<uint8_t>& standard = metadata.xmp;
  const std::vector<uint8_t>& extended = metadata.xmp_extended;
  if (extended.empty() || extended_xmp_guid(standard).empty()) return standard;
  const size_t open = find(extended, "<rdf:RDF");
  const size_t open_end = open == std::string::npos ? open : find(extended, ">", open);
  const size_t close = find_last(extended, "</rdf:RDF>");
  const size_t into = find_last(standard, "</rdf:RDF>");
  Named n{};
  // The property must end before the standard packet's last </rdf:RDF>, because the splice copies
  // [n.end, into) and needs that range to be well ordered.
  if (open_end == std::string::npos || close == std::string::npos || close < open_end ||
      into == std::string::npos || !find_property(standard, n) || n.end > into)
    return standard;
  // Built in order: the standard packet up to the property, the rest up to its closing </rdf:RDF>,
  // the extended packet's rdf:RDF contents, then the standard packet's tail.
  std::vector<uint8_t> whole(standard.begin(), standard.begin() + ptrdiff_t(n.begin));
  whole.insert(whole.end(), standard.begin() + ptrdiff_t(n.end), standard.begin() + ptrdiff_t(into));
  whole.insert(whole.end(), extended.begin() + ptrdiff_t(open_end + 1), extended.begin() + ptrdiff_t(close));
  whole.insert(whole.end(), standard.begin() + ptrdiff_t(into), standard.end());
  return whole;
}

void extended_xmp_chunks::add(const uint8_t* p, size_t n, size_t file_size) {
  // Chunks shorter than 32 bytes or carrying another GUID are ignored without marking damage; an
  // empty guid_ ignores every chunk.
  if (guid_.empty() || n < 32 || std::memcmp(p, guid_.data(), 32) != 0) return;
  if (n < 40) {
    bad_ = true;
    return;
  }
  // Bytes 32–35 hold the full length and 36–39 the offset, both big-endian.
  const uint32_t length = big32(p + 32), offset = big32(p + 36);
  const size_t size = n - 40;
  // The packet cannot be longer than the file that holds its pieces.
  if (length == 0 || length > file_size || (length_ != 0 && length != length_) || offset > length ||
      size > length - offset || size == 0) {
    bad_ = true;
    return;
  }
  length_ = length;
  pieces_.push_back({offset, p + 40, size});
}

std::vector<uint8_t> extended_xmp_chunks::assembled() const {
  if (bad_ || pieces_.empty()) return {};
  std::vector<piece> sorted = pieces_;
  std::sort(sorted.begin(), sorted.end(), [](const piece& a, const piece& b) { return a.offset < b.offset; });
  uint64_t covered = 0;
  for (const piece& p : sorted) {
    // With a length of 100, pieces at (0, 60) and (60, 40) pass, reaching 100. A repeated piece at
    // offset 0 fails here.
    if (p.offset != covered) return {};  // a gap, or a piece given twice
    covered += p.size;
  }
  if (covered != length_) return {};
  std::vector<uint8_t> packet;
  packet.reserve(length_);
  for (const piece& p : sorted) packet.insert(packet.end(), p.bytes, p.bytes + p.size);
  return packet;
}

std::vector<std::vector<uint8_t>> extended_xmp_payloads(const std::vector<uint8_t>& packet, const std::string& guid) {
  std::vector<std::vector<uint8_t>> out;
  if (packet.empty() || guid.size() != 32 || uint64_t(packet.size()) > 0xFFFFFFFFu) return out;
  // 65533 - 35 - 40 = 65458 bytes per payload. A 100000-byte packet therefore gives payloads at
  // offsets 0 and 65458, of 65458 and 34542 bytes.
  constexpr size_t piece = 65533 - extended_xmp_prefix - 40;
  const uint32_t length = uint32_t(packet.size());
  for (size_t at = 0; at < packet.size(); at += piece) {
    const size_t n = std::min(piece, packet.size() - at);
    // The 35-byte prefix includes the signature's NUL.
    std::vector<uint8_t> s(extended_xmp_signature, extended_xmp_signature + extended_xmp_prefix);
    s.insert(s.end(), guid.begin(), guid.end());
    // Length then offset, big-endian, which is the layout add reads back.
    for (uint32_t v : {length, uint32_t(at)})
      for (int shift = 24; shift >= 0; shift -= 8) s.push_back(uint8_t(v >> shift));
    s.insert(s.end(), packet.begin() + ptrdiff_t(at), packet.begin() + ptrdiff_t(at + n));
    out.push_back(std::move(s));
  }
  return out;
}
