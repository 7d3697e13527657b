#include "image/exif_block.h"

#include <algorithm>
#include <cstring>

namespace exif {

namespace {

// Bytes per value of each TIFF type (0: a type this reader does not know).
size_t type_size(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                   // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4; // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;         // RATIONAL, SRATIONAL, DOUBLE
    default: return 0;
  }
}

constexpr uint16_t type_short = 3, type_long = 4, type_ifd = 13;
constexpr uint64_t max_entries = 4096;

struct Reader {
  const uint8_t* data;
  size_t size;
  bool big;
  // Callers check `at` + 2 (or 4) <= size first.
  uint16_t u16(size_t at) const {
    return big ? uint16_t(data[at] << 8 | data[at + 1]) : uint16_t(data[at + 1] << 8 | data[at]);
  }
  uint32_t u32(size_t at) const {
    const uint32_t a = u16(at), b = u16(at + 2);
    return big ? a << 16 | b : b << 16 | a;
  }
};

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v, bool big) {
  out[at] = uint8_t(big ? v >> 8 : v);
  out[at + 1] = uint8_t(big ? v : v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v, bool big) {
  put16(out, at, uint16_t(big ? v >> 16 : v), big);
  put16(out, at + 2, uint16_t(big ? v : v >> 16), big);
}

// The entries of the directory at `at`, and where its sub-directories are (0: none).
// False when the directory itself is not whole. `budget` is what the values copied may
// still take: entries may all point at the same bytes, so a small block could otherwise
// ask for far more memory than it holds.
bool read_directory(const Reader& r, uint64_t at, std::vector<Entry>& entries, uint16_t sub_a, uint32_t* at_a,
                    uint16_t sub_b, uint32_t* at_b, uint64_t& budget) {
  if (at < 8 || at + 2 > r.size) return false;
  const uint64_t count = r.u16(size_t(at));
  // Real directories hold a few dozen entries; thousands mean a damaged or made-up block.
  if (count > max_entries || at + 2 + 12 * count > r.size) return false;
  entries.clear();
  entries.reserve(size_t(count));
  for (uint64_t i = 0; i < count; ++i) {
    const size_t e = size_t(at + 2 + 12 * i);
    Entry entry;
    entry.tag = r.u16(e);
    entry.type = r.u16(e + 2);
    entry.count = r.u32(e + 4);
    const size_t unit = type_size(entry.type);
    if (unit == 0) continue;
    const uint64_t bytes = uint64_t(entry.count) * unit;
    if ((entry.tag == sub_a || entry.tag == sub_b) && entry.count == 1 && unit == 4) {
      (entry.tag == sub_a ? *at_a : *at_b) = r.u32(e + 8);
      continue;
    }
    uint64_t from = e + 8;
    if (bytes > 4) {
      from = r.u32(e + 8);
      if (from > r.size || bytes > r.size - from) continue;
    }
    if (bytes > budget) continue;
    budget -= bytes;
    entry.value.assign(r.data + from, r.data + from + bytes);
    entries.push_back(std::move(entry));
  }
  // A tag given twice counts once, its first entry (sorted, so that a directory of
  // thousands of entries costs no more than reading it).
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag == b.tag; }),
                entries.end());
  return true;
}

Entry* find(std::vector<Entry>& dir, uint16_t tag) {
  for (Entry& e : dir)
    if (e.tag == tag) return &e;
  return nullptr;
}

void set_number(std::vector<Entry>& dir, uint16_t tag, uint16_t type, uint32_t value, bool big) {
  Entry* e = find(dir, tag);
  if (!e) {
    dir.push_back(Entry{});
    e = &dir.back();
    e->tag = tag;
  }
  e->type = type;
  e->count = 1;
  e->value.assign(type == type_short ? 2 : 4, 0);
  if (type == type_short) put16(e->value, 0, uint16_t(value), big);
  else put32(e->value, 0, value, big);
}

