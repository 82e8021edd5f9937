// The BMP reader on a stream (TBmpFileReader over a pipe, as for standard input): the
// headers are read from the first bytes handed over and the rest of the pipe, and the rows
// go into memory of the size the headers give. Anything else must be one of the reader's
// errors.
#include <cerrno>
#include <memory>
#include <vector>

#include "FuzzPipe.h"
#include "graphics/BmpCodec.h"
#include "graphics/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > pix32fuzz::MaxInputBytes) return 0;
  static const bool Limited = (vcl::SetBmpPixelLimit(pix32fuzz::FuzzBmpPixelLimit), true);
  (void)Limited;
  pix32fuzz::TFuzzPipe Pipe(Data, Size);
  // The caller's first bytes, as the stream reader leaves them.
  std::vector<uint8_t> Head(Data, Data + std::min<size_t>(Size, 12));
  for (size_t Done = 0; Done < Head.size();) {
    const ssize_t N = ::read(Pipe.ReadEnd(), Head.data() + Done, Head.size() - Done);
    if (N < 0 && errno == EINTR) continue;  // libFuzzer's timer
    PIX32_FUZZ_CHECK(N > 0);
    Done += size_t(N);
  }
  try {
    vcl::TBmpFileReader Reader(Pipe.TakeReadEnd(), Head);
    const vcl::TBmpHeaders& H = Reader.Headers();
    PIX32_FUZZ_CHECK(H.Image.Width > 0 && H.Image.Height > 0);
    PIX32_FUZZ_CHECK(uint64_t(H.Image.Width) * uint64_t(H.Image.Height) <= vcl::BmpPixelLimit());
    PIX32_FUZZ_CHECK(H.Image.Stride >= size_t(H.Image.Width) * size_t(H.Image.BitCount) / 8);
    std::vector<uint8_t> Pixels(H.Image.Stride * size_t(H.Image.Height));
    int Last = -1;
    Reader.ReadRows(
        [&](int Row) {
          PIX32_FUZZ_CHECK(Row >= 0 && Row < H.Image.Height);
          return Pixels.data() + size_t(Row) * H.Image.Stride;
        },
        [&](int Row) {
          PIX32_FUZZ_CHECK(Row >= 0 && Row < H.Image.Height && Row != Last);
          Last = Row;
        });
  } catch (const vcl::EInvalidGraphic&) {
  } catch (const vcl::EReadError&) {
  } catch (const vcl::EOutOfMemory&) {
  }
  return 0;
}
