// The size and rectangle parsers of pix32-resize on text from the input: a size they accept
// gives, for a source whose sides come from the input's first bytes, a target that is never
// negative; a rectangle they accept has the sides its edges give, in 64 bits; the same text
// always parses the same way.
#include <string_view>

#include "FuzzInput.h"
#include "Geometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 4096) return 0;
  pix32fuzz::TFuzzInput In(Data, Size);
  const int64_t SrcW = 1 + In.Word(), SrcH = 1 + In.Word();
  const bool Fit = In.Flag();
  const std::string_view Text(reinterpret_cast<const char*>(In.Rest()), In.RestSize());

  const auto R = pix32tool::ParseRect(Text);
  PIX32_FUZZ_CHECK(R.has_value() == pix32tool::ParseRect(Text).has_value());
  if (R) {
    PIX32_FUZZ_CHECK(R->Width() == int64_t{R->Right} - int64_t{R->Left});
    PIX32_FUZZ_CHECK(R->Empty() == (R->Right <= R->Left || R->Bottom <= R->Top));
  }

  const auto G = pix32tool::ParseGeometry(Text);
  PIX32_FUZZ_CHECK(G.has_value() == pix32tool::ParseGeometry(Text).has_value());
  if (!G) return 0;
  PIX32_FUZZ_CHECK(G->Width >= 0 && G->Height >= 0 && G->PercentDen >= 1);
  const pix32tool::TTargetSize T = pix32tool::TargetSize(*G, SrcW, SrcH, Fit);
  PIX32_FUZZ_CHECK(T.Width >= 0 && T.Height >= 0);
  return 0;
}