void remove_tags(std::vector<Entry>& dir, std::initializer_list<uint16_t> tags) {
  dir.erase(std::remove_if(dir.begin(), dir.end(),
                           [&](const Entry& e) { return std::find(tags.begin(), tags.end(), e.tag) != tags.end(); }),
            dir.end());
}

// Bytes a directory takes with its out-of-line values (each on an even offset).
size_t directory_bytes(const std::vector<Entry>& dir, size_t extra_entries) {
  size_t n = 2 + 12 * (dir.size() + extra_entries) + 4;
  for (const Entry& e : dir)
    if (e.value.size() > 4) n += (e.value.size() + 1) & ~size_t(1);
  return n;
}

// A directory at `at`, its values after it, and `subs` (tag, offset) as IFD pointers;
// the entries go out sorted by tag, as readers expect.
// `shift` is added to the offsets written: the block's place in a larger file.
void write_directory(std::vector<uint8_t>& out, size_t at, const std::vector<Entry>& dir,
                     std::vector<std::pair<uint16_t, uint32_t>> subs, bool big, uint32_t shift = 0) {
  std::vector<const Entry*> sorted;
  std::vector<Entry> pointers;
  for (const auto& s : subs) {
    Entry e;
    e.tag = s.first;
    e.type = type_long;
    e.count = 1;
    e.value.assign(4, 0);
    put32(e.value, 0, s.second, big);
    pointers.push_back(std::move(e));
  }
  for (const Entry& e : dir) sorted.push_back(&e);
  for (const Entry& e : pointers) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->tag < b->tag; });
  put16(out, at, uint16_t(sorted.size()), big);
  size_t values = at + 2 + 12 * sorted.size() + 4;  // the next-directory link stays 0: no thumbnail
  for (size_t i = 0; i < sorted.size(); ++i) {
    const Entry& e = *sorted[i];
    const size_t p = at + 2 + 12 * i;
    put16(out, p, e.tag, big);
    put16(out, p + 2, e.type, big);
    put32(out, p + 4, e.count, big);
    if (e.value.size() <= 4) {
      std::copy(e.value.begin(), e.value.end(), out.begin() + ptrdiff_t(p + 8));
    } else {
      put32(out, p + 8, uint32_t(values + shift), big);
      std::copy(e.value.begin(), e.value.end(), out.begin() + ptrdiff_t(values));
      values += (e.value.size() + 1) & ~size_t(1);
    }
  }
}

}  // namespace

bool parse(const uint8_t* data, size_t size, Tree& out) {
  out = Tree{};
  if (!data || size < 8 || size > 0xFFFFFFFFu) return false;
  if (data[0] == 'I' && data[1] == 'I') out.big_endian = false;
  else if (data[0] == 'M' && data[1] == 'M') out.big_endian = true;
  else return false;
  const Reader r{data, size, out.big_endian};
  if (r.u16(2) != 42) return false;
  uint32_t camera_at = 0, place_at = 0, interop_at = 0, none = 0;
  uint64_t budget = uint64_t(size) + (uint64_t(1) << 16);
  if (!read_directory(r, r.u32(4), out.main, tag_camera_ifd, &camera_at, tag_place_ifd, &place_at, budget))
    return false;
  // Each sub-directory is found from its parent only, so no chain of links can loop.
  if (camera_at)
    out.has_camera = read_directory(r, camera_at, out.camera, tag_interop_ifd, &interop_at, 0xFFFF, &none, budget);
  if (out.has_camera && interop_at)
    out.has_interop = read_directory(r, interop_at, out.interop, 0xFFFF, &none, 0xFFFF, &none, budget);
  if (place_at) out.has_place = read_directory(r, place_at, out.place, 0xFFFF, &none, 0xFFFF, &none, budget);
  if (!out.has_camera) out.camera.clear();
  if (!out.has_place) out.place.clear();
  if (!out.has_interop) out.interop.clear();
  return true;
}

