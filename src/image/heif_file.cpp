// HEIC and AVIF files through libheif (HEVC pictures decoded by libde265, AV1 pictures by
// dav1d): the primary picture, upright, decoded to 24 bits.
//
// Upright: libheif applies the file's rotation and mirror properties; a file without any
// such property is turned by its EXIF orientation instead, as a JPEG is (a file with both
// is turned once, by its properties: the EXIF value then describes the stored pixels).
// Samples of 10 and 12 bits are reduced to 8 with rounding: v × 255 / max, to the nearest.
// Transparency is flattened onto white at the samples' own precision, then reduced:
// (colour × alpha + max × (max − alpha)) / max, rounded, as a 16-bit PNG's is.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <libheif/heif.h>

#include "base/workers.h"
#include "image/exif_orientation.h"
#include "image/picture_codecs.h"
#include "image/picture_file.h"

namespace {

struct Context {
  heif_context* ctx = heif_context_alloc();
  ~Context() {
    if (ctx) heif_context_free(ctx);
  }
};
struct Handle {
  heif_image_handle* handle = nullptr;
  ~Handle() {
    if (handle) heif_image_handle_release(handle);
  }
};
struct Image {
  heif_image* image = nullptr;
  ~Image() {
    if (image) heif_image_release(image);
  }
};
struct Options {
  heif_decoding_options* options = heif_decoding_options_alloc();
  ~Options() {
    if (options) heif_decoding_options_free(options);
  }
};

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// One box of an ISO base media file: its type and its payload, checked against the bytes
// there. False at the end of the range or on a box that does not fit.
struct Box {
  char type[4];
  const uint8_t* body;
  size_t body_size;
  size_t total;
};
bool next_box(const uint8_t* p, size_t left, Box& box) {
  if (left < 8) return false;
  uint64_t size = get32(p);
  size_t header = 8;
  if (size == 1) {
    if (left < 16) return false;
    size = uint64_t(get32(p + 8)) << 32 | get32(p + 12);
    header = 16;
  } else if (size == 0) {
    size = left;
  }
  if (size < header || size > left) return false;
  std::memcpy(box.type, p + 4, 4);
  box.body = p + header;
  box.body_size = size_t(size) - header;
  box.total = size_t(size);
  return true;
}
// The first box of `type` among those of the range, or false.
bool find_box(const uint8_t* p, size_t size, const char* type, Box& found) {
  Box b;
  while (next_box(p, size, b)) {
    if (std::memcmp(b.type, type, 4) == 0) {
      found = b;
      return true;
    }
    p += b.total;
    size -= b.total;
  }
  return false;
}

}  // namespace

bool heif_has_orientation_property(const uint8_t* data, size_t size) {
  Box meta, iprp, ipco;
  if (!find_box(data, size, "meta", meta) || meta.body_size < 4) return false;
  // 'meta' is a full box: a version and flags before its children.
  if (!find_box(meta.body + 4, meta.body_size - 4, "iprp", iprp)) return false;
  if (!find_box(iprp.body, iprp.body_size, "ipco", ipco)) return false;
  Box b;
  return find_box(ipco.body, ipco.body_size, "irot", b) || find_box(ipco.body, ipco.body_size, "imir", b);
}

