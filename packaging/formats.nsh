; Every extension the program opens (the open table of src/image/picture_file.cpp, kept
; equal to it by a test): the extension, its ProgID (one per format) and the name Explorer
; gives such a file.
!macro ONDRELLE_FORMATS APPLY
  !insertmacro ${APPLY} "jpg" "Ondrelle.JPEG" "Image JPEG"
  !insertmacro ${APPLY} "jpeg" "Ondrelle.JPEG" "Image JPEG"
  !insertmacro ${APPLY} "png" "Ondrelle.PNG" "Image PNG"
  !insertmacro ${APPLY} "gif" "Ondrelle.GIF" "Image GIF"
  !insertmacro ${APPLY} "bmp" "Ondrelle.BMP" "Image BMP"
  !insertmacro ${APPLY} "webp" "Ondrelle.WebP" "Image WebP"
  !insertmacro ${APPLY} "tif" "Ondrelle.TIFF" "Image TIFF"
  !insertmacro ${APPLY} "tiff" "Ondrelle.TIFF" "Image TIFF"
  !insertmacro ${APPLY} "heic" "Ondrelle.HEIC" "Image HEIC"
  !insertmacro ${APPLY} "heif" "Ondrelle.HEIC" "Image HEIC"
  !insertmacro ${APPLY} "avif" "Ondrelle.AVIF" "Image AVIF"
  !insertmacro ${APPLY} "jxl" "Ondrelle.JXL" "Image JPEG XL"
!macroend
