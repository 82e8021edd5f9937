// DecodeJpeg on the raw bytes, strictly and with damage allowed (DecoderChecks.h).
#include "DecoderChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  pix32fuzz::CheckDecoder(pix32tool::DecodeJpeg, Data, Size);
  return 0;
}