namespace {

// Bytes read one field after another from a range, each checked against its end.
struct Fields {
  const uint8_t* p;
  size_t left;
  bool ok = true;
  uint64_t take(size_t bytes) {
    if (!ok || bytes > left) {
      ok = false;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i) v = v << 8 | p[i];
    p += bytes;
    left -= bytes;
    return v;
  }
};

// The first bytes of an item's data, from its extents in the file or in 'idat', as libheif
// joins them; false when the location cannot be read.
bool item_head(const uint8_t* file, size_t file_size, const Box& iloc, const Box* idat, uint32_t wanted,
               std::vector<uint8_t>& head, size_t most) {
  Fields f{iloc.body, iloc.body_size};
  const unsigned version = unsigned(f.take(1));
  f.take(3);
  const unsigned sizes = unsigned(f.take(2));
  const size_t offset_size = sizes >> 12, length_size = (sizes >> 8) & 15, base_size = (sizes >> 4) & 15;
  const size_t index_size = version == 1 || version == 2 ? sizes & 15 : 0;
  if (version > 2) return false;
  const uint64_t items = f.take(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < items && f.ok; ++i) {
    const uint64_t id = f.take(version < 2 ? 2 : 4);
    const unsigned method = version == 1 || version == 2 ? unsigned(f.take(2)) & 15 : 0;
    f.take(2);  // data reference
    const uint64_t base = f.take(base_size);
    const uint64_t extents = f.take(2);
    for (uint64_t e = 0; e < extents && f.ok; ++e) {
      f.take(index_size);
      const uint64_t offset = f.take(offset_size), length = f.take(length_size);
      if (id != wanted || head.size() >= most) continue;
      const uint8_t* from = method == 0 ? file : method == 1 && idat ? idat->body : nullptr;
      const size_t from_size = method == 0 ? file_size : method == 1 && idat ? idat->body_size : 0;
      if (!from || base > from_size || offset > from_size - base) return false;
      const size_t at = size_t(base + offset), rest = from_size - at;
      if (length > rest) return false;
      const size_t n = std::min(most - head.size(), length == 0 ? rest : size_t(length));
      head.insert(head.end(), from + at, from + at + n);
    }
    if (id == wanted) return f.ok;
  }
  return false;
}

// A grid or an overlay states the size of the picture it makes in its own data, apart from
// the size the file declares for it, and libheif allocates that picture before anything
// else of it is checked: each one is held to the picture limit here first. A file whose
// derived picture cannot be located is refused as damaged.
void check_heif_derived_pictures(const uint8_t* data, size_t size, uint64_t max_pixels, const char* damaged) {
  Box meta, iinf, iloc, idat;
  if (!find_box(data, size, "meta", meta) || meta.body_size < 4) return;
  const uint8_t* children = meta.body + 4;
  const size_t children_size = meta.body_size - 4;
  if (!find_box(children, children_size, "iinf", iinf)) return;
  const bool has_idat = find_box(children, children_size, "idat", idat);
  const bool has_iloc = find_box(children, children_size, "iloc", iloc);
  Fields f{iinf.body, iinf.body_size};
  const unsigned version = unsigned(f.take(1));
  f.take(3);
  f.take(version == 0 ? 2 : 4);
  if (!f.ok) return;
  const uint8_t* p = f.p;
  size_t left = f.left;
  Box infe;
  while (next_box(p, left, infe)) {
    p += infe.total;
    left -= infe.total;
    if (std::memcmp(infe.type, "infe", 4) != 0) continue;
    Fields e{infe.body, infe.body_size};
    const unsigned v = unsigned(e.take(1));
    e.take(3);
    if (v < 2) continue;
    const uint32_t id = uint32_t(e.take(v == 2 ? 2 : 4));
    e.take(2);
    const uint64_t type = e.take(4);
    if (!e.ok) continue;
    const bool grid = type == 0x67726964u, overlay = type == 0x696F766Cu;  // 'grid', 'iovl'
    if (!grid && !overlay) continue;
    std::vector<uint8_t> head;
    if (!has_iloc || !item_head(data, size, iloc, has_idat ? &idat : nullptr, id, head, 16))
      throw EBitmapError(damaged);
    Fields d{head.data(), head.size()};
    d.take(1);
    const unsigned flags = unsigned(d.take(1));
    d.take(grid ? 2 : 8);  // rows and columns, or the fill colour
    const size_t field = flags & 1 ? 4 : 2;
    const uint64_t w = d.take(field), h = d.take(field);
    if (!d.ok) throw EBitmapError(damaged);
    check_picture_size(w, h, pf24bit, max_pixels);
  }
}

// Either kind of file is read by either name: the brand tells which one it is.
bool is_heif_family(const uint8_t* data, size_t size) {
  if (size < 12 || std::memcmp(data + 4, "ftyp", 4) != 0) return false;
  return heif_check_filetype(data, int(size < 64 ? size : 64)) != heif_filetype_no;
}
PictureKind heif_family_kind(const uint8_t* data, size_t size) {
  const heif_brand2 brand = heif_read_main_brand(data, int(size < 64 ? size : 64));
  return brand == heif_fourcc_to_brand("avif") || brand == heif_fourcc_to_brand("avis") ? PictureKind::avif
                                                                                          : PictureKind::heic;
}

void read_metadata(const heif_image_handle* handle, picture_metadata& metadata) {
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
  if (count > 0) {
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int n = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
    for (int i = 0; i < n; ++i) {
      const char* type = heif_image_handle_get_metadata_type(handle, ids[size_t(i)]);
      const char* content = heif_image_handle_get_metadata_content_type(handle, ids[size_t(i)]);
      const bool exif = type && std::strcmp(type, "Exif") == 0;
      const bool xmp = type && content && std::strcmp(type, "mime") == 0 && std::strcmp(content, "application/rdf+xml") == 0;
      if ((!exif || !metadata.exif.empty()) && (!xmp || !metadata.xmp.empty())) continue;
      const size_t size = heif_image_handle_get_metadata_size(handle, ids[size_t(i)]);
      if (size == 0 || size > (size_t(64) << 20)) continue;
      std::vector<uint8_t> block(size);
      if (heif_image_handle_get_metadata(handle, ids[size_t(i)], block.data()).code != heif_error_Ok) continue;
      if (xmp) {
        metadata.xmp = std::move(block);
        continue;
      }
      // The EXIF item starts with the offset of its TIFF header from the end of that field.
      if (size < 4) continue;
      const uint64_t start = 4 + uint64_t(get32(block.data()));
      if (start + 8 > size) continue;
      const uint8_t* tiff = block.data() + start;
      if (std::memcmp(tiff, "II*\0", 4) != 0 && std::memcmp(tiff, "MM\0*", 4) != 0) continue;
      metadata.exif.assign(tiff, static_cast<const uint8_t*>(block.data() + size));
    }
  }
  const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
  if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0 && size <= (size_t(64) << 20)) {
      std::vector<uint8_t> icc(size);
      if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) metadata.icc = std::move(icc);
    }
  }
}

