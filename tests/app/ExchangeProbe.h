// Whether a 32-bit bitmap can take a platform bitmap yet. The resize depends on that
// exchange, which is built separately; until it exists the tests of the resize report
// themselves skipped rather than failing on the missing conversion.
#pragma once

#include "Pix32_Bitmap.h"
#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

inline bool ExchangeAvailable() {
  vcl::TBitmap Platform(1, 1);
  pix32::TBitmap32 Bitmap;
  try {
    Bitmap.Assign(&Platform);
  } catch (const vcl::EConvertError&) {
    return false;
  }
  return true;
}

#define SKIP_WITHOUT_EXCHANGE() \
  if (!ExchangeAvailable()) GTEST_SKIP() << "TBitmap32 cannot take a platform bitmap yet"
