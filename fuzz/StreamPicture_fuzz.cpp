// ReadStreamPicture on the input sent through a pipe, with a ceiling of 256 KiB: what it
// reads is the start of the input, never more than the ceiling, and its format is the one
// of the input's first bytes; anything else must be the codecs' error.
#include <algorithm>
#include <cstring>

#include "FuzzPipe.h"
#include "ImageCodec.h"
#include "InputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > pix32fuzz::MaxInputBytes) return 0;
  constexpr uint64_t Ceiling = uint64_t{256} << 10;
  pix32fuzz::TFuzzPipe Pipe(Data, Size);
  pix32tool::TStreamPicture Got;
  try {
    Got = pix32tool::ReadStreamPicture(Pipe.ReadEnd(), Ceiling);
  } catch (const pix32tool::EImageError&) {
    return 0;
  }
  PIX32_FUZZ_CHECK(Got.Bytes.size() <= std::min<uint64_t>(Size, Ceiling));
  PIX32_FUZZ_CHECK(Got.Bytes.empty() || std::memcmp(Got.Bytes.data(), Data, Got.Bytes.size()) == 0);
  PIX32_FUZZ_CHECK(Got.Format == pix32tool::FormatFromContent(Data, std::min<size_t>(Size, 12)));
  if (Got.Format == pix32tool::ifBmp) PIX32_FUZZ_CHECK(Got.Bytes.size() == std::min<size_t>(Size, 12));
  return 0;
}
