// Colour models: colour values are 0x00BBGGRR; hue in whole degrees, lightness and
// saturation as fractions from 0 to 1.
#pragma once
#include <cstdint>

#include "image/rounding.h"

void rgb_to_hls(double r, double g, double b, double& hue, double& lightness, double& saturation);
void color_to_hls(uint32_t c, double& hue, double& lightness, double& saturation);
void hls_to_rgb(double hue, double lightness, double saturation, double& r, double& g, double& b);
uint32_t hls_to_color(double hue, double lightness, double saturation);
void color_to_cmyk(uint32_t c, double& cyan, double& magenta, double& yellow, double& black);
// Decimal text of v with a terminating NUL; buffer holds at least 12 characters.
void int_to_text(int32_t v, wchar_t* buffer);
