// The stretched transfer with the nearest and linear resamplers, and the block transfer,
// against the plain model of TransferModel.h, on seeded random cases: whichever route the library takes (row-wise,
// SIMD, the per-pixel path), every destination byte and the change notification must match.
//
// PIX32_MODEL_CASES=N runs N random cases per processor and route instead of the default; a failure
// prints its case number, and PIX32_MODEL_CASE=K reruns only case K.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Pix32_Bitmap.h"
#include "Pix32_Blend.h"
#include "Pix32_LowLevel.h"
#include "Pix32_Resamplers.h"
#include "Pix32_ResamplersPrims.h"
#include "Pix32_Transfer.h"
#include "Pix32_TransferPixels.h"
#include "support/PretendProcessor.h"
#include "TransferModel.h"

namespace pix32 {
namespace {

using model::TImage;

// ---------------------------------------------------------------------------------------
// The model itself on the worked figures it must reproduce

TEST(TransferModel, ReproducesTheWorkedFigures) {
  // 512 -> 256, destination pixel 0.
  const model::TMappingTable Half = model::ComputeMappingTable(0, 256, 0, 256, 0, 512);
  // Scale 2 puts the middle of pixel 0 at 0.5 * 2 - 0.5 = 0.5, so the kernel reaches positions -1
  // to 2. Position -1 is limited to 0 and stays an entry of its own instead of being merged, hence
  // two entries for pixel 0. The weights sum to 256.
  EXPECT_EQ(Half[0], (model::TCluster{{0, 32}, {0, 96}, {1, 96}, {2, 32}}));
  // Scale 1: raw 32, 256, 32 corrected on the middle entry, positions limited at the border.
  const model::TMappingTable Same = model::ComputeMappingTable(0, 100, 0, 100, 0, 100);
  // The raw weights sum to 320. The excess of 64 comes off the middle entry, 256 - 64 = 192, so
  // the sum is 256 again.
  EXPECT_EQ(Same[50], (model::TCluster{{49, 32}, {50, 192}, {51, 32}}));
  EXPECT_EQ(Same[0], (model::TCluster{{0, 32}, {0, 192}, {1, 32}}));
  // A reduction by 600 leaves every weight at 0: the single entry Floor(Middle) with 256.
  const model::TMappingTable Far = model::ComputeMappingTable(0, 2, 0, 2, 0, 1200);
  // The middle of pixel 0 is 0.5 * 600 - 0.5 = 299.5, that of pixel 1 is 1.5 * 600 - 0.5 = 899.5.
  // Both are rounded down.
  EXPECT_EQ(Far[0], (model::TCluster{{299, 256}}));
  EXPECT_EQ(Far[1], (model::TCluster{{899, 256}}));

  // 2 -> 4 up-stretch columns after the right-edge walk.
  EXPECT_EQ(model::LinearUpAxis(0, 4, 0, 4, 0, 2, 2, true),
            (std::vector<model::TPoint2>{{0, 256}, {0, 192}, {0, 64}, {0, 0}}));
  // Halfway between transparent red and opaque blue.
  EXPECT_EQ(model::Interpolate2x2(model::ipTruncating, 128, 256, 0x00FF0000u, 0xFF0000FFu, 0, 0), 0x7F7F007Fu);

  // Nearest: the single-precision scale 14 / 20 sends column 10 to 6; a one-pixel-wide
  // destination takes the middle column.
  EXPECT_EQ(model::NearestIndex(10, 20, 0, 14, true), 6);
  // Of the ten columns 0 to 9 the lower of the two middle ones is taken.
  EXPECT_EQ(model::NearestIndex(0, 1, 0, 10, true), 4);

  // The SrcRect cut-back: 100 x 100 source, (-10, 0, 90, 100) onto (0, 0, 200, 200).
  TImage Src(100, 100, 0xFF102030u), Dst(200, 200);
  // The scale is 200 / 100 = 2, so the 10 source columns left of the image cost 2 * 10 = 20
  // destination columns.
  const auto Area = model::TransferStretched(Dst, {0, 0, 200, 200}, {0, 0, 200, 200}, Src, {-10, 0, 90, 100},
                                             model::mrNearest, dmOpaque, {}, false, model::ipTruncating);
  ASSERT_TRUE(Area.has_value());
  EXPECT_EQ(*Area, (TRect{20, 0, 200, 200}));
  // Column 19 belongs to the part cut off and keeps the value it had before the call, while column
  // 20 is the first one written.
  EXPECT_EQ(Dst.At(19, 5), 0u);
  EXPECT_EQ(Dst.At(20, 5), 0xFF102030u);
}

// ---------------------------------------------------------------------------------------
// Random cases

enum TAlphaPattern : uint8_t { apBinary, apOnePartial, apAllZero, apOpaque, apAny, apPalette, apCount };
// Indexed by TAlphaPattern, so the order must follow the enumeration. apCount is both the size
// here and the upper limit of the draw in Make.
const char* const AlphaPatternNames[apCount] = {"0/255", "0/255 + one partial", "all 0", "all 255",
                                                "any",   "palette of 3"};
// Indexed by the numeric value of TCase::Op, which Make draws from 0 to 3. The order has to be
// that of TDrawMode.
const char* const DrawModeNames[] = {"dmOpaque", "dmBlend", "dmCustom", "dmTransparent"};

// The complete input of one comparison. RunCase takes it as const and copies the pixels out for
// both sides, so library and model start from the same state and Describe can still report the
// input afterwards.
struct TCase {
  int Number = 0;
  TImage Src, Dst;
  TRect SrcRect, DstRect, Clip;
  bool ThroughDraw = true;  // Dst.Draw with Clip as Dst.ClipRect, else TransferStretched with Clip
  bool Measuring = false;
  model::TModelResampler Resampler = model::mrNearest;
  TDrawMode Op = dmOpaque;
  bool HasCallback = false;
  TCombineMode CombineMode = cmBlend;
  uint32_t MasterAlpha = 255;
  TColor32 OuterColor = 0;
  TAlphaPattern Alpha = apBinary;
  TAlphaConvention Convention = acStraight;
  int64_t ThrowAt = -1;  // the callback raises at this call (counted from 0)
  bool Block = false;    // an unscaled transfer to (DstX, DstY) in place of the stretched one
  int32_t DstX = 0, DstY = 0;

