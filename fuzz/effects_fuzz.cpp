// A BMP decoded (any pixel format, up to the program's picture limit), then every effect
// in turn and a free rotation step by an angle taken from the input's last bytes. A
// result beyond the limit must be refused with EBitmapError, never run out of memory.
#include <cstring>

#include "effects/blur.h"
#include "effects/colour_count.h"
#include "effects/filters.h"
#include "effects/free_rotation.h"
#include "effects/tones.h"
#include "effects/turns.h"
#include "image/picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int16_t step = int16_t(data[size - 2] | data[size - 1] << 8);
  TBitmap picture;
  try {
    decode_bmp(data, size - 2, picture);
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
  return 0;
}