std::vector<uint8_t> serialise(const Tree& t) {
  const bool big = t.big_endian;
  const size_t main_at = 8;
  const size_t main_bytes = directory_bytes(t.main, size_t(t.has_camera) + size_t(t.has_place));
  const size_t camera_at = main_at + main_bytes;
  const size_t camera_bytes = t.has_camera ? directory_bytes(t.camera, t.has_interop ? 1 : 0) : 0;
  const size_t interop_at = camera_at + camera_bytes;
  const size_t interop_bytes = t.has_camera && t.has_interop ? directory_bytes(t.interop, 0) : 0;
  const size_t place_at = interop_at + interop_bytes;
  const size_t place_bytes = t.has_place ? directory_bytes(t.place, 0) : 0;
  std::vector<uint8_t> out(place_at + place_bytes, 0);
  out[0] = out[1] = big ? 'M' : 'I';
  put16(out, 2, 42, big);
  put32(out, 4, uint32_t(main_at), big);
  std::vector<std::pair<uint16_t, uint32_t>> subs;
  if (t.has_camera) subs.emplace_back(tag_camera_ifd, uint32_t(camera_at));
  if (t.has_place) subs.emplace_back(tag_place_ifd, uint32_t(place_at));
  write_directory(out, main_at, t.main, subs, big);
  if (t.has_camera) {
    subs.clear();
    if (t.has_interop) subs.emplace_back(tag_interop_ifd, uint32_t(interop_at));
    write_directory(out, camera_at, t.camera, subs, big);
    if (t.has_interop) write_directory(out, interop_at, t.interop, {}, big);
  }
  if (t.has_place) write_directory(out, place_at, t.place, {}, big);
  return out;
}

std::vector<uint8_t> value(const std::vector<Entry>& dir, uint16_t tag) {
  for (const Entry& e : dir)
    if (e.tag == tag) return e.value;
  return {};
}

std::vector<uint8_t> sub_directory(const Tree& t, bool place, uint32_t base) {
  const bool big = t.big_endian;
  if (place ? !t.has_place : !t.has_camera) return {};
  const std::vector<Entry>& dir = place ? t.place : t.camera;
  const bool interop = !place && t.has_interop;
  const size_t own = directory_bytes(dir, interop ? 1 : 0);
  const size_t total = own + (interop ? directory_bytes(t.interop, 0) : 0);
  if (uint64_t(base) + total > 0xFFFFFFFFu) return {};
  std::vector<uint8_t> out(total, 0);
  std::vector<std::pair<uint16_t, uint32_t>> subs;
  if (interop) subs.emplace_back(tag_interop_ifd, uint32_t(base + own));
  write_directory(out, 0, dir, subs, big, base);
  if (interop) write_directory(out, own, t.interop, {}, big, base);
  return out;
}

bool number(const Tree& tree, const std::vector<Entry>& dir, uint16_t tag, uint32_t& value) {
  for (const Entry& e : dir) {
    if (e.tag != tag || e.count < 1) continue;
    const Reader r{e.value.data(), e.value.size(), tree.big_endian};
    if (e.type == type_short && e.value.size() >= 2) value = r.u16(0);
    else if ((e.type == type_long || e.type == type_ifd) && e.value.size() >= 4) value = r.u32(0);
    else return false;
    return true;
  }
  return false;
}

// Size, samples, compression, strips, tiles and the thumbnail's place belong to the file
// the block came from; XMP, IPTC and the ICC profile travel as blocks of their own.
constexpr std::initializer_list<uint16_t> structure_tags = {
    254, 255, 256, 257, 258, 259, 262, 263, 266, 273, 277, 278, 279, 280, 281, 284, 292, 293, 317, 320,
    322, 323, 324, 325, 330, 338, 339, 340, 341, 347, 513, 514, 530, 700, 33723, 34377, 34675, 37724};