  // Gives the line that heads a failure report. It has to show whatever influences the result
  // apart from the pixels themselves, which the case number brings back.
  std::string Describe() const {
    auto R = [](const TRect& X) {
      std::ostringstream S;
      S << "(" << X.Left << ", " << X.Top << ", " << X.Right << ", " << X.Bottom << ")";
      return S.str();
    };
    std::ostringstream S;
    S << "case " << Number << ": ";
    if (Block)
      S << "block to (" << DstX << ", " << DstY << ")";
    else
      S << (Resampler == model::mrLinear ? "linear" : "nearest");
    S << ", src " << Src.W << " x " << Src.H << " rect " << R(SrcRect) << ", dst " << Dst.W << " x " << Dst.H
      << " rect " << R(DstRect) << (ThroughDraw ? ", ClipRect " : ", DstClip ") << R(Clip) << ", " << DrawModeNames[Op]
      << (Op == dmCustom && !HasCallback ? " without callback" : "") << ", "
      << (CombineMode == cmBlend ? "cmBlend" : "cmMerge") << ", master " << MasterAlpha << ", outer 0x" << std::hex
      << OuterColor << std::dec << ", alpha " << AlphaPatternNames[Alpha]
      << (Convention == acPremultiplied ? " premultiplied" : " straight") << (Measuring ? ", measuring" : "")
      << (ThrowAt >= 0 ? ", callback raises at call " : "");
    // The number is written separately because the conditional expression above yields a string in
    // both branches.
    if (ThrowAt >= 0) S << ThrowAt;
    S << "  (rerun: PIX32_MODEL_CASE=" << Number << ")";
    return S.str();
  }
};

// Draws a whole case from one seed. The order of the draws is part of the result: adding, removing
// or moving one shifts what follows it, and a case number then stands for a different case. The
// standard does not fix how uniform_int_distribution maps the generator's output, so rerun a
// number with the same standard library.
class TCaseMaker {
 public:
  explicit TCaseMaker(uint32_t Seed) : FRng(Seed) {}

