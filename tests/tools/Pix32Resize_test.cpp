// The command-line resize, run as a separate program on files made here.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "Pix32_Kernels.h"
#include "Pix32_ResamplersPrims.h"
#include "ResizeWrapper.h"
#include "ImageCodec.h"
#include "ImageFormat.h"
#include "graphics/BmpCodec.h"
#include "graphics/Graphics.h"
#include "MetadataFixtures.h"
#include "support/BmpWriter.h"
#include "support/Environment.h"

namespace {

namespace fs = std::filesystem;
using TPixels = std::vector<uint32_t>;

// The outcome of one run of the tool. Status keeps -1 unless the run ended with an exit code, so
// an abnormal end cannot pass for one of the codes 0, 1 or 2 that the tests expect.
struct TRun {
  int Status = -1;
  std::string Out, Err;
};

// Copies the stream's whole buffer, so reading goes on until end of file; on a FIFO that is when
// the last writer closes it. A file that cannot be opened gives an empty string rather than an
// exception, and the mismatch then shows in the caller's comparison.
std::string ReadFile(const fs::path& Path) {
  std::ifstream F(Path, std::ios::binary);
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

// Wraps an argument in single quotes for the shell, where nothing but the quote itself is special.
// An inner quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Without this, arguments such as "100x100>" or "10x10^" could be taken as shell
// syntax.
std::string Quoted(const std::string& Arg) {
  std::string Q = "'";
  for (char C : Arg) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

// A fresh folder per test, removed afterwards.
class Pix32Resize : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name is part of the path, so two tests of this fixture do not share a folder.
    Dir = fs::path(pix32test::TempFilePath("resize")) / Info->name();
    // A folder left by an earlier run that was stopped before TearDown would put extra names into
    // Listing, so it goes first.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Only joins the path. The file need not exist, which the tests for missing inputs and folders
  // rely on.
  std::string At(const std::string& Name) const { return (Dir / Name).string(); }

  // Runs the tool through the shell and waits for it. Both output streams go to hidden files in
  // the test's own folder, which are read and then removed before returning, so that a later
  // Listing shows only the test's files and what the tool itself left.
  TRun Run(const std::vector<std::string>& Args) const {
    std::string Command = Quoted(PIX32_RESIZE_TOOL);
    for (const std::string& A : Args) Command += " " + Quoted(A);
    Command += " >" + Quoted(At(".out")) + " 2>" + Quoted(At(".err"));
    TRun R;
    const int Raw = std::system(Command.c_str());
    // The raw value of std::system is a wait status, not an exit code, and has to be taken apart
    // with the macros.
    R.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
    R.Out = ReadFile(At(".out"));
    R.Err = ReadFile(At(".err"));
    fs::remove(At(".out"));
    fs::remove(At(".err"));
    return R;
  }

  // The names in the folder, to see that nothing was left behind.
  std::vector<std::string> Listing() const {
    // Hidden files are listed too, as the tool's temporary file has a name that begins with a dot.
    std::vector<std::string> Names;
    for (const auto& E : fs::directory_iterator(Dir)) Names.push_back(E.path().filename().string());
    // Directory order is unspecified, so the names are sorted to be compared with fixed lists. A
    // leading dot sorts before letters, and InterruptedRunsLeaveNothingBehind counts on finding a
    // leftover at index 0.
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  // Builds a BMP from Width * Height pixels in 0xAARRGGBB form. With BitCount 24 the file has no
  // room for the top byte, so whatever alpha the given pixels carry is lost.
  void WriteBmp(const std::string& Name, int Width, int Height, int BitCount, const TPixels& Pixels) const {
    pix32test::TBmpSpec Spec;
    Spec.Width = Width;
    Spec.Height = Height;
    Spec.BitCount = uint16_t(BitCount);
    Spec.Pixels = Pixels;
    pix32test::WriteBytes(At(Name), pix32test::BuildBmp(Spec));
  }

  fs::path Dir;
};

// The 32-bit pixels of a written result, rows top-down.
TPixels ReadResult(const std::string& Path, int& Width, int& Height) {
  const vcl::TDecodedBmp D = vcl::ReadBmpFile(Path);
  EXPECT_EQ(D.BitCount, 32);
  Width = D.Width;
  Height = D.Height;
  TPixels P(size_t(D.Width) * D.Height);
  // Rows are copied one by one because the decoded rows lie Stride bytes apart, while P is packed
  // with Width pixels to a row. Tests can therefore index the result as Y * Width + X.
  for (int Y = 0; Y < D.Height; ++Y) std::memcpy(&P[size_t(Y) * D.Width], &D.Pixels[Y * D.Stride], D.Width * 4u);
  return P;
}

// The reference for what the tool should make of a straight pixel. Each colour byte c becomes (c *
// A + 127) / 255, which rounds to nearest, and alpha stays: c = 200 with A = 128 gives 25727 / 255
// = 100. Alpha 255 returns c unchanged and alpha 0 gives 0. The division binds tighter than the
// shift, so the byte is finished before it is moved into place.
uint32_t Premultiplied(uint32_t P) {
  const uint32_t A = P >> 24;
  uint32_t R = A << 24;
  for (int Shift = 0; Shift < 24; Shift += 8) R |= (((P >> Shift) & 0xFF) * A + 127) / 255 << Shift;
  return R;
}

// The same seed gives the same pixels on every platform, as the standard fixes the output of
// mt19937. Tests use this to make one picture twice, once for the file and once for the expected
// result.
TPixels RandomStraight(size_t Count, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  TPixels P(Count);
  for (uint32_t& V : P) V = Rng();
  // The edge cases are set by hand instead of left to chance: a zero pixel, opaque white, and
  // white with alpha 0, whose colour must vanish when premultiplied.
  if (Count >= 3) P[0] = 0, P[1] = 0xFFFFFFFF, P[2] = 0x00FFFFFF;
  return P;
}

// True for text that starts with the tool's prefix and whose first newline is its last character.
// Empty text fails on the prefix, before Err.size() - 1 could wrap. Warnings carry the same
// prefix, so they pass as well.
bool OneErrorLine(const std::string& Err) {
  return Err.rfind("pix32-resize: ", 0) == 0 && Err.find('\n') == Err.size() - 1;
}

TEST_F(Pix32Resize, UsageErrors) {
  WriteBmp("in.bmp", 2, 2, 24, {1, 2, 3, 4});
  const std::string In = At("in.bmp"), Out = At("out.bmp");
  const std::vector<std::vector<std::string>> Cases = {
      {},
      {In},
      {In, Out, At("third.bmp")},
      {In, Out, "--bogus"},
      {In, Out, "-s"},
      {In, Out, "--size", "3y4"},
      {In, Out, "--size=0x5"},
      {In, Out, "--size=5x0"},
      {In, At("out.gif")},
      {In, Out, "--format", "tiff"},
      {In, Out, "--size", "480x", "--fit"},
      {In, Out, "--size", "50%", "--fit"},
      {In, Out, "--quality", "0"},
      {In, Out, "--src-rect", "5,5,5,9"},
      {"-o", In, In},
      {"-o", Dir.string(), In, In},
      {"-o", Dir.string(), "--name", "{base}.png", In},
      {In, Out, "--size=-3x4"},
      {In, Out, "--size=3x4x5"},
      {In, Out, "--size"},
      {In, Out, "--resampler", "cubic"},
      {In, Out, "--src-rect", "1,2,3"},
      {In, Out, "--src-rect=1,2,3,x"},
      {In, Out, "--src-rect=1,2,3,4,"},
      {In, Out, "--kernel"},
      {In, Out, "--alpha", "linear"},
      {In, Out, "--alpha"},
  };
  for (const auto& Args : Cases) {
    std::string Name;
    for (const auto& A : Args) Name += A + " ";
    SCOPED_TRACE(Name);
    const TRun R = Run(Args);
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err.rfind("pix32-resize: ", 0), 0u) << R.Err;
    EXPECT_NE(R.Err.find("\nUsage: pix32-resize [OPTIONS] INPUT OUTPUT\n"), std::string::npos) << R.Err;
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.bmp"});
  }
}

// Bad resampler options are usage errors whose line names what would be valid.
TEST_F(Pix32Resize, ResamplerOptionErrorsNameTheValidChoices) {
  WriteBmp("in.bmp", 2, 2, 24, {1, 2, 3, 4});
  const std::string In = At("in.bmp"), Out = At("out.bmp");
  const struct {
    std::vector<std::string> Args;
    const char* Message;
  } Cases[] = {
      {{"--resampler", "cubic"}, "expected nearest, linear, draft or kernel"},
      {{"--kernel", "lanczos4"},
       "box, linear, cosine, spline, cubic, mitchell, albrecht, lanczos, gaussian, "
       "blackman, hann, hamming, sinsh, hermite"},
      {{"--kernel", "lanczos", "--kernel-param", "Sigma=1"},
       "has no parameter 'Sigma'; it has Width (1 .. 16, default 3)"},
      {{"--kernel", "box", "--kernel-param", "Width=2"}, "has no parameter 'Width', it has none"},
      {{"--kernel=gaussian", "--kernel-param=sigma=9"},
       "'9' for Sigma of kernel gaussian is not a number from 0.1 to 8"},
      {{"--kernel=mitchell", "--kernel-param", "B=x"}, "'x' for B of kernel mitchell"},
      {{"--kernel=sinsh", "--kernel-param", "Coeff"}, "expected NAME=VALUE"},
      {{"--kernel-mode", "table"}, "expected dynamic, table-nearest or table-linear"},
      {{"--table-size", "1"}, "whole number from 2 to 65536"},
      {{"--table-size", "2.5"}, "whole number from 2 to 65536"},
      {{"--resampler", "draft", "--kernel", "cubic"}, "belong to --resampler kernel, not draft"},
  };
  for (const auto& C : Cases) {
    std::vector<std::string> Args = {In, Out};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    SCOPED_TRACE(C.Message);
    const TRun R = Run(Args);
    EXPECT_EQ(R.Status, 2);
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.bmp"});
  }
}

TEST_F(Pix32Resize, HelpAndVersion) {
  const TRun Help = Run({"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_EQ(Help.Out.rfind("Resizes BMP, PNG, JPEG and WebP pictures ", 0), 0u) << Help.Out;
  EXPECT_NE(Help.Out.find("\n\nExamples:\n  pix32-resize "), std::string::npos) << Help.Out;
  EXPECT_NE(
      Help.Out.find("\nUsage: pix32-resize [OPTIONS] INPUT OUTPUT\n  or:  pix32-resize [OPTIONS] -o DIR INPUT...\n"),
      std::string::npos);
  EXPECT_NE(Help.Out.find("--allow-truncated"), std::string::npos);
  EXPECT_NE(Help.Out.find("\n  --keep-channels,--no-keep-channels\n"), std::string::npos) << Help.Out;
  EXPECT_EQ(Help.Err, "");
  // It fits a terminal of 80 columns.
  std::istringstream Lines(Help.Out);
  for (std::string Line; std::getline(Lines, Line);) EXPECT_LE(Line.size(), 80u) << Line;
  // Every kernel with its class name, width and parameters; long lines go on under the description.
  for (const char* Line : {"  box        TBoxKernel, width 1\n",
                           "  gaussian   TGaussianKernel, width 1.85846: Sigma (0.1 .. 8, default 0.5)\n",
                           "  sinsh      TSinshKernel, width 3: Width (1 .. 16, default 3), Coeff (0.01 ..\n"
                           "             4, default 0.5)\n",
                           "  hermite    THermiteKernel, width 1: Bias (-1 .. 1, default 0), Tension (-1 ..\n"
                           "             1, default 0)\n"})
    EXPECT_NE(Help.Out.find(Line), std::string::npos) << Line;
  for (const char* Name :
       {"linear", "cosine", "spline", "cubic", "mitchell", "albrecht", "lanczos", "blackman", "hann", "hamming"})
    EXPECT_NE(Help.Out.find("\n  " + std::string(Name) + " "), std::string::npos) << Name;
  for (const char* Flag : {"-h", "--help"}) EXPECT_EQ(Run({Flag}).Out, Help.Out);
  const TRun Version = Run({"--version"});
  EXPECT_EQ(Version.Status, 0);
  EXPECT_EQ(Version.Out, "pix32-resize 1.0.0\n");
}

// A failure leaves an existing OUTPUT as it was and no file beside it.
TEST_F(Pix32Resize, FailuresLeaveOutputUntouched) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  WriteBmp("in.bmp", 2, 2, 24, {1, 2, 3, 4});
  pix32test::WriteBytes(At("bad.bmp"), {'B', 'M', 1, 2, 3});
  pix32test::TBmpSpec BadDepth;
  BadDepth.BitCount = 7;
  BadDepth.RawPixelData = std::vector<uint8_t>(8, 0);
  pix32test::WriteBytes(At("bad2.bmp"), pix32test::BuildBmp(BadDepth));
  pix32test::WriteBytes(At("text.dat"), {'h', 'e', 'l', 'l', 'o'});
  pix32test::WriteBytes(At("out.bmp"), {'k', 'e', 'e', 'p'});
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Message;  // a part of the error line
  };
  const TCase Cases[] = {
      {"missing input",
       {At("missing.bmp"), At("out.bmp")},
       "cannot read '" + At("missing.bmp") + "': No such file or directory"},
      {"invalid input",
       {At("bad.bmp"), At("out.bmp")},
       "cannot read '" + At("bad.bmp") + "': the file ends inside its headers (ストリームからの読み取りエラー)"},
      {"invalid header",
       {At("bad2.bmp"), At("out.bmp")},
       "cannot read '" + At("bad2.bmp") + "': the file is not a valid bitmap (ビットマップ画像が無効です)"},
      {"not a picture", {At("text.dat"), At("out.bmp")}, "not a picture in a supported format"},
      {"output folder missing", {At("in.bmp"), At("none/out.bmp")}, "none/out.bmp: No such file or directory"},
      {"derived size too large",
       {At("in.bmp"), At("out.png"), "--size", "x20000"},
       "20000x20000 is larger than the 16384x16384 (2^28 pixels) this tool allows"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRun R = Run(C.Args);
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(OneErrorLine(R.Err)) << R.Err;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_EQ(ReadFile(At("out.bmp")), "keep");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"bad.bmp", "bad2.bmp", "in.bmp", "out.bmp", "text.dat"}));
  }
}