inline uint8_t flatten(unsigned c, unsigned a) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); }

void decode_heif_file(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info,
                      PictureKind kind) {
  if (!is_heif_family(data, size)) throw EBitmapError(kind == PictureKind::avif ? "not an AVIF file" : "not a HEIF file");
  kind = heif_family_kind(data, size);
  const char* damaged = kind == PictureKind::avif ? "damaged AVIF file" : "damaged HEIF file";
  if (size > size_t(INT32_MAX)) throw EBitmapError(failure_cause::too_large, "picture too large");
  Context c;
  if (!c.ctx) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  // libheif refuses any picture or tile beyond this side before allocating it; the pixel
  // count of the primary picture is checked below, before it is decoded.
  const uint64_t side = max_pixels < 32768 ? max_pixels : 32768;
  heif_context_set_maximum_image_size_limit(c.ctx, int(side < 1 ? 1 : side));
  check_heif_derived_pictures(data, size, max_pixels, damaged);
  if (heif_context_read_from_memory_without_copy(c.ctx, data, size, nullptr).code != heif_error_Ok)
    throw EBitmapError(damaged);
  Handle h;
  if (heif_context_get_primary_image_handle(c.ctx, &h.handle).code != heif_error_Ok) throw EBitmapError(damaged);
  const int w = heif_image_handle_get_width(h.handle), hh = heif_image_handle_get_height(h.handle);
  const int iw = heif_image_handle_get_ispe_width(h.handle), ih = heif_image_handle_get_ispe_height(h.handle);
  if (w <= 0 || hh <= 0) throw EBitmapError(damaged);
  check_picture_size(uint64_t(w), uint64_t(hh), pf24bit, max_pixels);
  if (iw > 0 && ih > 0) check_picture_size(uint64_t(iw), uint64_t(ih), pf24bit, max_pixels);

  const bool alpha = heif_image_handle_has_alpha_channel(h.handle) != 0;
  const int luma_bits = heif_image_handle_get_luma_bits_per_pixel(h.handle);
  Options o;
  if (!o.options) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  // Red, green and blue planes, as libheif makes them from the coded YCbCr whatever is
  // asked: asking for them interleaved would cost one more pass and one more picture.
  Image img;
  const heif_error e = heif_decode_image(h.handle, &img.image, heif_colorspace_RGB, heif_chroma_444, o.options);
  if (e.code == heif_error_Memory_allocation_error) throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  if (e.code != heif_error_Ok || !img.image) throw EBitmapError(damaged);
  const int ow = heif_image_get_width(img.image, heif_channel_R);
  const int oh = heif_image_get_height(img.image, heif_channel_R);
  if (ow <= 0 || oh <= 0) throw EBitmapError(damaged);
  check_picture_size(uint64_t(ow), uint64_t(oh), pf24bit, max_pixels);
  const int bits = heif_image_get_bits_per_pixel_range(img.image, heif_channel_R);
  const bool deep = bits > 8;
  if (bits < 8 || bits > 16) throw EBitmapError(damaged);
  const heif_channel names[4] = {heif_channel_R, heif_channel_G, heif_channel_B, heif_channel_Alpha};
  const uint8_t* plane[4] = {};
  size_t stride[4] = {};
  const int channels = alpha ? 4 : 3;
  for (int k = 0; k < channels; ++k) {
    int st = 0;
    plane[k] = heif_image_get_plane_readonly(img.image, names[k], &st);
    if (!plane[k] || st <= 0 || heif_image_get_width(img.image, names[k]) != ow ||
        heif_image_get_height(img.image, names[k]) != oh ||
        heif_image_get_bits_per_pixel_range(img.image, names[k]) != bits ||
        size_t(st) < size_t(ow) * (deep ? 2 : 1))
      throw EBitmapError(damaged);
    stride[k] = size_t(st);
  }

  TBitmap decoded;
  try {
    decoded.SetSizeUnfilled(ow, oh, pf24bit);
  } catch (const std::bad_alloc&) {
    throw EBitmapError(failure_cause::out_of_memory, "out of memory");
  }
  const uint32_t max = (1u << bits) - 1;
  const size_t used = size_t(ow) * 3, row_bytes = size_t(decoded.RowBytes());
  base::for_bands(oh, int64_t(ow) * oh * (channels + 3), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const uint8_t *r = plane[0] + size_t(y) * stride[0], *g = plane[1] + size_t(y) * stride[1],
                    *b = plane[2] + size_t(y) * stride[2], *a = alpha ? plane[3] + size_t(y) * stride[3] : nullptr;
      uint8_t* out = decoded.ScanLine(y);
      if (row_bytes > used) std::memset(out + used, 0, row_bytes - used);
      if (!deep) {
        if (alpha) {
          for (int x = 0; x < ow; ++x, out += 3) {
            out[0] = flatten(b[x], a[x]);
            out[1] = flatten(g[x], a[x]);
            out[2] = flatten(r[x], a[x]);
          }
        } else {
          for (int x = 0; x < ow; ++x, out += 3) {
            out[0] = b[x];
            out[1] = g[x];
            out[2] = r[x];
          }
        }
        continue;
      }
      // Samples of 9 to 16 bits, two bytes each, least significant first.
      auto sample = [&](const uint8_t* p, int x) {
        const uint32_t v = uint32_t(p[2 * x]) | uint32_t(p[2 * x + 1]) << 8;
        return v > max ? max : v;
      };
      for (int x = 0; x < ow; ++x, out += 3) {
        uint32_t v[3] = {sample(r, x), sample(g, x), sample(b, x)};
        if (alpha) {
          const uint32_t av = sample(a, x);
          for (int k = 0; k < 3; ++k) v[k] = (v[k] * av + max * (max - av) + max / 2) / max;
        }
        out[0] = uint8_t((v[2] * 255 + max / 2) / max);
        out[1] = uint8_t((v[1] * 255 + max / 2) / max);
        out[2] = uint8_t((v[0] * 255 + max / 2) / max);
      }
    }
  });

  picture_info found;
  found.kind = kind;
  read_metadata(h.handle, found.metadata);
  if (!found.metadata.exif.empty() && !heif_has_orientation_property(data, size)) {
    std::vector<uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), found.metadata.exif.begin(), found.metadata.exif.end());
    try {
      apply_exif_orientation(decoded, exif_block_orientation(app1.data(), app1.size()));
    } catch (const std::bad_alloc&) {
      throw EBitmapError(failure_cause::out_of_memory, "out of memory");
    }
  }
  found.has_alpha = alpha;
  found.bits_per_sample = luma_bits > 8 ? luma_bits : 8;
  bitmap.Swap(decoded);
  if (info) *info = std::move(found);
}

}  // namespace

void decode_heic(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  decode_heif_file(data, size, bitmap, max_pixels, info, PictureKind::heic);
}

void decode_avif(const uint8_t* data, size_t size, TBitmap& bitmap, uint64_t max_pixels, picture_info* info) {
  decode_heif_file(data, size, bitmap, max_pixels, info, PictureKind::avif);
}