  // Both limits are included, and Lo must not exceed Hi. Callers keep to that by the way they
  // derive the second limit from the first.
  int Int(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(FRng); }
  bool Chance(int Percent) { return Int(0, 99) < Percent; }

  // Three draws in ten come from the ends and the middle of the range, which a uniform draw would
  // hit rarely: 0 and 255 together have a chance of 2 in 256 there.
  uint8_t Byte() {
    static const uint8_t Edges[] = {0, 1, 127, 128, 254, 255};
    return Chance(30) ? Edges[Int(0, 5)] : uint8_t(Int(0, 255));
  }
  // Alpha goes into the top byte and is given by the caller, since the alpha pattern decides it.
  // The three colour bytes are random.
  TColor32 Colour(uint8_t A) { return TColor32(A) << 24 | TColor32(Byte()) << 16 | TColor32(Byte()) << 8 | Byte(); }

  void FillSource(TImage& Img, TAlphaPattern Pattern) {
    TColor32 Palette[3];
    // Half of the palette entries are opaque, a quarter transparent, and a quarter take any alpha.
    // The palette is drawn for all patterns, used or not.
    for (TColor32& C : Palette) C = Colour(Chance(50) ? 255 : (Chance(50) ? 0 : Byte()));
    for (TColor32& C : Img.P) {
      switch (Pattern) {
        case apBinary:
        case apOnePartial: C = Colour(Chance(70) ? 255 : 0); break;
        case apAllZero: C = Colour(0); break;
        case apOpaque: C = Colour(255); break;
        case apAny: C = Colour(Byte()); break;
        // This is apPalette. With three colours for the whole image, an OuterColor picked from the
        // source matches many pixels instead of about one.
        default: C = Palette[Int(0, 2)]; break;
      }
    }
    // A single pixel at a random place gets an alpha from 1 to 254. Code that treats the source as
    // purely 0/255 without having looked at all of it produces a wrong byte here.
    if (Pattern == apOnePartial) Img.P[size_t(Int(0, int(Img.P.size()) - 1))] = Colour(uint8_t(Int(1, 254)));
  }

  // A rectangle over an extent of Size: often the whole extent, otherwise random and
  // reaching up to Slack outside it, rarely empty.
  void Span(int Size, int Slack, int32_t& Lo, int32_t& Hi) {
    if (Chance(45)) {
      Lo = 0, Hi = Size;
    } else if (Chance(3)) {
      // Hi is at most Lo, so the span is empty or inverted by up to 2. This is reached in 3% of
      // the remaining 55%, under 2 cases in 100.
      Lo = Int(-Slack, Size + Slack), Hi = Lo - Int(0, 2);
    } else {
      // Lo stays below Size, so Lo + 1 is a valid lower limit and the span has at least one pixel.
      // It may still lie wholly outside the extent, for example -6 to -4.
      Lo = Int(-Slack, Size - 1);
      Hi = Int(Lo + 1, Size + Slack);
    }
  }