TEST_F(Pix32Resize, EqualSizeGivesThePremultipliedInputBack) {
  const TPixels Straight = RandomStraight(9 * 7, 3);
  WriteBmp("in.bmp", 9, 7, 32, Straight);
  // OUTPUT already exists, so a successful run has to replace it. The second pass then replaces
  // the first pass's result.
  pix32test::WriteBytes(At("out.bmp"), {'o', 'l', 'd'});
  for (const char* Resampler : {"linear", "nearest"}) {
    SCOPED_TRACE(Resampler);
    const TRun R = Run({At("in.bmp"), At("out.bmp"), "--size", "9x7", "--resampler", Resampler});
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    int W = 0, H = 0;
    const TPixels Result = ReadResult(At("out.bmp"), W, H);
    ASSERT_EQ(W, 9);
    ASSERT_EQ(H, 7);
    // Equal size leaves nothing to blend, so either resampler must return each pixel exactly. What
    // remains is the premultiplying done on loading, checked against the reference formula.
    for (size_t I = 0; I < Straight.size(); ++I) ASSERT_EQ(Result[I], Premultiplied(Straight[I])) << "pixel " << I;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.bmp", "out.bmp"}));
  }
}

// Opaque in, opaque out, on every interpolator: the portable one keeps the channels on which
// the four pixels of a block agree.
TEST_F(Pix32Resize, TwentyFourBitInputComesOutOpaque) {
  WriteBmp("in.bmp", 7, 5, 24, RandomStraight(35, 5));
  struct TCase {
    const char* Size;
    const char* Resampler;
    int W, H;
  };
  // Linear is tried both enlarging and reducing a 7x5 picture, since the two directions mix
  // different sets of source pixels.
  const TCase Cases[] = {{"13x9", "linear", 13, 9}, {"4x3", "linear", 4, 3}, {"13x9", "nearest", 13, 9}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Size) + " " + C.Resampler);
    const TRun R = Run({At("in.bmp"), At("out.bmp"), "--size", C.Size, "--resampler", C.Resampler});
    ASSERT_EQ(R.Status, 0) << R.Err;
    int W = 0, H = 0;
    const TPixels Result = ReadResult(At("out.bmp"), W, H);
    EXPECT_EQ(W, C.W);
    EXPECT_EQ(H, C.H);
    // The random input has random top bytes, none of which fit into the 24-bit file. Alpha must
    // therefore come out as 255 everywhere and not drop by rounding in the blend.
    for (uint32_t P : Result) ASSERT_EQ(P >> 24, 0xFFu);
  }
}

// Black and white columns enlarged twice: nearest repeats them, linear blends in 256ths
// (a quarter of white: 255 * 64 shr 8 = 63; three quarters: 255 * 192 shr 8 = 191). These
// are the truncating mix's values; the portable interpolator (see above) is left out.
TEST_F(Pix32Resize, NearestAndLinearOnASmallFixture) {
  WriteBmp("in.bmp", 2, 2, 24, {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF});
  const TPixels NearestRow = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
  // The values fit pixel centres mapped back to the source: column 1 lies at 1.5 / 2 - 0.5 = 0.25,
  // a weight of 64 of 256 for white, which gives 0x3F; column 2 lies at 0.75 and gives 0xBF.
  // Columns 0 and 3 fall outside the outer centres and keep the edge colours.
  const TPixels LinearRow = {0xFF000000, 0xFF3F3F3F, 0xFFBFBFBF, 0xFFFFFFFF};
  for (const auto& [Resampler, Row] : {std::pair{"nearest", NearestRow}, std::pair{"linear", LinearRow}}) {
    SCOPED_TRACE(Resampler);
    // Only the linear pass depends on how the interpolator rounds, so only that one is skipped;
    // nearest is checked everywhere.
    if (std::string(Resampler) == "linear" && !pix32::Interpolate2x2IsTruncatingMix()) continue;
    const TRun R = Run({At("in.bmp"), At("out.bmp"), "--size", "4x4", "--resampler=" + std::string(Resampler)});
    ASSERT_EQ(R.Status, 0) << R.Err;
    int W = 0, H = 0;
    const TPixels Result = ReadResult(At("out.bmp"), W, H);
    ASSERT_EQ(Result.size(), 16u);
    for (int Y = 0; Y < 4; ++Y) EXPECT_EQ(TPixels(&Result[Y * 4], &Result[Y * 4 + 4]), Row) << "row " << Y;
  }
}

// The tool gives the bytes of the preview program's resize (the same wrapper, run here on
// the same loaded picture), also for source rectangles that reach outside the picture.
TEST_F(Pix32Resize, MatchesTheProgramsResize) {
  const int SW = 37, SH = 23;
  WriteBmp("in.bmp", SW, SH, 32, RandomStraight(SW * SH, 9));
  using TMake = std::function<std::unique_ptr<pix32::TCustomResampler>()>;
  const TMake Linear = [] { return std::make_unique<pix32::TLinearResampler>(); };
  const TMake Nearest = [] { return nullptr; };
  // A kernel resampler with the kernel Name, set up further by Set.
  auto Kernel = [](const char* Name, std::function<void(pix32::TKernelResampler&)> Set) -> TMake {
    return [=] {
      auto R = std::make_unique<pix32::TKernelResampler>();
      R->SetKernelClassName(Name);
      Set(*R);
      return R;
    };
  };
  struct TCase {
    std::vector<std::string> Options;
    int L, T, R, B, W, H;
    TMake Make;
    pix32::TAlphaConvention Alpha = pix32::acPremultiplied;
  };
  const TCase Cases[] = {
      {{}, 0, 0, SW, SH, 256, 256, Linear},
      {{"--size", "11x6", "--alpha", "straight"}, 0, 0, SW, SH, 11, 6, Linear, pix32::acStraight},
      {{"--alpha=premultiplied", "--kernel", "lanczos", "--size=50x9"},
       0,
       0,
       SW,
       SH,
       50,
       9,
       Kernel("TLanczosKernel", [](auto&) {})},
      {{"--kernel", "lanczos", "--size=50x9", "--alpha=straight"},
       0,
       0,
       SW,
       SH,
       50,
       9,
       Kernel("TLanczosKernel", [](auto&) {}),
       pix32::acStraight},
      {{"--resampler", "nearest", "--size", "100x80"}, 0, 0, SW, SH, 100, 80, Nearest},
      {{"--size", "11x6"}, 0, 0, SW, SH, 11, 6, Linear},
      {{"--size", "50x9"}, 0, 0, SW, SH, 50, 9, Linear},
      {{"--src-rect", "-5,-3,20,30", "--size=64x64"}, -5, -3, 20, 30, 64, 64, Linear},
      {{"--src-rect=10,2,30,12", "--size=15x40", "--resampler=nearest"}, 10, 2, 30, 12, 15, 40, Nearest},
      {{"--resampler", "draft", "--size", "9x5"},
       0,
       0,
       SW,
       SH,
       9,
       5,
       [] { return std::make_unique<pix32::TDraftResampler>(); }},
      {{"--resampler", "kernel", "--size", "9x5"}, 0, 0, SW, SH, 9, 5, Kernel("TBoxKernel", [](auto&) {})},
      {{"--kernel", "lanczos", "--kernel-param", "width=2", "--size", "11x30"},
       0,
       0,
       SW,
       SH,
       11,
       30,
       Kernel("TLanczosKernel", [](auto& R) { static_cast<pix32::TLanczosKernel*>(R.Kernel())->SetWidth(2); })},
      {{"--kernel=TMitchellKernel", "--kernel-mode", "table-nearest", "--table-size", "3", "--size", "60x7"},
       0,
       0,
       SW,
       SH,
       60,
       7,
       Kernel("TMitchellKernel",
              [](auto& R) {
                R.SetKernelMode(pix32::kmTableNearest);
                R.SetTableSize(3);
              })},
  };
  for (const TCase& C : Cases) {
    std::vector<std::string> Args = {At("in.bmp"), At("out.bmp")};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    std::string Name;
    for (const auto& A : C.Options) Name += A + " ";
    SCOPED_TRACE(Name);
    const TRun Tool = Run(Args);
    ASSERT_EQ(Tool.Status, 0) << Tool.Err;
    int W = 0, H = 0;
    const TPixels Result = ReadResult(At("out.bmp"), W, H);

    vcl::TBitmap Src, Dst;
    Src.SetAlphaFormat(vcl::afDefined);
    Src.LoadFromFile(At("in.bmp"));
    ResizeBitmapWith(&Src, &Dst, C.L, C.T, C.R, C.B, C.W, C.H, C.Make(), C.Alpha);
    ASSERT_EQ(W, Dst.Width());
    ASSERT_EQ(H, Dst.Height());
    for (int Y = 0; Y < H; ++Y)
      ASSERT_EQ(std::memcmp(&Result[size_t(Y) * W], Dst.ScanLine(Y), size_t(W) * 4), 0) << "row " << Y;
  }
}