void drop_picture_structure(Tree& t) {
  remove_tags(t.main, structure_tags);
  remove_tags(t.camera, {513, 514});
}

namespace {

// The entry of `tag` in the directory at `at` (its place in the block), 0 when none.
// The directory is known to be whole.
size_t entry_at(const Reader& r, size_t at, uint16_t tag) {
  const size_t count = r.u16(at);
  for (size_t i = 0; i < count; ++i)
    if (r.u16(at + 2 + 12 * i) == tag) return at + 2 + 12 * i;
  return 0;
}

bool whole_directory(const Reader& r, uint64_t at) {
  return at >= 8 && at + 2 <= r.size && at + 2 + 12 * uint64_t(r.u16(size_t(at))) + 4 <= r.size;
}

// Sets a one-value SHORT or LONG entry; false when it is neither or the value does not fit.
bool patch_number(std::vector<uint8_t>& block, const Reader& r, size_t entry, uint32_t value) {
  if (r.u32(entry + 4) != 1) return false;
  if (r.u16(entry + 2) == type_short && value <= 0xFFFF) put16(block, entry + 8, uint16_t(value), r.big);
  else if (r.u16(entry + 2) == type_long) put32(block, entry + 8, value, r.big);
  else return false;
  return true;
}

// The block made true to the saved picture without moving a byte: a camera's maker notes
// often point into the block by offsets of their own, which only staying in place keeps
// right. The thumbnail's directory and picture are cleared and unlinked. Empty when that
// cannot be done (entries to drop or to add): the block is then laid out again.
std::vector<uint8_t> patched_in_place(const std::vector<uint8_t>& block, int width, int height, bool upright) {
  std::vector<uint8_t> out = block;
  const Reader r{block.data(), block.size(), block[0] == 'M'};
  const uint64_t main_at = r.u32(4);
  if (!whole_directory(r, main_at)) return {};
  const size_t main = size_t(main_at), main_count = r.u16(main);
  for (size_t i = 0; i < main_count; ++i) {
    const uint16_t tag = r.u16(main + 2 + 12 * i);
    if (std::find(structure_tags.begin(), structure_tags.end(), tag) != structure_tags.end()) return {};
  }
  if (upright) {
    if (const size_t e = entry_at(r, main, tag_orientation))
      if (!patch_number(out, r, e, 1)) return {};
  }
  if (const size_t e = entry_at(r, main, tag_camera_ifd)) {
    const uint64_t camera = r.u32(e + 8);
    if (!whole_directory(r, camera) || entry_at(r, size_t(camera), 513) || entry_at(r, size_t(camera), 514)) return {};
    const size_t x = entry_at(r, size_t(camera), tag_pixel_x), y = entry_at(r, size_t(camera), tag_pixel_y);
    if (!x || !y || !patch_number(out, r, x, uint32_t(std::max(width, 0))) ||
        !patch_number(out, r, y, uint32_t(std::max(height, 0))))
      return {};
  }
  const size_t link = main + 2 + 12 * main_count;
  const uint64_t thumbnail_at = r.u32(link);
  put32(out, link, 0, r.big);
  if (thumbnail_at && whole_directory(r, thumbnail_at)) {
    const size_t dir = size_t(thumbnail_at);
    const size_t start = entry_at(r, dir, 513), length = entry_at(r, dir, 514);
    if (start && length) {
      const uint64_t from = r.u32(start + 8), n = r.u32(length + 8);
      if (from >= 8 && from <= r.size && n <= r.size - from)
        std::fill(out.begin() + ptrdiff_t(from), out.begin() + ptrdiff_t(from + n), uint8_t(0));
    }
    const size_t dir_bytes = 2 + 12 * size_t(r.u16(dir)) + 4;
    std::fill(out.begin() + ptrdiff_t(dir), out.begin() + ptrdiff_t(dir + dir_bytes), uint8_t(0));
  }
  // Read back as every reader of the block will: an odd block (a directory named twice,
  // entries of the wrong type) may say otherwise than the entries patched above.
  Tree check;
  uint32_t v = 0;
  if (!parse(out.data(), out.size(), check)) return {};
  if (upright && number(check, check.main, tag_orientation, v) && v != 1) return {};
  if (check.has_camera && (!number(check, check.camera, tag_pixel_x, v) || v != uint32_t(std::max(width, 0)) ||
                           !number(check, check.camera, tag_pixel_y, v) || v != uint32_t(std::max(height, 0))))
    return {};
  return out;
}

}  // namespace