  // Builds the case in dependent steps: the source size, then its pixels, then the destination,
  // then the rectangles, which need both sizes. OuterColor is picked from finished source pixels.
  TCase Make(int Number, bool Large) {
    TCase C;
    C.Number = Number;
    C.Resampler = Chance(Large ? 80 : 55) ? model::mrLinear : model::mrNearest;
    int SW = Int(1, 70), SH = Int(1, 70);
    if (Large) {
      // Reductions by 512 and more on at least one axis.
      if (Chance(50))
        SW = Int(1024, 1500), SH = Int(1, 40);
      else
        SW = Int(1, 40), SH = Int(1024, 1500);
    }
    C.Src = TImage(SW, SH);
    C.Alpha = TAlphaPattern(Int(0, apCount - 1));
    FillSource(C.Src, C.Alpha);
    // Cases 1, 4, 7 and so on are premultiplied.
    C.Convention = Number % 3 == 1 ? acPremultiplied : acStraight;  // keeps the random sequence
    C.Dst = TImage(Int(1, 70), Int(1, 70));
    for (TColor32& P : C.Dst.P) P = Colour(Byte());

    Span(SW, 6, C.SrcRect.Left, C.SrcRect.Right);
    Span(SH, 6, C.SrcRect.Top, C.SrcRect.Bottom);
    // Draws one axis of DstRect. The later conditions override the earlier ones, so a far-reaching
    // span replaces an empty length drawn just before it.
    auto DstSpan = [&](int Size, int SrcSize, int32_t& Lo, int32_t& Hi) {
      Lo = Chance(60) ? 0 : Int(-12, Size);
      // Taking the source length gives scale 1 on this axis. It can be 0 or negative when Span
      // drew an empty source span.
      int Len = Chance(15) ? SrcSize : Int(1, 80);
      // The product of two draws from 0 and 1 is 1 in a quarter of the cases, so the length is 1
      // or, less often, 2. With 1024 source pixels, 2 destination pixels still mean a reduction by
      // 1024 / 2 = 512.
      if (Large) Len = Chance(60) ? 1 + Int(0, 1) * Int(0, 1) : Chance(50) ? Int(1, 4) : Int(5, 70);
      if (Chance(2)) Len = -Int(0, 3);
      if (!Large && Chance(8)) {  // far-reaching rectangles: positions with many bits
        Lo = -Int(0, 3000);
        // The length is at least Size - Lo, so the span covers the whole axis: with Size 50 and Lo
        // -1000 it is 1050 to 4050 long and ends between 50 and 3050.
        Len = Int(Size - Lo, Size - Lo + 3000);
      }
      Hi = Lo + Len;
    };
    DstSpan(C.Dst.W, C.SrcRect.Right - C.SrcRect.Left, C.DstRect.Left, C.DstRect.Right);
    DstSpan(C.Dst.H, C.SrcRect.Bottom - C.SrcRect.Top, C.DstRect.Top, C.DstRect.Bottom);

    C.ThroughDraw = Chance(60);
    if (Chance(50)) {
      C.Clip = {0, 0, C.Dst.W, C.Dst.H};
      // A direct call receives the clip as it stands, so here it may reach 5 pixels beyond the
      // bitmap on all sides.
      if (!C.ThroughDraw && Chance(30)) C.Clip = {-5, -5, C.Dst.W + 5, C.Dst.H + 5};
    } else {
      C.Clip.Left = Int(-5, C.Dst.W);
      // Starting at Left allows a clip of zero width. The height below is drawn the same way.
      C.Clip.Right = Int(C.Clip.Left, C.Dst.W + 5);
      C.Clip.Top = Int(-5, C.Dst.H);
      C.Clip.Bottom = Int(C.Clip.Top, C.Dst.H + 5);
    }
    C.Measuring = Chance(3);

    C.Op = TDrawMode(Int(0, 3));
    // The chance is drawn just for dmCustom. About 15 in 100 of those cases go without a callback,
    // which must behave as dmOpaque.
    C.HasCallback = C.Op == dmCustom && Chance(85);
    C.CombineMode = Chance(50) ? cmBlend : cmMerge;
    static const uint32_t Masters[] = {0, 1, 128, 254, 255, 255, 255};
    C.MasterAlpha = Chance(50) ? Masters[Int(0, 6)] : uint32_t(Int(0, 255));
    // A blend with MasterAlpha 0 draws nothing, so left alone these cases would compare little.
    // Some are kept for the empty result.
    if (C.Op == dmBlend && C.MasterAlpha == 0 && Chance(70)) C.MasterAlpha = 255;  // keep most blends drawing
    // A colour taken from the source makes sure that dmTransparent finds at least one matching
    // pixel in the image.
    C.OuterColor = Chance(40) ? 0u : C.Src.P[size_t(Int(0, int(C.Src.P.size()) - 1))];
    // A case may make fewer calls than ThrowAt. Then neither side raises, and the two are compared
    // as usual.
    if (C.HasCallback && Chance(30)) C.ThrowAt = Int(0, 400);
    // Decided last, so the resampler and DstRect have been drawn already and simply go unused in a
    // block case.
    if (!Large && Chance(12)) {
      C.Block = true;
      // Down to -20 and up to 5 past the edge, so the block can be cut on either side or miss the
      // bitmap altogether.
      C.DstX = Int(-20, C.Dst.W + 5);
      C.DstY = Int(-20, C.Dst.H + 5);
    }
    return C;
  }