// Sizes the tool's reader would refuse are refused before anything is read or made.
TEST_F(Pix32Resize, RefusesSizesItsReaderWouldRefuse) {
  WriteBmp("in.bmp", 2, 2, 24, {1, 2, 3, 4});
  // Each size is just past one limit. 16385 x 16384 is 268451840 pixels, 16384 more than allowed,
  // though both of its sides are far below 65536, so only the check of the product can catch it.
  const std::pair<const char*, const char*> Cases[] = {
      {"65537x1", "65537 x 1 is wider than the 65536 pixels a BMP of this tool may have"},
      {"1x65537", "1 x 65537 is taller than the 65536 pixels a BMP of this tool may have"},
      {"16385x16384", "16385 x 16384 has more than the 268435456 pixels"},
  };
  for (const auto& [Size, Message] : Cases) {
    SCOPED_TRACE(Size);
    const TRun R = Run({At("in.bmp"), At("out.bmp"), "--size", Size});
    // The size is well formed, so this is a failure with status 1 and a single line, not a usage
    // error.
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(OneErrorLine(R.Err)) << R.Err;
    EXPECT_NE(R.Err.find(Message), std::string::npos) << R.Err;
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.bmp"});
  }
  // The largest side it writes is one it reads back.
  const TRun R = Run({At("in.bmp"), At("out.bmp"), "--size", "65536x1"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(vcl::ReadBmpFile(At("out.bmp")).Width, 65536);
}

// A FIFO or a device as OUTPUT receives the picture and stays what it was.
TEST_F(Pix32Resize, SpecialOutputsAreWrittenThrough) {
  WriteBmp("in.bmp", 2, 2, 24, {1, 2, 3, 4});
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0644), 0);
  std::string Received;
  // The reader needs its own thread: opening a FIFO for reading waits for a writer, and the run
  // below waits for the tool. ReadFile returns once the tool closes its end.
  std::thread Reader([&] { Received = ReadFile(At("pipe")); });
  const TRun R = Run({At("in.bmp"), At("pipe"), "--size", "3x3"});
  // The join comes before Received is used, as the thread writes to it. It also comes before the
  // first ASSERT, which may leave the function, and destroying a thread that is still joinable
  // ends the whole program.
  Reader.join();
  ASSERT_EQ(R.Status, 0) << R.Err;
  const vcl::TDecodedBmp D = vcl::DecodeBmp(reinterpret_cast<const uint8_t*>(Received.data()), Received.size());
  EXPECT_EQ(D.Width, 3);
  // Renaming a finished file over the path would have turned the FIFO into a regular file.
  EXPECT_TRUE(fs::is_fifo(At("pipe")));
  if (::access("/dev/null", W_OK) == 0) {
    EXPECT_EQ(Run({At("in.bmp"), "/dev/null"}).Status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.bmp", "pipe"}));
}

// Whether the folder's filesystem gives unnamed files, the tool's way of leaving nothing
// behind even when killed.
bool FolderHasUnnamedFiles(const std::string& Folder) {
  // O_TMPFILE makes a file without a name in the given folder, and opening fails where the
  // filesystem or kernel does not offer it. The probe leaves no trace, because closing the only
  // descriptor frees the file.
  const int Fd = ::open(Folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (Fd < 0) return false;
  ::close(Fd);
  return true;
}

// Runs stopped by a catchable signal at random moments never leave a temporary file, and
// OUTPUT is either the old file or the whole new one. SIGKILL cannot be caught: it may
// leave the hidden ".out.bmp.XXXXXX" beside OUTPUT, always where the folder has no unnamed
// files and only between two calls of the final replace where it has.
TEST_F(Pix32Resize, InterruptedRunsLeaveNothingBehind) {
  WriteBmp("in.bmp", 512, 512, 32, RandomStraight(512 * 512, 4));
  const std::string Old = "old";
  pix32test::WriteBytes(At("out.bmp"), {'o', 'l', 'd'});
  auto Start = [&] {
    const pid_t Child = ::fork();
    if (Child == 0) {
      const int Null = ::open("/dev/null", O_WRONLY);
      ::dup2(Null, 1);
      ::dup2(Null, 2);
      ::execl(PIX32_RESIZE_TOOL, PIX32_RESIZE_TOOL, At("in.bmp").c_str(), At("out.bmp").c_str(), "--size", "2500x2500",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return Child;
  };
  // One whole run gives the span in which the signals land.
  const auto Begin = std::chrono::steady_clock::now();
  int Status = 0;
  ::waitpid(Start(), &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  const auto Span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Begin);
  std::mt19937 Rng(22);
  int Replaced = 0, Kept = 0, KilledLeftovers = 0;
  for (int Signal : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
    for (int Run = 0; Run < 8; ++Run) {
      SCOPED_TRACE(std::string(strsignal(Signal)) + " run " + std::to_string(Run));
      pix32test::WriteBytes(At("out.bmp"), {'o', 'l', 'd'});
      const pid_t Child = Start();
      std::this_thread::sleep_for(std::chrono::microseconds(Rng() % (Span.count() + 1)));
      ::kill(Child, Signal);
      ::waitpid(Child, &Status, 0);
      std::vector<std::string> Names = Listing();
      if (Signal == SIGKILL && Names.size() == 3 && Names[0].size() == std::string(".out.bmp.XXXXXX").size() &&
          Names[0].starts_with(".out.bmp.")) {
        ++KilledLeftovers;
        fs::remove(At(Names[0]));
        Names.erase(Names.begin());
      }
      EXPECT_EQ(Names, (std::vector<std::string>{"in.bmp", "out.bmp"}));
      const std::string Out = ReadFile(At("out.bmp"));
      if (Out == Old) {
        ++Kept;
        continue;
      }
      ++Replaced;
      const vcl::TDecodedBmp D = vcl::DecodeBmp(reinterpret_cast<const uint8_t*>(Out.data()), Out.size());
      EXPECT_EQ(Out.size(), 54u + 2500u * 2500u * 4u);
      EXPECT_EQ(D.Width, 2500);
    }
  }
  RecordProperty("kept", Kept);
  RecordProperty("replaced", Replaced);
  RecordProperty("killed_leftovers", KilledLeftovers);
  // With unnamed files the window is two system calls wide; eight random kills all landing
  // in it would mean the whole write goes through a named file.
  if (FolderHasUnnamedFiles(Dir.string())) {
    EXPECT_LT(KilledLeftovers, 8);
  }
}

// --- PNG, JPEG and WebP files, batches, standard input and output

struct TFileSink : pix32tool::TByteSink {
  // Collects the encoder's output in memory, in the order of the calls, however many pieces it
  // arrives in. Nothing reaches the disk until a caller such as WritePng writes the bytes out.
  std::vector<uint8_t> Bytes;
  void Write(const void* Data, size_t Size) override {
    Bytes.insert(Bytes.end(), static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
  }
};

// A picture file of any of the tool's formats, read back as premultiplied pixels.
TPixels ReadPicture(const std::string& Path, int& Width, int& Height) {
  const std::string Bytes = ReadFile(Path);
  const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
  // The format comes from the bytes and not from the file name, so a PNG written as out.dat is
  // still read as PNG, and an output whose extension does not match its content does not go
  // unnoticed.
  const auto Format = pix32tool::FormatFromContent(Data, Bytes.size());
  // Bitmaps and unrecognised content go to ReadResult, which opens the path again and returns the
  // pixels as stored. For a bitmap they are premultiplied only if the tool wrote them that way.
  if (Format == pix32tool::ifBmp || !Format) return ReadResult(Path, Width, Height);
  TPixels P;
  // The decoder calls this once it knows the size and then fills the returned memory. P must not
  // be resized afterwards, or the pointer would no longer be valid.
  const auto Allocate = [&](int W, int H) {
    P.assign(size_t(W) * H, 0);
    Width = W;
    Height = H;
    return P.data();
  };
  if (Format == pix32tool::ifPng) pix32tool::DecodePng(Data, Bytes.size(), Allocate);
  if (Format == pix32tool::ifJpeg) pix32tool::DecodeJpeg(Data, Bytes.size(), Allocate);
  if (Format == pix32tool::ifWebp) pix32tool::DecodeWebp(Data, Bytes.size(), Allocate);
  return P;
}

// A PNG of the given premultiplied pixels, made by the tool's own encoder.
void WritePng(const std::string& Path, int W, int H, const TPixels& Premultiplied) {
  TFileSink Sink;
  pix32tool::EncodePng({Premultiplied.data(), W, H, W}, Sink);
  pix32test::WriteBytes(Path, Sink.Bytes);
}

// Turns the pixels put into a straight BMP into those the tool is expected to work with after
// loading it, and into the form WritePng takes.
TPixels PremultipliedAll(const TPixels& Straight) {
  TPixels P(Straight.size());
  for (size_t I = 0; I < P.size(); ++I) P[I] = Premultiplied(Straight[I]);
  return P;
}

// Works on its own copy of the pixels. Opaque pixels are the same in straight and premultiplied
// form, so one array can serve both as file content and as expected result.
TPixels OpaqueAll(TPixels P) {
  for (uint32_t& V : P) V |= 0xFF000000u;
  return P;
}

TEST_F(Pix32Resize, FormatsRoundTripAtEqualSize) {
  const int W = 19, H = 11;
  const TPixels Opaque = OpaqueAll(RandomStraight(W * H, 21));
  const TPixels Soft = PremultipliedAll(RandomStraight(W * H, 22));
  TPixels Smooth(W * H);  // JPEG's own test picture: noise would lose its colour to subsampling
  // A smooth ramp: red grows by 12 per column up to 216, green by 20 per row up to 200, and blue
  // stays 90. Pixel 40 is column 2 of row 2 and becomes 0xFF18285A.
  for (int I = 0; I < W * H; ++I) Smooth[I] = 0xFF000000u | uint32_t(I % W * 12) << 16 | uint32_t(I / W * 20) << 8 | 90;
  WriteBmp("opaque.bmp", W, H, 32, Opaque);
  WriteBmp("smooth.bmp", W, H, 32, Smooth);
  WritePng(At("soft.png"), W, H, Soft);
  struct TCase {
    const char* In;
    const char* Out;
    std::vector<std::string> Options;
    // Points at one of the local pictures above, which outlive the table.
    const TPixels* Expected;
    int Tolerance;  // 0: exact
  };
  const TCase Cases[] = {
      {"opaque.bmp", "out.png", {}, &Opaque, 0},
      {"opaque.bmp", "out.webp", {"--lossless"}, &Opaque, 0},
      {"smooth.bmp", "out.jpg", {"--quality", "95"}, &Smooth, 3},
      {"soft.png", "out.png", {}, &Soft, 0},
      {"soft.png", "out.webp", {"--lossless"}, &Soft, 0},
      {"soft.png", "out.bmp", {}, &Soft, 0},  // the BMP holds the premultiplied bytes
      {"soft.png", "out.dat", {"--format", "png"}, &Soft, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.In) + " to " + C.Out);
    // The size equals the input's, so resampling changes nothing and any difference comes from
    // reading or writing a format.
    std::vector<std::string> Args = {At(C.In), At(C.Out), "--size", "19x11"};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    const TRun R = Run(Args);
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    int OW = 0, OH = 0;
    const TPixels Out = ReadPicture(At(C.Out), OW, OH);
    ASSERT_EQ(OW, W);
    ASSERT_EQ(OH, H);
    // Formats without loss must match in every bit, alpha included.
    if (C.Tolerance == 0) {
      EXPECT_EQ(Out, *C.Expected);
      continue;
    }
    // For JPEG the mean difference per colour byte is limited instead. With 209 pixels and 3
    // channels there are 627 bytes, so the sum must stay below 1881. Alpha is left out, and the
    // casts to int keep the unsigned subtraction from wrapping.
    double Sum = 0;
    for (size_t I = 0; I < Out.size(); ++I)
      for (int S = 0; S < 24; S += 8) Sum += std::abs(int((Out[I] >> S) & 0xFF) - int(((*C.Expected)[I] >> S) & 0xFF));
    EXPECT_LT(Sum / (Out.size() * 3), C.Tolerance);
  }
}

// The road through a PNG gives the BMP road's bytes for the same picture: the conversion
// at the file boundary is the platform loader's.
TEST_F(Pix32Resize, PngInputResizesLikeTheSameBmp) {
  const int W = 23, H = 17;
  const TPixels Straight = RandomStraight(W * H, 31);
  WriteBmp("in.bmp", W, H, 32, Straight);
  // The PNG is written from the premultiplied pixels the BMP loads as; they come back
  // exactly through the straight form, so both roads must meet in the same bytes.
  WritePng(At("in.png"), W, H, PremultipliedAll(Straight));
  // One size enlarges the 23x17 picture and the other reduces it.
  for (const char* Size : {"40x30", "9x5"}) {
    SCOPED_TRACE(Size);
    ASSERT_EQ(Run({At("in.bmp"), At("a.bmp"), "--size", Size}).Status, 0);
    ASSERT_EQ(Run({At("in.png"), At("b.bmp"), "--size", Size}).Status, 0);
    EXPECT_EQ(ReadFile(At("a.bmp")), ReadFile(At("b.bmp")));
  }
}

TEST_F(Pix32Resize, StraightBmpOutput) {
  const TPixels Straight = RandomStraight(6 * 4, 41);
  WriteBmp("in.bmp", 6, 4, 32, Straight);
  ASSERT_EQ(Run({At("in.bmp"), At("out.bmp"), "--size", "6x4", "--bmp-alpha", "straight"}).Status, 0);
  int W = 0, H = 0;
  const TPixels Out = ReadResult(At("out.bmp"), W, H);
  TPixels Expected = PremultipliedAll(Straight);
  // Expected goes through premultiplied form and back, because the tool does the same and the way
  // loses detail: 200 at alpha 1 becomes (200 + 127) / 255 = 1, from which 200 cannot be
  // recovered. Comparing with Straight itself would fail on such pixels.
  pix32tool::UnpremultiplyRow(Expected.data(), Expected.data(), Expected.size());
  EXPECT_EQ(Out, Expected);
  // Opaque pixels come through untouched; alpha 0 gives 0.
  for (size_t I = 0; I < Out.size(); ++I) {
    if (Straight[I] >> 24 == 255) {
      EXPECT_EQ(Out[I], Straight[I]);
    }
    if (Straight[I] >> 24 == 0) {
      EXPECT_EQ(Out[I], 0u);
    }
  }
}

TEST_F(Pix32Resize, SizesKeepTheAspectRatio) {
  WritePng(At("in.png"), 32, 18, OpaqueAll(RandomStraight(32 * 18, 51)));
  struct TCase {
    std::vector<std::string> Options;
    int W, H;
  };
  // The picture is 32x18. A width of 16 gives 16 * 18 / 32 = 9 rows. Fitting into 10x10 gives
  // 5.625 rows, rounded to 6, while ^ covers the box and needs 17.8 columns, rounded to 18. The >
  // form does not enlarge, so 32x18 stays. With a source rectangle its own shape counts, here a
  // square. Without options the result is 256x256, whatever the ratio.
  const TCase Cases[] = {{{}, 256, 256},
                         {{"--size", "16x"}, 16, 9},
                         {{"--size", "x9"}, 16, 9},
                         {{"--size", "50%"}, 16, 9},
                         {{"--size", "10x10", "--fit"}, 10, 6},
                         {{"--size", "10x10^"}, 18, 10},
                         {{"--size", "100x100>"}, 32, 18},
                         {{"--size", "16x", "--src-rect", "0,0,16,16"}, 16, 16}};
  for (const TCase& C : Cases) {
    std::vector<std::string> Args = {At("in.png"), At("out.png")};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    // The first two arguments are the files and the third is --size, so index 3 is the size
    // itself.
    SCOPED_TRACE(Args.size() > 2 ? Args[3] : "default");
    ASSERT_EQ(Run(Args).Status, 0);
    int W = 0, H = 0;
    ReadPicture(At("out.png"), W, H);
    EXPECT_EQ(W, C.W);
    EXPECT_EQ(H, C.H);
  }
}

TEST_F(Pix32Resize, SourceRectangleOutsideThePictureWarns) {
  WritePng(At("in.png"), 8, 8, OpaqueAll(RandomStraight(64, 61)));
  struct TCase {
    const char* Rect;
    const char* Warning;  // nullptr: none
  };
  // Right and bottom are exclusive: 0,0,8,8 is exactly the whole picture and gives no warning,
  // while 8,8,12,12 starts just past the last pixel and shares nothing with it.
  const TCase Cases[] = {{"0,0,8,8", nullptr},
                         {"2,2,6,6", nullptr},
                         {"-2,0,6,6", "lies partly outside the 8x8 picture"},
                         {"8,8,12,12", "lies wholly outside the 8x8 picture"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Rect);
    const TRun R = Run({At("in.png"), At("out.png"), "--size", "4x4", "--src-rect", C.Rect});
    // A warning does not make the run fail; the picture is written all the same.
    EXPECT_EQ(R.Status, 0);
    if (!C.Warning) {
      EXPECT_EQ(R.Err, "");
      continue;
    }
    EXPECT_TRUE(OneErrorLine(R.Err)) << R.Err;
    EXPECT_NE(R.Err.find(std::string("warning: '") + At("in.png") + "': the source rectangle " + C.Warning),
              std::string::npos)
        << R.Err;
  }
}

TEST_F(Pix32Resize, TruncatedInputIsAnErrorUnlessAllowed) {
  const int W = 200, H = 100;
  // Random pixels hardly compress, so half of the file still holds a good part of the rows.
  WritePng(At("full.png"), W, H, PremultipliedAll(RandomStraight(W * H, 71)));
  std::string Bytes = ReadFile(At("full.png"));
  Bytes.resize(Bytes.size() / 2);
  pix32test::WriteBytes(At("cut.png"), std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
  // Removed so that the folder holds only the cut file, and Listing can show that a refused run
  // writes nothing.
  fs::remove(At("full.png"));

  const TRun Refused = Run({At("cut.png"), At("out.png"), "--size", "200x100"});
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_TRUE(OneErrorLine(Refused.Err)) << Refused.Err;
  EXPECT_NE(Refused.Err.find("cannot read '" + At("cut.png") + "': the file ends after "), std::string::npos)
      << Refused.Err;
  // How many rows were found depends on the compression, so only the total is checked.
  EXPECT_NE(Refused.Err.find(" of its 100 rows"), std::string::npos) << Refused.Err;
  EXPECT_EQ(Listing(), std::vector<std::string>{"cut.png"});

  const TRun Allowed = Run({At("cut.png"), At("out.png"), "--size", "200x100", "--allow-truncated"});
  EXPECT_EQ(Allowed.Status, 0);
  EXPECT_EQ(Allowed.Err.rfind("pix32-resize: warning: '" + At("cut.png") + "': the file ends after ", 0), 0u)
      << Allowed.Err;
  int OW = 0, OH = 0;
  const TPixels Out = ReadPicture(At("out.png"), OW, OH);
  EXPECT_EQ(Out.back(), 0u);  // the missing rows are transparent
}

TEST_F(Pix32Resize, BatchWritesEveryGoodFileAndCountsTheFailures) {
  fs::create_directories(Dir / "in");
  fs::create_directories(Dir / "out");
  std::vector<std::string> Args = {"-o", At("out"), "--size", "4x", "--name", "{stem}_{w}x{h}.{ext}", "-j", "3"};
  for (int I = 0; I < 6; ++I) {
    const std::string Name = "in/p" + std::to_string(I) + ".png";
    WritePng(At(Name), 8, 6, OpaqueAll(RandomStraight(48, 80 + I)));
    Args.push_back(At(Name));
  }
  pix32test::WriteBytes(At("in/broken.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0});
  Args.push_back(At("in/broken.png"));
  Args.push_back(At("in/missing.png"));
  const TRun R = Run(Args);
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("cannot read '" + At("in/broken.png") + "'"), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("cannot read '" + At("in/missing.png") + "': No such file or directory"), std::string::npos);
  EXPECT_NE(R.Err.find("pix32-resize: 2 of 8 files failed; the others were written\n"), std::string::npos) << R.Err;
  EXPECT_EQ(R.Err.find('\r'), std::string::npos);  // no progress bar off a terminal
  std::vector<std::string> Written;
  for (const auto& E : fs::directory_iterator(Dir / "out")) Written.push_back(E.path().filename().string());
  std::sort(Written.begin(), Written.end());
  EXPECT_EQ(Written, (std::vector<std::string>{"p0_4x3.png", "p1_4x3.png", "p2_4x3.png", "p3_4x3.png", "p4_4x3.png",
                                               "p5_4x3.png"}));

  // The format of the output follows --format, the name its extension.
  const TRun Jpeg = Run({"-o", At("out"), "--format", "jpg", "-j", "1", At("in/p0.png"), At("in/p1.png")});
  EXPECT_EQ(Jpeg.Status, 0) << Jpeg.Err;
  EXPECT_TRUE(fs::exists(Dir / "out" / "p0.jpg") && fs::exists(Dir / "out" / "p1.jpg"));
}

// A batch's thread keeps its pixel memory from one file for the next: nothing of one file
// shows in another. Each output of a one-thread batch, a cut file's blank rows included,
// equals that of the file run on its own, copied at its size and resized.
TEST_F(Pix32Resize, ABatchLeavesNothingOfOneFileInTheNext) {
  fs::create_directories(Dir / "in");
  struct TInput {
    const char* Name;
    int W, H;
    bool Cut;
  };
  const TInput Inputs[] = {{"a_large", 200, 100, false},
                           {"b_cut", 150, 80, true},
                           {"c_small", 40, 30, false},
                           {"d_larger", 260, 120, false}};
  std::vector<std::string> Paths;
  for (const TInput& In : Inputs) {
    const std::string Path = At(std::string("in/") + In.Name + ".png");
    WritePng(Path, In.W, In.H, PremultipliedAll(RandomStraight(In.W * In.H, uint32_t(In.W))));
    if (In.Cut) {
      std::string Bytes = ReadFile(Path);
      Bytes.resize(Bytes.size() / 2);
      pix32test::WriteBytes(Path, std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
    }
    Paths.push_back(Path);
  }
  for (const char* Size : {"100%", "57%"}) {
    SCOPED_TRACE(Size);
    fs::remove_all(Dir / "out");
    std::vector<std::string> Args = {"-q", "-j", "1", "-o", At("out"), "--size", Size, "--allow-truncated"};
    Args.insert(Args.end(), Paths.begin(), Paths.end());
    ASSERT_EQ(Run(Args).Status, 0);
    for (const TInput& In : Inputs) {
      SCOPED_TRACE(In.Name);
      const std::string Name = std::string(In.Name) + ".png";
      ASSERT_EQ(Run({"-q", At("in/" + Name), At("alone.png"), "--size", Size, "--allow-truncated"}).Status, 0);
      EXPECT_TRUE(ReadFile(At("out/" + Name)) == ReadFile(At("alone.png")));
    }
  }
}

// A batch's folder is made with its parents where missing; one that cannot be made fails
// the run before any file is read.
TEST_F(Pix32Resize, BatchMakesItsFolder) {
  WriteBmp("in.bmp", 2, 2, 24, {1, 2, 3, 4});
  const TRun Made = Run({"-o", At("new/thumbs"), "--size", "1x1", At("in.bmp")});
  EXPECT_EQ(Made.Status, 0) << Made.Err;
  EXPECT_TRUE(fs::is_regular_file(Dir / "new" / "thumbs" / "in.bmp"));

  const TRun Blocked = Run({"-o", At("in.bmp/thumbs"), At("in.bmp")});
  EXPECT_EQ(Blocked.Status, 1);
  EXPECT_EQ(Blocked.Err.rfind("pix32-resize: cannot make the output folder '" + At("in.bmp/thumbs") + "': ", 0), 0u)
      << Blocked.Err;
  EXPECT_TRUE(OneErrorLine(Blocked.Err)) << Blocked.Err;
}

TEST_F(Pix32Resize, StandardInputAndOutput) {
  const TPixels Soft = PremultipliedAll(RandomStraight(5 * 3, 91));
  WritePng(At("in.png"), 5, 3, Soft);
  WriteBmp("in.bmp", 5, 3, 32, RandomStraight(5 * 3, 91));
  for (const char* In : {"in.png", "in.bmp"}) {
    SCOPED_TRACE(In);
    const std::string Command =
        Quoted(PIX32_RESIZE_TOOL) + " --size 5x3 --format png -- - - <" + Quoted(At(In)) + " >" + Quoted(At("out.png"));
    ASSERT_EQ(std::system(Command.c_str()), 0);
    int W = 0, H = 0;
    EXPECT_EQ(ReadPicture(At("out.png"), W, H), Soft);
  }
}

// A FIFO as input: with no program writing to it the tool fails at once (it never waits on
// opening it); with a writer (one still waiting in its open counts) it reads the picture
// the writer sends.
TEST_F(Pix32Resize, FifoInputs) {
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  // A plain blocking open would wait here for ever, as no writer exists; the test would then hang
  // instead of failing.
  const TRun Alone = Run({At("fifo"), At("out.png")});
  EXPECT_EQ(Alone.Status, 1);
  EXPECT_NE(Alone.Err.find("nothing to read"), std::string::npos) << Alone.Err;
  EXPECT_FALSE(fs::exists(At("out.png")));

  const TPixels Soft = PremultipliedAll(RandomStraight(5 * 3, 17));
  WritePng(At("in.png"), 5, 3, Soft);
  WriteBmp("in.bmp", 5, 3, 32, RandomStraight(5 * 3, 17));
  for (const char* In : {"in.png", "in.bmp"}) {
    SCOPED_TRACE(In);
    const std::string Bytes = ReadFile(At(In));
    // Runs beside the tool, because opening a FIFO for writing waits until someone opens it for
    // reading.
    std::thread Writer([&] {
      // A writer waiting in its open counts as one: the tool's reads wait for its data.
      const int Fd = ::open(At("fifo").c_str(), O_WRONLY | O_CLOEXEC);
      EXPECT_EQ(::write(Fd, Bytes.data(), Bytes.size()), ssize_t(Bytes.size()));
      ::close(Fd);
    });
    const TRun R = Run({"--size", "5x3", At("fifo"), At("out.png")});
    // Opening for reading with O_NONBLOCK returns at once and frees a writer still waiting in its
    // open, so the join cannot hang. The descriptor stays open until after the join, since writing
    // to a FIFO that nobody reads raises SIGPIPE.
    const int Release = ::open(At("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // should the tool not open it
    Writer.join();
    ::close(Release);
    ASSERT_EQ(R.Status, 0) << R.Err;
    int W = 0, H = 0;
    EXPECT_EQ(ReadPicture(At("out.png"), W, H), Soft);
  }
}

// A BMP file that claims more than it holds fails at once, with nothing allocated for the
// claim: a 70-byte file whose header claims 16384 x 16384 x 32 bits (1 GiB), a file cut
// inside its rows (read as far as it goes with --allow-truncated). An RLE file may rightly
// make a large picture from a few bytes and is read as far as it goes.
TEST_F(Pix32Resize, BmpClaimsAreHeldAgainstTheFile) {
  pix32test::TBmpSpec Huge;
  Huge.Width = Huge.Height = 16384;
  Huge.BitCount = 32;
  Huge.RawPixelData = std::vector<uint8_t>(16, 0);
  pix32test::WriteBytes(At("huge.bmp"), pix32test::BuildBmp(Huge));
  pix32test::TBmpSpec Cut;
  Cut.Width = 5, Cut.Height = 4, Cut.BitCount = 24;
  Cut.Pixels = RandomStraight(20, 1);
  std::vector<uint8_t> CutBytes = pix32test::BuildBmp(Cut);
  CutBytes.resize(CutBytes.size() - 3);
  pix32test::WriteBytes(At("cut.bmp"), CutBytes);
  const std::pair<const char*, const char*> Cases[] = {
      {"huge.bmp", "its headers announce 1073741824 bytes of pixels for 16384 x 16384, the file holds 16"},
      {"cut.bmp", "its headers announce 64 bytes of pixels for 5 x 4, the file holds 61"},
  };
  for (const auto& [Name, Message] : Cases) {
    SCOPED_TRACE(Name);
    const TRun R = Run({At(Name), At("out.bmp")});
    EXPECT_EQ(R.Status, 1);
    EXPECT_TRUE(OneErrorLine(R.Err)) << R.Err;
    EXPECT_NE(R.Err.find(Message), std::string::npos) << R.Err;
    EXPECT_FALSE(fs::exists(At("out.bmp")));
  }
  const TRun Allowed =
      Run({At("cut.bmp"), At("out.bmp"), "--size", "5x4", "--resampler", "nearest", "--allow-truncated"});
  ASSERT_EQ(Allowed.Status, 0) << Allowed.Err;
  EXPECT_NE(Allowed.Err.find("warning"), std::string::npos) << Allowed.Err;
  int W = 0, H = 0;
  const TPixels Kept = ReadResult(At("out.bmp"), W, H);
  EXPECT_EQ(Kept[0], 0xFF000000u);  // the top row, stored last, is where the data ran out

  pix32test::TBmpSpec Rle;
  Rle.Width = Rle.Height = 4096;
  Rle.BitCount = 8;
  Rle.Compression = pix32test::BmpRle8;
  Rle.Palette = {0x00FF0000};
  Rle.RawPixelData = std::vector<uint8_t>{0, 1};  // end of bitmap: every pixel untouched
  pix32test::WriteBytes(At("rle.bmp"), pix32test::BuildBmp(Rle));
  const TRun R = Run({At("rle.bmp"), At("out.bmp"), "--size", "2x2"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(ReadResult(At("out.bmp"), W, H), TPixels(4, 0xFF000000));  // untouched pixels are 0, drawn opaque
}

}  // namespace

// --- no lost file, no silent damage, no option taken for another

// Every output is planned before anything is written: an empty name, two inputs meeting in
// one output (by extension, by content, by letter case) and an output that is an input are
// refused with both files named, and nothing changes; --overwrite goes on, reading the
// inputs first.
TEST_F(Pix32Resize, OutputsThatWouldLoseAFileAreRefused) {
  const TPixels A = OpaqueAll(RandomStraight(4 * 3, 5)), B = OpaqueAll(RandomStraight(4 * 3, 6));
  fs::create_directories(Dir / "d");
  WritePng(At("d/a.png"), 4, 3, A);
  WritePng(At("d/x.jpg"), 4, 3, B);  // a PNG under a JPEG's name
  TFileSink Jpeg;
  pix32tool::EncodeJpeg({B.data(), 4, 3, 4}, 90, Jpeg);
  pix32test::WriteBytes(At("d/a.jpg"), Jpeg.Bytes);
  pix32test::WriteBytes(At("d/b.JPG"), Jpeg.Bytes);
  pix32test::WriteBytes(At("d/b.jpg"), Jpeg.Bytes);
  WritePng(At("d/x.png"), 4, 3, A);
  const auto Q = [&](const char* Rel) { return "'" + At(Rel) + "'"; };
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Message;  // of the refusal
  };
  const TCase Cases[] = {
      {"empty output", {At("d/a.png"), ""}, "the output name for " + Q("d/a.png") + " is empty"},
      {"two extensions, one format",
       {"-o", At("out"), "--format", "png", At("d/a.jpg"), At("d/a.png")},
       Q("d/a.jpg") + " and " + Q("d/a.png") + " would both be written to " + Q("out/a.png")},
      {"a name that hides its format",
       {"-o", At("out"), At("d/x.jpg"), At("d/x.png")},
       Q("d/x.jpg") + " and " + Q("d/x.png") + " would both be written to " + Q("out/x.png")},
      {"names apart by letter case",
       {"-o", At("out"), At("d/b.JPG"), At("d/b.jpg")},
       Q("d/b.JPG") + " and " + Q("d/b.jpg") + " would both be written to " + Q("out/b.jpg")},
      {"over its own input",
       {"-o", At("d"), At("d/a.png")},
       Q("d/a.png") + ", the output of " + Q("d/a.png") + ", is that input itself"},
      {"over another job's input",
       {"-o", At("d"), "--format", "png", At("d/x.jpg"), At("d/x.png")},
       Q("d/x.png") + ", the output of " + Q("d/x.jpg") + ", is the input " + Q("d/x.png")},
      {"a single output over its input",
       {At("d/a.png"), At("d/a.png")},
       Q("d/a.png") + ", the output of " + Q("d/a.png") + ", is that input itself"},
  };
  const std::string Before = ReadFile(At("d/a.png")) + ReadFile(At("d/x.png"));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRun R = Run(C.Args);
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Err.rfind("pix32-resize: " + C.Message, 0), 0u) << R.Err;
    EXPECT_FALSE(fs::exists(Dir / "out"));
    EXPECT_EQ(ReadFile(At("d/a.png")) + ReadFile(At("d/x.png")), Before);
  }

  // --overwrite: every input is read before an output replaces one of them.
  const TRun R = Run({"-o", At("d"), "--format", "png", "--size", "4x3", "--overwrite", "-j", "2", At("d/x.jpg"),
                      At("d/x.png"), At("d/a.png")});
  EXPECT_EQ(R.Status, 0) << R.Err;
  int W = 0, H = 0;
  const TPixels Out = ReadPicture(At("d/x.png"), W, H);
  EXPECT_TRUE(Out == A || Out == B);  // one of the two, whole
  EXPECT_EQ(ReadPicture(At("d/a.png"), W, H), A);
}

// Damaged data and inputs past the ceiling are refused in one line that names the option
// that reads them; allowed, a damaged file is read with a warning.
TEST_F(Pix32Resize, DamagedAndOversizedInputsAreRefused) {
  TFileSink Jpeg;
  const TPixels P = OpaqueAll(RandomStraight(64 * 64, 8));
  pix32tool::EncodeJpeg({P.data(), 64, 64, 64}, 90, Jpeg);
  std::vector<uint8_t> Bad = Jpeg.Bytes;
  for (size_t I = Bad.size() / 2; I < Bad.size() / 2 + 8; I += 2) Bad[I] = 0xFF, Bad[I + 1] = 0;
  pix32test::WriteBytes(At("bad.jpg"), Bad);
  WritePng(At("big.png"), 64, 64, P);
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Stdin;  // a file sent to standard input, or none
    int Status;
    std::string Err;  // the start of standard error
  };
  const TCase Cases[] = {
      {"damaged",
       {At("bad.jpg"), At("out.png")},
       "",
       1,
       "pix32-resize: cannot read '" + At("bad.jpg") +
           "': the JPEG data is damaged (Corrupt JPEG data: bad Huffman code)"},
      {"damaged, allowed",
       {"--allow-corrupt", At("bad.jpg"), At("out.png")},
       "",
       0,
       "pix32-resize: warning: '" + At("bad.jpg") +
           "': the JPEG data is damaged (Corrupt JPEG data: bad Huffman code); read as its library repairs it"},
      {"a file past the ceiling",
       {"--max-input-size", "1K", At("big.png"), At("out.png")},
       "",
       1,
       "pix32-resize: cannot read '" + At("big.png") +
           "': it runs past the 1 KiB an input may take (--max-input-size)"},
      {"a stream past the ceiling",
       {"--max-input-size", "1K", "--format", "png", "-", At("out.png")},
       "big.png",
       1,
       "pix32-resize: cannot read 'standard input': it runs past the 1 KiB an input may take (--max-input-size)"},
      {"under the ceiling", {"--max-input-size", "1M", At("big.png"), At("out.png")}, "", 0, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove(At("out.png"));
    std::string Command = Quoted(PIX32_RESIZE_TOOL);
    for (const std::string& A : C.Args) Command += " " + Quoted(A);
    if (!C.Stdin.empty()) Command += " <" + Quoted(At(C.Stdin));
    Command += " 2>" + Quoted(At(".err"));
    const int Raw = std::system(Command.c_str());
    const std::string Err = ReadFile(At(".err"));
    EXPECT_EQ(WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, C.Status) << Err;
    EXPECT_EQ(Err.rfind(C.Err, 0), 0u) << Err;
    EXPECT_EQ(fs::exists(At("out.png")), C.Status == 0);
  }
}

// Option values that are empty, out of range or at the ends of their type: refused in one
// line, or taken as they say.
TEST_F(Pix32Resize, OptionValuesAreTakenAsTheySay) {
  WriteBmp("in.bmp", 4, 4, 24, RandomStraight(16, 3));
  const std::string In = At("in.bmp"), Out = At("out.bmp");
  pix32test::WriteBytes(At("file"), {1});
  struct TCase {
    std::vector<std::string> Args;
    int Status;
    std::string Err;  // the start of standard error's first line
  };
  const TCase Cases[] = {
      {{In, Out, "--size", ""}, 2, "pix32-resize: the value of --size is empty"},
      {{In, Out, "--format", ""}, 2, "pix32-resize: the value of --format is empty"},
      {{In, Out, "--src-rect", ""}, 2, "pix32-resize: the value of --src-rect is empty"},
      {{In, Out, "--kernel", ""}, 2, "pix32-resize: the value of --kernel is empty"},
      {{In, Out, "--resampler", ""}, 2, "pix32-resize: the value of --resampler is empty"},
      {{In, "--name", "", "-o", At("out")}, 2, "pix32-resize: the value of --name is empty"},
      {{In, "-o", ""}, 2, "pix32-resize: the value of --output-dir is empty"},
      {{In, Out, "-j", ""}, 2, "pix32-resize: the value of --jobs is empty"},
      {{In, Out, "-j", "100000"}, 2, "pix32-resize: --jobs 100000 is not a number of files from 1 to 1024"},
      {{In, Out, "--max-input-size", "1T"}, 2, "pix32-resize: --max-input-size 1T is not a size in bytes"},
      {{"-o", At("file"), In}, 2, "pix32-resize: the output folder '" + At("file") + "' is a file, not a folder"},
      {{In, Out, "--resampler", "kernel", "--kernel", "gaussian", "--kernel-param", "Sigma=0.1"}, 0, ""},
      {{In, Out, "--resampler", "kernel", "--kernel", "gaussian", "--kernel-param", "Sigma=8"}, 0, ""},
      {{In, Out, "--src-rect=-2147483648,-2147483648,2147483647,2147483647"},
       0,
       "pix32-resize: warning: '" + In + "': the source rectangle lies partly outside the 4x4 picture"},
  };
  for (const TCase& C : Cases) {
    std::string Name;
    for (const auto& A : C.Args) Name += A + " ";
    SCOPED_TRACE(Name);
    fs::remove(Out);
    const TRun R = Run(C.Args);
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    EXPECT_EQ(R.Err.rfind(C.Err, 0), 0u) << R.Err;
    if (C.Status != 0) continue;
    int W = 0, H = 0;
    ReadResult(Out, W, H);
    EXPECT_EQ(W, 256);  // the default size, whatever the rectangle
    EXPECT_EQ(H, 256);
  }
}

// A batch none of whose files could be read says so, not that the others were written.
TEST_F(Pix32Resize, ABatchThatWritesNothingSaysSo) {
  const TRun R = Run({"-o", At("out"), At("missing-1.png"), At("missing-2.png")});
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("pix32-resize: none of the 2 files was written\n"), std::string::npos) << R.Err;
}

namespace {

// The JPEG of Picture with Exif spliced in as an APP1 segment after its start marker.
std::vector<uint8_t> JpegWithExif(int W, int H, const TPixels& Picture, const std::vector<uint8_t>& Exif) {
  TFileSink Sink;
  pix32tool::EncodeJpeg({Picture.data(), W, H, W}, 100, Sink);
  const size_t Length = Exif.size() + 2;
  std::vector<uint8_t> Segment = {0xFF, 0xE1, uint8_t(Length >> 8), uint8_t(Length)};
  Segment.insert(Segment.end(), Exif.begin(), Exif.end());
  Sink.Bytes.insert(Sink.Bytes.begin() + 2, Segment.begin(), Segment.end());
  return Sink.Bytes;
}

// Near enough for JPEG's loss on flat quarters of saturated colour.
bool Near(uint32_t A, uint32_t B) {
  for (int S = 0; S < 32; S += 8)
    if (std::abs(int((A >> S) & 0xFF) - int((B >> S) & 0xFF)) > 24) return false;
  return true;
}

}  // namespace

// Each of the eight EXIF orientations is turned upright, the size given applying to the
// upright picture; --no-rotate keeps the stored pixels.
TEST_F(Pix32Resize, ExifOrientationTurnsThePictureUpright) {
  const int W = 48, H = 32;
  const uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, White = 0xFFFFFFFF;
  TPixels Stored(W * H);  // quarters: red, green above blue, white
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Stored[Y * W + X] = Y < H / 2 ? (X < W / 2 ? Red : Green) : (X < W / 2 ? Blue : White);
  struct TCase {
    int Orientation;
    uint32_t TopLeft, TopRight;
  };
  const TCase Cases[] = {{1, Red, Green}, {2, Green, Red}, {3, White, Blue},  {4, Blue, White},
                         {5, Red, Blue},  {6, Blue, Red},  {7, White, Green}, {8, Green, White}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE("orientation " + std::to_string(C.Orientation));
    pix32test::WriteBytes(At("in.jpg"), JpegWithExif(W, H, Stored, pix32test::ExifWithOrientation(C.Orientation)));
    const bool Swaps = C.Orientation >= 5;
    // Half the upright width: the sides come out swapped for a quarter turn.
    const TRun R = Run({At("in.jpg"), At("out.bmp"), "--size", Swaps ? "16x24" : "24x16", "--resampler", "nearest"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    int OW = 0, OH = 0;
    const TPixels Out = ReadResult(At("out.bmp"), OW, OH);
    ASSERT_EQ(OW, Swaps ? 16 : 24);
    ASSERT_EQ(OH, Swaps ? 24 : 16);
    EXPECT_TRUE(Near(Out[0], C.TopLeft)) << std::hex << Out[0];
    EXPECT_TRUE(Near(Out[OW - 1], C.TopRight)) << std::hex << Out[OW - 1];

    const TRun Kept = Run({At("in.jpg"), At("kept.bmp"), "--size", "48x32", "--no-rotate"});
    ASSERT_EQ(Kept.Status, 0) << Kept.Err;
    const TPixels Raw = ReadResult(At("kept.bmp"), OW, OH);
    ASSERT_EQ(OW, W);
    EXPECT_TRUE(Near(Raw[0], Red) && Near(Raw[W - 1], Green)) << "as stored";
  }
}

namespace {

// The picture of a PNG, JPEG or WebP file and what its reader found beside it.
TPixels ReadWithMetadata(const std::string& Path, int& W, int& H, pix32tool::TDecoded& Found) {
  const std::string Bytes = ReadFile(Path);
  TPixels P;
  const auto Allocate = [&](int AW, int AH) {
    P.assign(size_t(AW) * AH, 0);
    W = AW, H = AH;
    return P.data();
  };
  const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
  const auto Format = pix32tool::FormatFromContent(Data, Bytes.size());
  Found = Format == pix32tool::ifPng    ? pix32tool::DecodePng(Data, Bytes.size(), Allocate)
          : Format == pix32tool::ifWebp ? pix32tool::DecodeWebp(Data, Bytes.size(), Allocate)
                                        : pix32tool::DecodeJpeg(Data, Bytes.size(), Allocate);
  return P;
}

}  // namespace

// A picture with an ICC profile comes out in sRGB with no profile; --keep-profile leaves
// its colours and writes the profile into the output.
TEST_F(Pix32Resize, IccProfilesAreAppliedOrKept) {
  const int W = 8, H = 8;
  const std::vector<uint8_t> Icc = pix32test::LinearRgbProfile();
  const TPixels Grey(W * H, 0xFF808080u);
  TFileSink Png, Jpeg;
  pix32tool::EncodePng({Grey.data(), W, H, W}, Png, {}, {{}, {}, Icc});
  pix32tool::EncodeJpeg({Grey.data(), W, H, W}, 100, Jpeg, {{}, {}, Icc});
  pix32test::WriteBytes(At("in.png"), Png.Bytes);
  pix32test::WriteBytes(At("in.jpg"), Jpeg.Bytes);
  struct TCase {
    const char* In;
    const char* Out;
    bool Keep;
    int Level;  // of each colour channel
  };
  const TCase Cases[] = {{"in.png", "out.png", false, 188},
                         {"in.png", "out.png", true, 128},
                         {"in.jpg", "out.jpg", false, 188},
                         {"in.jpg", "out.jpg", true, 128},
                         {"in.png", "out.jpg", true, 128}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.In) + " to " + C.Out + (C.Keep ? " keeping the profile" : ""));
    std::vector<std::string> Args = {At(C.In), At(C.Out), "--size", "8x8"};
    if (C.Keep) Args.push_back("--keep-profile");
    const TRun R = Run(Args);
    ASSERT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    int OW = 0, OH = 0;
    pix32tool::TDecoded Found;
    const TPixels Out = ReadWithMetadata(At(C.Out), OW, OH, Found);
    for (int S = 0; S < 24; S += 8) EXPECT_NEAR(int((Out[0] >> S) & 0xFF), C.Level, 2) << std::hex << Out[0];
    EXPECT_EQ(Found.Icc, C.Keep ? Icc : std::vector<uint8_t>());
  }
}

// EXIF and XMP are left out unless --keep-metadata, which keeps them in PNG, JPEG and WebP with
// the orientation set upright for the turned pixels (and as stored under --no-rotate).
TEST_F(Pix32Resize, MetadataIsStrippedOrKept) {
  const int W = 6, H = 4;
  const TPixels Grey(W * H, 0xFF808080u);
  const std::vector<uint8_t> Exif = pix32test::ExifWithOrientation(6);
  const std::string Xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>a photo</x:xmpmeta>";
  TFileSink Png, Jpeg;
  pix32tool::EncodePng({Grey.data(), W, H, W}, Png, {}, {Exif, Xmp, {}});
  pix32tool::EncodeJpeg({Grey.data(), W, H, W}, 90, Jpeg, {Exif, Xmp, {}});
  pix32test::WriteBytes(At("in.png"), Png.Bytes);
  pix32test::WriteBytes(At("in.jpg"), Jpeg.Bytes);
  TFileSink Webp;
  pix32tool::EncodeWebp({Grey.data(), W, H, W}, 90, true, Webp, {Exif, Xmp, {}});
  pix32test::WriteBytes(At("in.webp"), Webp.Bytes);
  struct TCase {
    const char* In;
    const char* Out;
    std::vector<std::string> Options;
    int Orientation;  // 0: no EXIF in the output
  };
  const TCase Cases[] = {
      {"in.png", "out.png", {}, 0},
      {"in.jpg", "out.jpg", {}, 0},
      {"in.png", "out.jpg", {"--keep-metadata"}, 1},
      {"in.jpg", "out.png", {"--keep-metadata"}, 1},
      {"in.png", "out.webp", {"--keep-metadata"}, 1},
      {"in.webp", "out.jpg", {"--keep-metadata"}, 1},
      {"in.jpg", "out.jpg", {"--keep-metadata", "--no-rotate"}, 6},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.In) + " to " + C.Out);
    std::vector<std::string> Args = {At(C.In), At(C.Out), "--size", "50%"};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    const TRun R = Run(Args);
    ASSERT_EQ(R.Status, 0) << R.Err;
    int OW = 0, OH = 0;
    pix32tool::TDecoded Found;
    ReadWithMetadata(At(C.Out), OW, OH, Found);
    EXPECT_EQ(OW, C.Orientation == 6 ? 3 : 2) << "the picture turned unless --no-rotate";
    EXPECT_EQ(Found.Orientation, C.Orientation == 0 ? 1 : C.Orientation);
    EXPECT_EQ(Found.Exif.empty(), C.Orientation == 0);
    EXPECT_EQ(Found.Xmp, C.Orientation == 0 ? "" : Xmp);
  }
}

// GIF (and TIFF) are read, from a file or a pipe, and written as PNG when no format is
// asked for; an animation gives its first frame with a warning; neither is written.
TEST_F(Pix32Resize, GifIsReadButNotWritten) {
  // 1 x 1, palette red and black, each frame the pixel of index Frame.
  std::string Gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00", 19);
  for (const char* Lzw : {"\x02\x02\x44\x01\x00", "\x02\x02\x4C\x01\x00"})  // index 0, then 1
    Gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10) + std::string(Lzw, 5);
  Gif += ';';
  pix32test::WriteBytes(At("in.gif"), std::vector<uint8_t>(Gif.begin(), Gif.end()));
  const TRun R = Run({At("in.gif"), "-o", At("out"), "--size", "1x1"});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Err.find("only the first is read"), std::string::npos) << R.Err;
  int W = 0, H = 0;
  TPixels Out = ReadPicture(At("out/in.png"), W, H);
  EXPECT_EQ(Out, TPixels{0xFFFF0000u});
  // The frame's table of two stays indexed, exactly, as its one colour.
  int OW = 0, OH = 0;
  pix32tool::TDecoded Found;
  ReadWithMetadata(At("out/in.png"), OW, OH, Found);
  EXPECT_TRUE(Found.Channels == (pix32tool::TChannels{pix32tool::ckPalette, 1, false}));

  const std::string Piped = Quoted(PIX32_RESIZE_TOOL) + " - " + Quoted(At("piped.bmp")) +
                            " --size 1x1 -q 2>/dev/null <" + Quoted(At("in.gif"));
  ASSERT_EQ(std::system(Piped.c_str()), 0);
  Out = ReadResult(At("piped.bmp"), W, H);
  EXPECT_EQ(Out, TPixels{0xFFFF0000u});

  const TRun Refused = Run({At("in.gif"), At("out.gif")});
  EXPECT_EQ(Refused.Status, 2);
  EXPECT_NE(Refused.Err.find("gif is read but not written"), std::string::npos) << Refused.Err;
  // A name without an extension tells no format: refused, not written as BMP.
  const TRun Bare = Run({At("in.gif"), At("bare"), "--size", "1x1"});
  EXPECT_NE(Bare.Status, 0);
  EXPECT_NE(Bare.Err.find("its name has no extension"), std::string::npos) << Bare.Err;
  EXPECT_FALSE(fs::exists(At("bare")));
}

// A JPEG reduced to half or less is decoded smaller first: the result has the size asked
// for, close to the full decode's but not its bytes; --exact gives the full decode's, and
// the size of a relative geometry is the full picture's.
TEST_F(Pix32Resize, JpegShrinksOnLoadUnlessExact) {
  const int W = 64, H = 48;
  TPixels Smooth(W * H);
  for (int I = 0; I < W * H; ++I) Smooth[I] = 0xFF000000u | uint32_t(I % W * 4) << 16 | uint32_t(I / W * 5) << 8 | 90;
  TFileSink Sink;
  pix32tool::EncodeJpeg({Smooth.data(), W, H, W}, 95, Sink);
  pix32test::WriteBytes(At("in.jpg"), Sink.Bytes);
  for (const char* Size : {"16x12", "25%", "16"}) {
    SCOPED_TRACE(Size);
    ASSERT_EQ(Run({At("in.jpg"), At("shrunk.bmp"), "--size", Size}).Status, 0);
    ASSERT_EQ(Run({At("in.jpg"), At("exact.bmp"), "--size", Size, "--exact"}).Status, 0);
    int SW = 0, SH = 0, EW = 0, EH = 0;
    const TPixels Shrunk = ReadResult(At("shrunk.bmp"), SW, SH), Exact = ReadResult(At("exact.bmp"), EW, EH);
    ASSERT_EQ(SW, 16);
    ASSERT_EQ(SH, 12);
    ASSERT_EQ(EW, 16);
    ASSERT_EQ(EH, 12);
    EXPECT_NE(Shrunk, Exact);
    for (size_t I = 0; I < Shrunk.size(); ++I) ASSERT_TRUE(Near(Shrunk[I], Exact[I])) << I;
  }
}

// A same-size run copies a soft-alpha picture's straight pixels exactly, colour under low
// alpha included; a resize of the same file takes the premultiplied road.
TEST_F(Pix32Resize, SameSizeCopiesStraightPixelsExactly) {
  const int W = 13, H = 9;
  TPixels Straight = RandomStraight(W * H, 51);
  for (size_t I = 0; I < Straight.size(); I += 3) Straight[I] = (Straight[I] & 0x00FFFFFFu) | 0x03000000u;
  // Written as they are: the view says the pixels are straight already.
  TFileSink Sink;
  pix32tool::TPictureView In{Straight.data(), W, H, W, true};
  pix32tool::EncodePng(In, Sink);
  pix32test::WriteBytes(At("in.png"), Sink.Bytes);
  const auto ReadStraight = [&](const std::string& Path) {
    const std::string Bytes = ReadFile(Path);
    const auto* Data = reinterpret_cast<const uint8_t*>(Bytes.data());
    pix32tool::TDecodeLimits Limits;
    Limits.Straight = true;
    TPixels P;
    const auto Allocate = [&](int AW, int AH) {
      P.assign(size_t(AW) * AH, 0);
      return P.data();
    };
    if (pix32tool::FormatFromContent(Data, Bytes.size()) == pix32tool::ifPng)
      pix32tool::DecodePng(Data, Bytes.size(), Allocate, Limits);
    else
      pix32tool::DecodeWebp(Data, Bytes.size(), Allocate, Limits);
    return P;
  };
  ASSERT_EQ(ReadStraight(At("in.png")), Straight);
  for (const std::vector<std::string>& Args :
       {std::vector<std::string>{At("in.png"), At("out.png"), "--size", "13x9"},
        std::vector<std::string>{At("in.png"), At("out.webp"), "--lossless", "--size", "100%"}}) {
    SCOPED_TRACE(Args[1]);
    const TRun R = Run(Args);
    ASSERT_EQ(R.Status, 0) << R.Err;
    TPixels Out = ReadStraight(Args[1]), Expected = Straight;
    // Lossless WebP drops the colour where alpha is 0.
    if (Args[1].ends_with(".webp"))
      for (uint32_t& P : Expected)
        if (P >> 24 == 0) P = 0;
    EXPECT_EQ(Out, Expected);
  }
}

namespace {

// The channels a PNG, JPEG or WebP file stores, as its reader reports them, and its pixels.
pix32tool::TChannels ChannelsOf(const std::string& Path, TPixels* Pixels = nullptr) {
  int W = 0, H = 0;
  pix32tool::TDecoded Found;
  const TPixels P = ReadWithMetadata(Path, W, H, Found);
  if (Pixels) *Pixels = P;
  return Found.Channels;
}

// Premultiplied grey pixels, random levels (and random alpha unless Opaque).
TPixels RandomGrey(int Count, uint32_t Seed, bool Opaque) {
  TPixels P = RandomStraight(size_t(Count), Seed);
  for (uint32_t& V : P) V = (Opaque ? 0xFF000000u : V & 0xFF000000u) | (V & 0xFF) * 0x010101u;
  return PremultipliedAll(P);
}

void WriteEncoded(const std::string& Path, const TPixels& Picture, int W, int H, pix32tool::TImageFormat Format,
                  pix32tool::TChannelPlan Plan) {
  TFileSink Sink;
  const pix32tool::TPictureView View{Picture.data(), W, H, W};
  if (Format == pix32tool::ifJpeg)
    pix32tool::EncodeJpeg(View, 95, Sink, {}, Plan);
  else
    pix32tool::EncodePng(View, Sink, {}, {}, Plan);
  pix32test::WriteBytes(Path, Sink.Bytes);
}

double MeanDifference(const TPixels& A, const TPixels& B) {
  double Sum = 0;
  for (size_t I = 0; I < A.size(); ++I)
    for (int S = 0; S < 32; S += 8) Sum += std::abs(int((A[I] >> S) & 0xFF) - int((B[I] >> S) & 0xFF));
  return Sum / (double(A.size()) * 4);
}

}  // namespace

// A grey input is written grey where the format has grey (PNG, JPEG), with the pixels that
// colour would have held; WebP and --no-keep-channels write colour; an opaque picture is
// written without alpha either way.
TEST_F(Pix32Resize, KeepChannelsWritesGreyInputsGrey) {
  const int W = 19, H = 11;
  using pix32tool::ckColour, pix32tool::ckColourAlpha, pix32tool::ckGrey, pix32tool::ckGreyAlpha;
  WriteEncoded(At("grey.png"), RandomGrey(W * H, 61, true), W, H, pix32tool::ifPng, {pix32tool::cfGrey});
  WriteEncoded(At("soft.png"), RandomGrey(W * H, 62, false), W, H, pix32tool::ifPng, {pix32tool::cfGrey});
  TPixels Smooth(W * H);
  for (int I = 0; I < W * H; ++I) Smooth[I] = 0xFF000000u | uint32_t(I % W * 12 + I / W) * 0x010101u;
  WriteEncoded(At("grey.jpg"), Smooth, W, H, pix32tool::ifJpeg, {pix32tool::cfGrey});
  WriteBmp("opaque.bmp", W, H, 32, OpaqueAll(RandomStraight(W * H, 63)));
  ASSERT_EQ(ChannelsOf(At("grey.png")).Kind, ckGrey);
  ASSERT_EQ(ChannelsOf(At("soft.png")).Kind, ckGreyAlpha);
  ASSERT_EQ(ChannelsOf(At("grey.jpg")).Kind, ckGrey);
  const struct {
    const char* In;
    const char* Out;
    std::vector<std::string> Options;
    pix32tool::TChannelKind Kept;
  } Cases[] = {
      {"grey.png", "out.png", {}, ckGrey},
      {"soft.png", "out.png", {}, ckGreyAlpha},
      {"grey.jpg", "out.jpg", {}, ckGrey},
      {"grey.png", "out.jpg", {}, ckGrey},
      {"grey.jpg", "out.png", {}, ckGrey},
      {"soft.png", "out.jpg", {}, ckGrey},  // laid over black, still grey
      {"grey.png", "out.webp", {"--lossless"}, ckColour},
      {"grey.png", "out.png", {"--no-keep-channels"}, ckColour},
      {"soft.png", "out.png", {"--no-keep-channels"}, ckColourAlpha},
      {"grey.jpg", "out.jpg", {"--keep-channels", "--no-keep-channels"}, ckColour},
      {"opaque.bmp", "out.png", {}, ckColour},
  };
  for (const auto& C : Cases) {
    for (const char* Size : {"40x23", "9x5", "19x11"}) {  // 19x11: the straight copy
      SCOPED_TRACE(std::string(C.In) + " to " + C.Out + " at " + Size);
      std::vector<std::string> Args = {At(C.In), At(C.Out), "--size", Size};
      Args.insert(Args.end(), C.Options.begin(), C.Options.end());
      const TRun R = Run(Args);
      ASSERT_EQ(R.Status, 0) << R.Err;
      EXPECT_EQ(R.Err, "");
      TPixels Out;
      EXPECT_EQ(ChannelsOf(At(C.Out), &Out).Kind, C.Kept);
      // The pixels are the resize's: those of the same run into a BMP.
      ASSERT_EQ(Run({At(C.In), At("same.bmp"), "--size", Size}).Status, 0);
      int BW = 0, BH = 0;
      TPixels Resized = ReadResult(At("same.bmp"), BW, BH);
      if (std::string(C.Out).ends_with(".jpg"))
        for (uint32_t& P : Resized) P |= 0xFF000000u;  // JPEG holds the colour laid over black
      ASSERT_EQ(Out.size(), Resized.size());
      if (std::string(C.Out).ends_with(".jpg"))
        EXPECT_LT(MeanDifference(Out, Resized), 3);
      else
        EXPECT_EQ(Out, Resized);
    }
  }
}

// Grey pixels that their ICC profile colours are written in colour; --keep-profile leaves
// them grey, and they are written grey.
TEST_F(Pix32Resize, KeepChannelsChecksGreyAfterTheProfile) {
  const int W = 8, H = 6;
  const TPixels Grey(W * H, 0xFF808080u);
  TFileSink Sink;
  pix32tool::EncodePng({Grey.data(), W, H, W}, Sink, {}, {{}, {}, pix32test::TintedRgbProfile()}, {pix32tool::cfGrey});
  pix32test::WriteBytes(At("in.png"), Sink.Bytes);
  for (const bool Keep : {false, true}) {
    SCOPED_TRACE(Keep ? "profile kept" : "converted to sRGB");
    std::vector<std::string> Args = {At("in.png"), At("out.png"), "--size", "4x3"};
    if (Keep) Args.push_back("--keep-profile");
    ASSERT_EQ(Run(Args).Status, 0);
    TPixels Out;
    EXPECT_EQ(ChannelsOf(At("out.png"), &Out).Kind, Keep ? pix32tool::ckGrey : pix32tool::ckColour);
    EXPECT_NEAR(int(Out[0] >> 16 & 0xFF), Keep ? 128 : 188, 2);
    EXPECT_NEAR(int(Out[0] & 0xFF), 128, 2);
  }
}

// --no-keep-channels writes what the colour encoders write for the resized pixels, byte for
// byte, whatever the input stores.
TEST_F(Pix32Resize, NoKeepChannelsWritesTheColourEncodersBytes) {
  const int W = 16, H = 12;
  WriteEncoded(At("grey.png"), RandomGrey(W * H, 71, false), W, H, pix32tool::ifPng, {pix32tool::cfGrey});
  WriteEncoded(At("indexed.png"), PremultipliedAll(OpaqueAll(RandomStraight(W * H, 72))), W, H, pix32tool::ifPng,
               {pix32tool::cfPalette, 200});
  ASSERT_EQ(ChannelsOf(At("indexed.png")).Kind, pix32tool::ckPalette);
  for (const char* In : {"grey.png", "indexed.png"}) {
    for (const char* Out : {"out.png", "out.jpg"}) {
      SCOPED_TRACE(std::string(In) + " to " + Out);
      ASSERT_EQ(Run({At(In), At(Out), "--size", "23x7", "--no-keep-channels"}).Status, 0);
      ASSERT_EQ(Run({At(In), At("same.bmp"), "--size", "23x7"}).Status, 0);
      int BW = 0, BH = 0;
      const TPixels Resized = ReadResult(At("same.bmp"), BW, BH);
      TFileSink Sink;
      const pix32tool::TPictureView View{Resized.data(), BW, BH, BW};
      if (std::string(Out).ends_with(".jpg"))
        pix32tool::EncodeJpeg(View, 90, Sink);
      else
        pix32tool::EncodePng(View, Sink);
      const std::string Written = ReadFile(At(Out));
      EXPECT_TRUE(Written == std::string(Sink.Bytes.begin(), Sink.Bytes.end()));
    }
  }
}

// Root mean square difference of the channels of two pictures.
double RmsDifference(const TPixels& A, const TPixels& B) {
  double Sum = 0;
  for (size_t I = 0; I < A.size(); ++I)
    for (int S = 0; S < 32; S += 8) {
      const double D = int((A[I] >> S) & 0xFF) - int((B[I] >> S) & 0xFF);
      Sum += D * D;
    }
  return std::sqrt(Sum / (double(A.size()) * 4));
}

// Each pixel as the nearest of Colours (premultiplied) would show it.
TPixels Snapped(TPixels Pixels, const TPixels& Colours) {
  for (uint32_t& P : Pixels) {
    uint32_t Best = Colours[0];
    for (const uint32_t C : Colours)
      if (RmsDifference({P}, {C}) < RmsDifference({P}, {Best})) Best = C;
    P = Best;
  }
  return Pixels;
}

// A palette input stays indexed in PNG with at most its entries: exactly its colours where
// the resize keeps them (nearest), a reduced table where it makes new ones, which shows the
// result about as well as the source's own colours would; JPEG and WebP get colour.
TEST_F(Pix32Resize, KeepChannelsKeepsAPaletteWithinItsEntries) {
  const int W = 12, H = 8;
  // Six colours in blocks of 3 x 2, one of them clear and one translucent.
  const TPixels Colours = {0x00000000u, 0x80C04020u, 0xFF102030u, 0xFFF0E0D0u, 0xFF20C040u, 0xFF8080FFu};
  TPixels Straight(W * H);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Straight[size_t(Y) * W + X] = Colours[(X / 3 + Y / 2 * 4) % Colours.size()];
  WriteEncoded(At("in.png"), PremultipliedAll(Straight), W, H, pix32tool::ifPng, {pix32tool::cfPalette, 6});
  pix32test::TBmpSpec Bmp;
  Bmp.Width = W, Bmp.Height = H, Bmp.BitCount = 8;
  Bmp.Palette = {0x102030, 0xF0E0D0, 0x20C040, 0x8080FF};
  for (int I = 0; I < W * H; ++I) Bmp.Pixels.push_back(uint32_t(I / 3 % 4));
  pix32test::WriteBytes(At("in.bmp"), pix32test::BuildBmp(Bmp));
  const TPixels PngColours = PremultipliedAll(Colours), BmpColours = OpaqueAll(Bmp.Palette);
  const pix32tool::TChannels Stored = ChannelsOf(At("in.png"));
  ASSERT_EQ(Stored.Kind, pix32tool::ckPalette);
  ASSERT_EQ(Stored.Entries, 6);
  const struct {
    const char* In;
    const char* Out;
    std::vector<std::string> Options;
    pix32tool::TChannelKind Kept;
    const TPixels* Source;  // the source's colours; none: the pixels are the resize's exactly
  } Cases[] = {
      {"in.png", "out.png", {"--size", "24x16", "--resampler", "nearest"}, pix32tool::ckPalette, nullptr},
      {"in.png", "out.png", {"--size", "8x6", "--resampler", "nearest"}, pix32tool::ckPalette, nullptr},
      {"in.png", "out.png", {"--size", "12x8"}, pix32tool::ckPalette, nullptr},  // the straight copy
      {"in.png", "out.png", {"--size", "29x17"}, pix32tool::ckPalette, &PngColours},
      {"in.png", "out.png", {"--size", "7x5", "--kernel", "lanczos"}, pix32tool::ckPalette, &PngColours},
      {"in.bmp", "out.png", {"--size", "24x16", "--resampler", "nearest"}, pix32tool::ckPalette, nullptr},
      {"in.bmp", "out.png", {"--size", "31x13"}, pix32tool::ckPalette, &BmpColours},
      {"in.png", "out.webp", {"--size", "24x16", "--lossless"}, pix32tool::ckColourAlpha, nullptr},
  };
  for (const auto& C : Cases) {
    std::string Name = std::string(C.In) + " to " + C.Out;
    for (const std::string& O : C.Options) Name += " " + O;
    SCOPED_TRACE(Name);
    std::vector<std::string> Args = {At(C.In), At(C.Out)};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    const TRun R = Run(Args);
    ASSERT_EQ(R.Status, 0) << R.Err;
    TPixels Out;
    const pix32tool::TChannels Kept = ChannelsOf(At(C.Out), &Out);
    EXPECT_EQ(Kept.Kind, C.Kept);
    if (C.Kept == pix32tool::ckPalette) {
      EXPECT_GE(Kept.Entries, 1);
      EXPECT_LE(Kept.Entries, std::string(C.In) == "in.png" ? 6 : 4);
    }
    Args[1] = At("same.bmp");
    ASSERT_EQ(Run(Args).Status, 0);
    int BW = 0, BH = 0;
    const TPixels Resized = ReadResult(At("same.bmp"), BW, BH);
    ASSERT_EQ(Out.size(), Resized.size());
    if (!C.Source) {
      EXPECT_EQ(Out, Resized);
      continue;
    }
    // Within a quarter of the source's colours' error: the table holds an entry for clear
    // alone and gives opaque pixels opaque entries, which the source's colours need not.
    EXPECT_LT(RmsDifference(Out, Resized), 1.25 * RmsDifference(Snapped(Resized, *C.Source), Resized));
    for (size_t I = 0; I < Out.size(); ++I) {
      if (Resized[I] >> 24 == 0) {
        ASSERT_EQ(Out[I], 0u) << "clear stays clear at " << I;
      }
      if (Resized[I] >> 24 == 255) {
        ASSERT_EQ(Out[I] >> 24, 255u) << "opaque stays opaque at " << I;
      }
    }
  }
  // JPEG has no palette: colour, close to the resize's pixels.
  ASSERT_EQ(Run({At("in.bmp"), At("out.jpg"), "--size", "24x16"}).Status, 0);
  ASSERT_EQ(Run({At("in.bmp"), At("same.bmp"), "--size", "24x16"}).Status, 0);
  TPixels Out;
  EXPECT_EQ(ChannelsOf(At("out.jpg"), &Out).Kind, pix32tool::ckColour);
  int BW = 0, BH = 0;
  EXPECT_LT(MeanDifference(Out, ReadResult(At("same.bmp"), BW, BH)), 3);
}
