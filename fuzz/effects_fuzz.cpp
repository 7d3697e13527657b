// A BMP decoded (any pixel format, up to a few megapixels: the reader's own bounds up to the
// program's limit are the bmp target's; here a giant picture would only make every run slow), then every effect
// in turn, a free rotation step by an angle taken from the input's last bytes and a resize
// to a size taken from them (and from ondrelle-cli's size text made of the first bytes),
// then a crop to ondrelle-cli's zone text made of the same bytes. A
// result beyond the limit must be refused with EBitmapError, never run out of memory.
#include <algorithm>
#include <cstring>
#include <string>

#include "effects/blur.h"
#include "effects/colour_count.h"
#include "effects/crop.h"
#include "effects/effect_support.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/resize.h"
#include "effects/tones.h"
#include "effects/turns.h"
#include "image/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int16_t step = int16_t(data[size - 2] | data[size - 1] << 8);
  TBitmap picture;
  try {
    decode_bmp(data, size - 2, picture, uint64_t(1) << 22);
  } catch (const EBitmapError&) {
    return 0;
  }
  using namespace effects;
  void (*const each[])(TBitmap&) = {
      negatif, niveau_de_gris, noir_et_blanc, lumiere_en_teinte, saturation_en_lumiere, mirroir_horizontal,
      mirroir_vertical, rotation_180, rotation_a_gauche, rotation_a_droite, flou_gaussien,
      [](TBitmap& p) { filtre(p, TFC_sepia); }, [](TBitmap& p) { film(p, Film::magenta, true); },
      [](TBitmap& p) { reduire_au_quart(p); }, [](TBitmap& p) { (void)nombre_de_couleurs(p); },
  };
  try {
    for (auto effect : each) effect(picture);
    TBitmap source;
    source.Assign(picture);
    rotation_libre(source, angle_apres_le_pas(0, step / 16.0), picture);
  } catch (const EBitmapError&) {
  }
  try {
    resize_size asked{1 + (step & 0xFF), 1 + ((step >> 8) & 0xFF)};
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 12));
    if (!effects::empty(picture)) parse_resize_request(text, picture.Width(), picture.Height(), asked);
    // Sizes up to the picture limit are the effect's to check; beyond a few megapixels a
    // run would only be slow.
    if (uint64_t(asked.width) * asked.height <= (uint64_t(1) << 22)) redimensionner(picture, asked.width, asked.height);
  } catch (const EBitmapError&) {
  }
  try {
    picture_rect zone;
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24));
    if (effects::parse_crop_request(text, zone) && !effects::empty(picture)) {
      TBitmap kept;
      effects::recadrer_depuis(picture, zone, kept);
    }
  } catch (const EBitmapError&) {
  }
  return 0;
}