std::vector<uint8_t> for_saved_picture(const std::vector<uint8_t>& block, int width, int height, bool upright,
                                       size_t max_size) {
  Tree t;
  if (block.empty() || !parse(block.data(), block.size(), t)) return {};
  if (!max_size || block.size() <= max_size) {
    std::vector<uint8_t> in_place = patched_in_place(block, width, height, upright);
    if (!in_place.empty()) return in_place;
  }
  drop_picture_structure(t);
  if (upright && find(t.main, tag_orientation)) set_number(t.main, tag_orientation, type_short, 1, t.big_endian);
  if (t.has_camera) {
    set_number(t.camera, tag_pixel_x, type_long, uint32_t(std::max(width, 0)), t.big_endian);
    set_number(t.camera, tag_pixel_y, type_long, uint32_t(std::max(height, 0)), t.big_endian);
  }
  std::vector<uint8_t> out = serialise(t);
  if (max_size && out.size() > max_size) {
    // The maker's notes are what makes a block large; without them it may still fit.
    remove_tags(t.camera, {0x927C});
    out = serialise(t);
    if (out.size() > max_size) return {};
  }
  return out;
}

void set_upright_in_place(std::vector<uint8_t>& block) {
  if (block.size() < 8 || block.size() > 0xFFFFFFFFu) return;
  const bool big = block[0] == 'M';
  if (!(block[0] == 'I' && block[1] == 'I') && !(big && block[1] == 'M')) return;
  const Reader r{block.data(), block.size(), big};
  if (r.u16(2) != 42) return;
  const uint64_t at = r.u32(4);
  if (at < 8 || at + 2 > r.size) return;
  const uint64_t count = r.u16(size_t(at));
  for (uint64_t i = 0; i < count && at + 2 + 12 * (i + 1) <= r.size; ++i) {
    const size_t e = size_t(at + 2 + 12 * i);
    if (r.u16(e) != tag_orientation || r.u32(e + 4) != 1) continue;
    if (r.u16(e + 2) == type_short) put16(block, e + 8, 1, big);
    else if (r.u16(e + 2) == type_long) put32(block, e + 8, 1, big);
    return;
  }
}

int orientation(const std::vector<uint8_t>& block) {
  Tree t;
  uint32_t v = 0;
  if (block.empty() || !parse(block.data(), block.size(), t) || !number(t, t.main, tag_orientation, v)) return 0;
  return v >= 1 && v <= 8 ? int(v) : 0;
}

std::vector<uint8_t> from_tiff_file(const uint8_t* data, size_t size) {
  Tree t;
  if (!parse(data, size, t)) return {};
  drop_picture_structure(t);
  // What every TIFF writer puts in a file (its resolution, its orientation) makes no block
  // on its own.
  std::vector<Entry> own = t.main;
  remove_tags(own, {282, 283, 296, 274});
  if (own.empty() && !t.has_camera && !t.has_place) return {};
  // The pixels are upright once read, and the block says so, as a JPEG's does once
  // turned. The resolution stays beside the photo's other tags: it is the photo's own (a
  // scan's, or what the camera or an editor recorded).
  set_number(t.main, tag_orientation, type_short, 1, t.big_endian);
  return serialise(t);
}

}  // namespace exif
