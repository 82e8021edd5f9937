// The shrink-on-load scale: the smallest fast decode that still covers the target, with the
// scaled sides checked against libjpeg's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <vector>

#include "ImageCodec.h"
#include "JpegScale.h"

namespace {

using namespace pix32tool;

TEST(JpegScale, TheSmallestDecodeThatCoversTheTarget) {
  struct TCase {
    int64_t SrcW, SrcH, DstW, DstH;
    int Eighths;
  };
  const TCase Cases[] = {
      {6000, 4000, 1024, 683, 2},                             // 750 x 500 falls short: 1/4 gives 1500 x 1000
      {6000, 4000, 750, 500, 1},                              // exactly 1/8
      {6000, 4000, 751, 500, 2},                              // one pixel wider than 1/8
      {1920, 1200, 480, 300, 2},  {1920, 1200, 960, 600, 4},  // exactly half
      {1920, 1200, 961, 600, 8},                              // more than half on one axis: a full decode
      {1920, 1200, 200, 1200, 8},                             // a squeeze that keeps the height
      {4000, 6000, 683, 1024, 2},                             // the first case turned: 500 x 750 falls short
      {17, 9, 3, 2, 1},                                       // rounded up: 1/8 of 17 x 9 is 3 x 2
      {17, 9, 3, 3, 2},           {1, 1, 1, 1, 1},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(JpegShrinkEighths(C.SrcW, C.SrcH, C.DstW, C.DstH), C.Eighths)
        << C.SrcW << "x" << C.SrcH << " to " << C.DstW << "x" << C.DstH;
}

TEST(JpegScale, ScaledSidesAreTheLibrarysOwn) {
  struct TSink : TByteSink {
    std::vector<uint8_t> Bytes;
    void Write(const void* Data, size_t Size) override {
      Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
    }
  };
  for (const auto& [W, H] : {std::pair{17, 9}, {1, 1}, {33, 100}, {64, 7}}) {
    std::vector<uint32_t> Pixels(size_t(W) * H, 0xFF808080u);
    TSink Sink;
    EncodeJpeg({Pixels.data(), W, H, W}, 90, Sink);
    for (const int Eighths : {1, 2, 4, 8}) {
      jpeg_decompress_struct Info{};
      jpeg_error_mgr Errors;
      Info.err = jpeg_std_error(&Errors);
      jpeg_create_decompress(&Info);
      jpeg_mem_src(&Info, Sink.Bytes.data(), static_cast<unsigned long>(Sink.Bytes.size()));
      ASSERT_EQ(jpeg_read_header(&Info, TRUE), JPEG_HEADER_OK);
      Info.scale_num = unsigned(Eighths);
      Info.scale_denom = 8;
      jpeg_calc_output_dimensions(&Info);
      EXPECT_EQ(int64_t(Info.output_width), JpegScaledSide(W, Eighths)) << W << " at " << Eighths << "/8";
      EXPECT_EQ(int64_t(Info.output_height), JpegScaledSide(H, Eighths)) << H << " at " << Eighths << "/8";
      jpeg_destroy_decompress(&Info);
    }
  }
}

}  // namespace
