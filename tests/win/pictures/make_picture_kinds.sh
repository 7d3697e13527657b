#!/usr/bin/env bash
# Makes the GIF, WebP, TIFF, HEIC, AVIF and JPEG XL files the Windows tests open, each with the pixels a second
# decoder gives for it on white (name.ppm beside name.ext, 16 bits: ImageMagick's own
# reduction to 8 bits truncates, the test rounds); and a picture large enough to be saved
# as JPEG on several threads, with the file cjpeg writes from it. Usage: make_picture_kinds.sh DIR
set -euo pipefail
out="$1"
convert=convert-im6.q16
rm -rf "$out.new"
mkdir -p "$out.new"
cd "$out.new"
# A small picture with gradients and edges, and the same with alpha running across it.
$convert -size 23x17 gradient:orange-navy -swirl 90 \( +clone -flop -colorspace Gray \) -compose Multiply \
  -composite -depth 8 base.ppm
$convert base.ppm \( -size 23x17 gradient:white-black -rotate 90 -resize 23x17! \) -alpha off \
  -compose CopyOpacity -composite alpha.png
$convert base.ppm base.png

reference() {  # the file to read (with [0]: its first picture), the PPM to write
  $convert "$1" -background white -flatten -depth 16 "$2"
}

$convert base.ppm -colors 200 gif-global.gif
$convert base.ppm -colors 60 -interlace GIF gif-interlaced.gif
$convert alpha.png -channel A -threshold 50% +channel -colors 40 gif-transparent.gif
$convert base.ppm -colors 30 \( base.ppm -negate -colors 30 \) gif-animated.gif
for f in gif-*.gif; do reference "$f[0]" "${f%.gif}.ppm"; done

cwebp -quiet -q 80 base.png -o webp-lossy.webp
cwebp -quiet -lossless base.png -o webp-lossless.webp
cwebp -quiet -q 80 alpha.png -o webp-alpha.webp
$convert base.ppm -colors 30 \( base.ppm -negate -colors 30 \) anim.gif
gif2webp -quiet anim.gif -o webp-animated.webp
for f in webp-lossy webp-lossless webp-alpha; do
  dwebp -quiet -pam "$f.webp" -o "$f.pam"
  reference "$f.pam" "$f.ppm"
done
reference "anim.gif[0]" webp-animated.ppm  # gif2webp is lossless
# Three frames held 1/10, 3/10 and 2/10 s, played for ever; the same through gif2webp.
$convert -delay 10 base.ppm -colors 30 -delay 30 \( base.ppm -negate -colors 30 \) -delay 20 \
  \( base.ppm -flop -colors 30 \) -loop 0 anim-3.gif
gif2webp -quiet anim-3.gif -o anim-3.webp

$convert base.ppm -compress None tiff-rgb.tif
$convert base.ppm -compress LZW -define tiff:tile-geometry=16x16 tiff-tiled.tif
$convert base.ppm -compress Zip -colorspace Gray tiff-grey.tif
$convert base.ppm -compress RLE -colors 16 -type Palette tiff-palette.tif
$convert alpha.png -compress LZW tiff-rgba.tif
$convert base.ppm -compress JPEG -quality 95 tiff-jpeg.tif
for f in tiff-*.tif; do reference "$f[0]" "${f%.tif}.ppm"; done

# Files that hold what a save of one opaque 8-bit picture cannot keep.
cp alpha.png holds-transparency.png
$convert base.ppm -depth 16 PNG48:holds-16-bits.png
$convert base.ppm \( base.ppm -negate \) \( base.ppm -flop \) -compress LZW holds-3-pages.tif

# HEIC, AVIF and JPEG XL from their reference encoders, each with its reference decoder's
# pixels: 10-bit and alpha among them.
$convert -size 23x17 gradient:orange-navy -swirl 90 -depth 16 deep.png
heif-enc -q 80 base.png -o heic-lossy.heic >/dev/null
heif-enc -q 90 -b 10 deep.png -o heic-10bit.heic >/dev/null
heif-enc -q 90 alpha.png -o heic-alpha.heic >/dev/null
avifenc -d 10 deep.png avif-10bit.avif >/dev/null
avifenc alpha.png avif-alpha.avif >/dev/null
cjxl base.png jxl-lossless.jxl -d 0 >/dev/null 2>&1
cjxl alpha.png jxl-alpha.jxl -d 1 >/dev/null 2>&1
for f in heic-*.heic; do heif-convert "$f" "$f.png" >/dev/null; reference "$f.png" "${f%.heic}.ppm"; done
for f in avif-*.avif; do avifdec "$f" "$f.png" >/dev/null; reference "$f.png" "${f%.avif}.ppm"; done
for f in jxl-*.jxl; do djxl "$f" "$f.png" >/dev/null 2>&1; reference "$f.png" "${f%.jxl}.ppm"; done
rm -f ./*.heic.png ./*.avif.png ./*.jxl.png deep.png

$convert -size 1100x700 gradient:orange-navy -swirl 300 \( +clone -flop -colorspace Gray \) -compose Multiply \
  -composite -attenuate 0.4 -seed 12 +noise Gaussian -depth 8 large.ppm
$convert large.ppm jpeg-large.png
cjpeg -quality 90 -outfile jpeg-large-cjpeg.jpg large.ppm
# A photo as a camera and a photo library leave it (EXIF with GPS and a thumbnail, XMP,
# IPTC, an Adobe RGB profile), stored turned (Orientation 6); its profile and XMP packet
# as exiftool reads them; and jpegtran's half turn of its blocks (shown upright, then
# turned right), without metadata so that it opens as stored.
$convert -size 48x32 gradient:orange-navy -swirl 120 -depth 8 photo.ppm
cjpeg -quality 85 -outfile photo-metadata.jpg photo.ppm
$convert -size 16x12 gradient:red-blue -depth 8 thumb.ppm
cjpeg -outfile thumb.jpg thumb.ppm
exiftool -q -overwrite_original -Make=Kanon -Model='EOS 9' '-DateTimeOriginal=2024:05:06 07:08:09' \
  -GPSLatitude=48.8566 -GPSLatitudeRef=N -GPSLongitude=2.3522 -GPSLongitudeRef=E '-Copyright=© Mélanie' \
  '-XMP-dc:Creator=Mélanie' -IPTC:Keywords=pont -ExifIFD:ExifImageWidth=48 -ExifIFD:ExifImageHeight=32 \
  '-ThumbnailImage<=thumb.jpg' '-ICC_Profile<=/usr/share/color/icc/ghostscript/a98.icc' -Orientation#=6 \
  photo-metadata.jpg
exiftool -b -ICC_Profile photo-metadata.jpg > photo-metadata.icc
exiftool -b -XMP photo-metadata.jpg > photo-metadata.xmp
jpegtran -copy none -perfect -rotate 180 -outfile photo-metadata-half.jpg photo-metadata.jpg
rm -f base.* alpha.* anim.* large.* *.pam photo.ppm thumb.*
cd ..
rm -rf "$out"
mv "$out.new" "$out"