 private:
  std::mt19937 FRng;
};

// A type of its own lets RunCase tell the planned failure from any other exception. Its handler
// must stand before the one for std::exception, from which it derives.
struct ECallbackFailure : std::runtime_error {
  ECallbackFailure() : std::runtime_error("callback failure") {}
};

// A combine callback whose result depends on the order of the calls, so that the library
// must call it pixel by pixel, left to right and row by row, like the model. It raises at
// call ThrowAt.
TPixelCombineEvent OrderedCallback(std::shared_ptr<uint32_t> Calls, int64_t ThrowAt) {
  // The counter is shared, so copies of the callback go on counting together and RunCase can read
  // the total afterwards.
  return [Calls, ThrowAt](TColor32 F, TColor32& B, uint32_t M) {
    // The comparison is done in 64 bits, so -1 matches no count. Raising comes before the write
    // and the increment: B stays untouched, and the counter ends at exactly ThrowAt.
    if (*Calls == ThrowAt) throw ECallbackFailure();
    // The old B enters rotated by 5 bits, and the call number is mixed in, so a pixel visited out
    // of turn or combined twice gets a different value. The arithmetic wraps at 32 bits.
    B = (F ^ ((B << 5) | (B >> 27))) + M * 0x01000193u + (*Calls)++ * 0x9E3779B1u;
  };
}

struct TNotice {
  TRect Area;
  uint32_t Info;
};

// Runs the case through the library and through the model and reports all differences together.
// Kind and FullEdges must describe what the library is currently bound and set to, otherwise the
// model computes something else.
testing::AssertionResult RunCase(const TCase& C, model::TInterpolation Kind, bool FullEdges = true) {
  // The library.
  std::vector<TNotice> Notices;
  TCustomBitmap32 Src, Dst;
  Src.SetSize(C.Src.W, C.Src.H);
  std::memcpy(Src.Bits(), C.Src.P.data(), C.Src.P.size() * sizeof(TColor32));
  Dst.SetSize(C.Dst.W, C.Dst.H);
  std::memcpy(Dst.Bits(), C.Dst.P.data(), C.Dst.P.size() * sizeof(TColor32));
  if (C.Resampler == model::mrLinear) Src.SetResampler(new TLinearResampler());
  Src.SetDrawMode(C.Op);
  Src.SetCombineMode(C.CombineMode);
  Src.SetMasterAlpha(C.MasterAlpha);
  Src.SetOuterColor(C.OuterColor);
  Src.SetAlphaConvention(C.Convention);
  auto LibraryCalls = std::make_shared<uint32_t>(0);
  if (C.HasCallback) Src.SetOnPixelCombine(OrderedCallback(LibraryCalls, C.ThrowAt));
  if (C.ThroughDraw) Dst.SetClipRect(C.Clip);
  // Read back from the bitmap, so the model gets the clip that Dst really holds after SetClipRect.
  const TRect DstClip = C.ThroughDraw ? Dst.ClipRect() : C.Clip;

  // Attached after the sizes, pixels and settings are in place, so the notices recorded come from
  // the transfer alone.
  const TAreaChangedEvent Record = [&](vcl::TObject*, const TRect& Area, uint32_t Info) {
    Notices.push_back({Area, Info});
  };
  if (C.Measuring)
    Dst.BeginMeasuring(Record);
  else
    Dst.SetOnAreaChanged(Record);
  bool LibraryRaised = false, ExtendedExact = true;
  try {
    if (C.Block && C.ThroughDraw)
      Dst.Draw(C.DstX, C.DstY, C.SrcRect, &Src);
    else if (C.Block)
      TransferBlock(&Dst, C.DstX, C.DstY, DstClip, &Src, C.SrcRect, C.Op, Src.OnPixelCombine());
    else if (C.ThroughDraw)
      Dst.Draw(C.DstRect, C.SrcRect, &Src);
    else
      TransferStretched(&Dst, C.DstRect, DstClip, &Src, C.SrcRect, Src.Resampler(), C.Op, Src.OnPixelCombine());
  } catch (const ECallbackFailure&) {
    // The MMX state must be released on the way out: extended arithmetic still exact.
    volatile long double X = 3, Y = 7;
    // On processors where MMX shares its registers with the x87 unit, a state left behind spoils
    // extended arithmetic. The operands are volatile so that the product is computed here at run
    // time and not folded by the compiler.
    ExtendedExact = X * Y == 21.0L;
    // Released after the check, so that a failed case does not disturb the arithmetic of the
    // following ones.
    ReleaseMmxState();
    LibraryRaised = true;
  } catch (const std::exception& E) {
    return testing::AssertionFailure() << C.Describe() << "\nthe library raised: " << E.what();
  }
  // Also reached after the callback's exception, which was caught above.
  if (C.Measuring) Dst.EndMeasuring();
  Dst.SetOnAreaChanged(nullptr);

  // The model.
  TImage Expected = C.Dst;
  model::TSourceSettings S;
  S.CombineMode = C.CombineMode;
  S.MasterAlpha = C.MasterAlpha;
  S.OuterColor = C.OuterColor;
  S.AlphaConvention = C.Convention;
  // A second counter from 0, so the model's callback sees the same call numbers as the library's.
  auto ModelCalls = std::make_shared<uint32_t>(0);
  if (C.HasCallback) S.OnPixelCombine = OrderedCallback(ModelCalls, C.ThrowAt);
  bool ModelRaised = false;
  TRect Area;
  bool Notified = false;
  try {
    const std::optional<TRect> R =
        C.Block ? model::TransferBlock(Expected, C.DstX, C.DstY, DstClip, C.Src, C.SrcRect, C.Op, S, C.Measuring)
                : model::TransferStretched(Expected, C.DstRect, DstClip, C.Src, C.SrcRect, C.Resampler, C.Op, S,
                                           C.Measuring, Kind, FullEdges);
    // An empty result means that no notification is expected, otherwise it holds the area to be
    // reported.
    Notified = R.has_value();
    if (Notified) Area = *R;
  } catch (const ECallbackFailure&) {
    // Notified stays false, so the library must not have sent a notice either. The pixels written
    // before the exception are still compared below.
    ModelRaised = true;
  } catch (const std::exception& E) {
    return testing::AssertionFailure() << C.Describe() << "\nthe model raised: " << E.what();
  }

  std::ostringstream Diff;
  int Mismatches = 0;
  for (int32_t Y = 0; Y < C.Dst.H; ++Y)
    for (int32_t X = 0; X < C.Dst.W; ++X) {
      const TColor32 Got = Dst.Pixel(X, Y), Want = Expected.At(X, Y);
      // The increment stands in the condition, so all mismatches are counted but just the first
      // eight are printed.
      if (Got != Want && ++Mismatches <= 8)
        Diff << "\n  (" << X << ", " << Y << "): library 0x" << std::hex << Got << ", model 0x" << Want << std::dec;
    }
  if (std::memcmp(Src.Bits(), C.Src.P.data(), C.Src.P.size() * sizeof(TColor32)) != 0)
    Diff << "\n  the source pixels changed";
  if (LibraryRaised != ModelRaised)
    Diff << "\n  the callback's exception: library " << (LibraryRaised ? "raised" : "did not raise") << ", model "
         << (ModelRaised ? "raised" : "did not raise");
  if (!ExtendedExact) Diff << "\n  extended arithmetic inexact after the exception: MMX state not released";
  // Equal pixels do not prove equal calls, since a result could be computed and then dropped. The
  // counters show it.
  if (*LibraryCalls != *ModelCalls)
    Diff << "\n  callback calls: library " << *LibraryCalls << ", model " << *ModelCalls;
  // Exactly one notice with the model's area, or none at all. Several partial notices count as a
  // failure even if together they cover the area.
  const bool NoticeOk =
      Notified ? (Notices.size() == 1 && Notices[0].Area == Area && Notices[0].Info == 0x80000000u) : Notices.empty();
  if (!NoticeOk) {
    Diff << "\n  notification: model ";
    if (Notified)
      Diff << "(" << Area.Left << ", " << Area.Top << ", " << Area.Right << ", " << Area.Bottom << ")";
    else
      Diff << "none";
    Diff << ", library " << Notices.size() << " notice(s)";
    for (const TNotice& N : Notices)
      Diff << " (" << N.Area.Left << ", " << N.Area.Top << ", " << N.Area.Right << ", " << N.Area.Bottom << ") info 0x"
           << std::hex << N.Info << std::dec;
  }
  if (Mismatches == 0 && Diff.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << C.Describe() << "\n  " << Mismatches << " pixel(s) differ" << Diff.str();
}

// An unset or empty variable gives the default. Text that does not start with a number gives 0, as
// atoi does.
int EnvInt(const char* Name, int Default) {
  const char* V = std::getenv(Name);
  return V && *V ? std::atoi(V) : Default;
}

// The processors the cross-check runs under (the real one, and pretended ones that bind the
// MMX and the portable primitives), each with the routes the library can take on it.
struct TProcessorCase {
  const char* Name;
  // Features counts just when this is set. Otherwise the primitives stay as bound for the real
  // processor.
  bool Pretend;
  TCPUFeatures Features;
  TResampleRoute Route;
};
// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of the
// type.
void PrintTo(const TProcessorCase& P, std::ostream* OS) { *OS << P.Name; }
const TProcessorCase Processors[] = {
    {"this processor, plain", false, {}, rrPlain},
    {"this processor, scalar", false, {}, rrScalar},
    {"this processor, SSE2", false, {}, rrSSE2},
    {"this processor, AVX2", false, {}, rrAVX2},
    {"this processor, NEON", false, {}, rrNEON},
    {"this processor, AVX-512", false, {}, rrAVX512},
    {"MMX with SSE, best", true, {ciMMX, ciEMMX, ciSSE}, rrBest},
    {"MMX with SSE, plain", true, {ciMMX, ciEMMX, ciSSE}, rrPlain},
    {"portable, best", true, {}, rrBest},
    {"portable, plain", true, {}, rrPlain},
};

class TransferModelCrossCheck : public testing::TestWithParam<TProcessorCase> {
 protected:
  void Run(int FirstSeed, int Count, bool Large) {
    const TProcessorCase& P = GetParam();
    if (P.Pretend && !test::ProcessorCanRun(P.Features)) GTEST_SKIP() << P.Name << ": not runnable here";
    // rrBest is exempt because it leaves the choice to the library instead of demanding one
    // particular route.
    if (P.Route != rrBest && !ResampleRouteRunnable(P.Route))
      GTEST_SKIP() << P.Name << ": route not in this build or processor";
    const TResampleRouteScope RouteScope(P.Route);
    ASSERT_NE(ResamplerBindings(), nullptr);
    // Looking up with an empty feature set finds the portable routine, which serves below to
    // recognise what is bound.
    const TProc PortableInterpolate = test::FindFor(*ResamplerBindings(), FID_INTERPOLATE2X2, TCPUFeatures{});
    // Declared outside the condition so that the pretended bindings last through the loop. All
    // three registries are switched, so that blending, low-level and resampling routines fit the
    // same processor.
    std::optional<test::TPretendProcessor> PretendBlend, PretendLowLevel, PretendResamplers;
    if (P.Pretend) {
      PretendBlend.emplace(BlendRegistry(), P.Features);
      PretendLowLevel.emplace(*LowLevelRegistry(), P.Features);
      PretendResamplers.emplace(*ResamplerBindings(), P.Features);
    }
    // Must come after the pretended processors are in place, since they can change what
    // Interpolate2x2 points to. The portable routine rounds differently from the others, and the
    // model has to follow.
    const model::TInterpolation Kind =
        reinterpret_cast<TProc>(Interpolate2x2) == PortableInterpolate ? model::ipLerp : model::ipTruncating;
    const int Only = EnvInt("PIX32_MODEL_CASE", -1);
    int Failures = 0;
    // Stops after five failures, as one fault tends to break many cases.
    for (int N = FirstSeed; N < FirstSeed + Count && Failures < 5; ++N) {
      if (Only >= 0 && N != Only) continue;
      // Seeded from the number alone, so a single case can be rerun without the ones before it.
      // The product wraps at 32 bits.
      const TCase C = TCaseMaker(uint32_t(N) * 2654435761u + 17).Make(N, Large);
      const testing::AssertionResult R = RunCase(C, Kind);
      if (!R) ++Failures;
      EXPECT_TRUE(R);
    }
  }
};

TEST_P(TransferModelCrossCheck, RandomSizesRectanglesAndModes) { Run(0, EnvInt("PIX32_MODEL_CASES", 1000), false); }

// The large sources are slow, so a twentieth is run, 50 cases by default. Numbering from 1000000
// keeps them apart from the ordinary cases.
TEST_P(TransferModelCrossCheck, ReductionsBy512AndMore) { Run(1000000, EnvInt("PIX32_MODEL_CASES", 1000) / 20, true); }

// The centre-to-centre mapping the library keeps beside its edge-to-edge one, on the real
// processor's fastest route and line by line.
TEST(TransferModelCrossCheckCentres, RandomCasesWithoutFullEdges) {
  ASSERT_NE(ResamplerBindings(), nullptr);
  const bool Truncating = reinterpret_cast<TProc>(Interpolate2x2) !=
                          test::FindFor(*ResamplerBindings(), FID_INTERPOLATE2X2, TCPUFeatures{});
  // Saves the global flag when constructed and restores it on any way out of the test. It must
  // therefore be created before the flag is changed below.
  struct TFlag {
    bool Saved = MapFullEdges;
    ~TFlag() { MapFullEdges = Saved; }
  } Flag;
  MapFullEdges = false;
  const int Count = EnvInt("PIX32_MODEL_CASES", 1000) / 2;
  for (TResampleRoute Route : {rrBest, rrPlain}) {
    SCOPED_TRACE(Route == rrBest ? "best route" : "plain route");
    const TResampleRouteScope RouteScope(Route);
    int Failures = 0;
    for (int N = 2000000; N < 2000000 + Count && Failures < 5; ++N) {
      const TCase C = TCaseMaker(uint32_t(N) * 2654435761u + 17).Make(N, false);
      // The last argument has to agree with MapFullEdges as set above.
      const testing::AssertionResult R = RunCase(C, Truncating ? model::ipTruncating : model::ipLerp, false);
      if (!R) ++Failures;
      EXPECT_TRUE(R);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Processors, TransferModelCrossCheck, testing::ValuesIn(Processors),
                         [](const testing::TestParamInfo<TProcessorCase>& I) {
                           // GoogleTest wants unique names without spaces or punctuation, so "MMX
                           // with SSE, best" becomes MMXwithSSEbest. Names in Processors must
                           // still differ after this.
                           std::string N;
                           for (const char* P = I.param.Name; *P; ++P)
                             if (std::isalnum(static_cast<unsigned char>(*P))) N += *P;
                           return N;
                         });

}  // namespace
}  // namespace pix32
