// Pixels read under a file's ICC profile converted to sRGB with LittleCMS, perceptual
// intent, so that a picture shows the colours its profile says after the profile is gone.
//
// RGB and grey profiles act on straight B, G, R, A rows (a grey picture is read as
// R = G = B; a grey profile's curve is applied to each channel), before the rows are
// premultiplied: converting premultiplied colour would lose what low alpha left of it.
// Alpha is never changed. CMYK rows are 4 bytes a pixel, C, M, Y, K as libjpeg gives them,
// and become opaque B, G, R, A in place; with no CMYK profile to hand they go through the
// naive rule c := (255 - C) * (255 - K) / 255, which is no colour management at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pix32tool {

class TSrgbConverter {
 public:
  // For rows read with the RGB or grey profile Icc. Throws EImageError for a profile that
  // LittleCMS cannot read or that describes another colour space.
  static TSrgbConverter FromProfile(const uint8_t* Icc, size_t Size);
  // For CMYK rows with the CMYK profile Icc, or the naive rule when Size is 0. Inverted when
  // 0 means full ink, as in the files that carry an Adobe marker.
  static TSrgbConverter FromCmyk(const uint8_t* Icc, size_t Size, bool Inverted);

  TSrgbConverter(TSrgbConverter&&) noexcept;
  TSrgbConverter& operator=(TSrgbConverter&&) noexcept;
  ~TSrgbConverter();

  // Converts Count pixels of Row in place; one thread at a time per converter.
  void ConvertRow(uint32_t* Row, size_t Count);
  // True for an RGB profile that is sRGB within half a level: the rows are left as they are.
  bool Identity() const;
  // True for CMYK rows that go through the naive rule.
  bool Naive() const;

 private:
  struct TState;
  explicit TSrgbConverter(std::unique_ptr<TState> State);
  std::unique_ptr<TState> FState;
};

// Applies D.Icc to Rows (Count straight rows of D.Width pixels, Stride apart) when it is
// not sRGB already; a profile that cannot be read leaves the rows as they are and says why
// in D.ProfileIgnored.
struct TDecoded;
void ApplyProfileToRows(TDecoded& D, uint32_t* Rows, int Count, ptrdiff_t Stride);

}  // namespace pix32tool
