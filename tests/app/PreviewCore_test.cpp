// The tool window's work without a window: the command line, the view of a pane, the
// difference of two results.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <sstream>

#include "CommandLine.h"
#include "Compare.h"
#include "PaneView.h"
#include "ResizeWorker.h"
#include "Pix32_Bitmap.h"
#include "graphics/Graphics.h"

namespace {

// The pointers lead into the strings of Args, which must outlive the result and stay unchanged. No
// null pointer ends the list, so callers pass its size along.
std::vector<char*> Argv(std::vector<std::string>& Args) {
  std::vector<char*> V;
  for (std::string& A : Args) V.push_back(A.data());
  return V;
}

TEST(CommandLine, HelpVersionFilesAndBadOptions) {
  struct TCase {
    std::vector<std::string> Args;
    // None when the arguments hold no option that prints and ends the program; FileArguments is
    // then tried on the same arguments.
    std::optional<int> Status;
    const char* Printed;  // the start of what is printed
    std::vector<std::string> Files;
    bool Bad;
  };
  const TCase Cases[] = {
      {{"p"}, {}, "", {}, false},
      {{"p", "a.png", "b c.jpg"}, {}, "", {"a.png", "b c.jpg"}, false},
      {{"p", "--help"}, 0, "usage: pix32-preview [FILE...]", {}, false},
      {{"p", "x.png", "-h"}, 0, "usage: pix32-preview", {}, false},
      {{"p", "--version"}, 0, "pix32-preview 1.", {}, false},
      {{"p", "--", "--help", "-"}, {}, "", {"--help", "-"}, false},
      {{"p", "--zoom", "a.png"}, {}, "", {}, true},
  };
  for (const TCase& C : Cases) {
    // A copy, because Argv needs strings it can point into as writable and the cases are const.
    std::vector<std::string> Args = C.Args;
    std::vector<char*> V = Argv(Args);
    SCOPED_TRACE(Args.back());
    std::ostringstream Out;
    EXPECT_EQ(InfoOption(int(V.size()), V.data(), Out), C.Status);
    // rfind from position 0 tests for a prefix. An empty Printed matches any output, so those
    // cases check nothing about it.
    EXPECT_EQ(Out.str().rfind(C.Printed, 0), 0u) << Out.str();
    if (C.Status) continue;
    if (C.Bad) {
      EXPECT_THROW(FileArguments(int(V.size()), V.data()), EUsageError);
    } else {
      EXPECT_EQ(FileArguments(int(V.size()), V.data()), C.Files);
    }
  }
}

// With the xcb platform and no DISPLAY, Qt cannot start its application object, so a clean exit
// shows that the options are answered before one is needed.
TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
  for (const char* Option : {"--help", "--version"}) {
    const std::string Command =
        std::string("env -u DISPLAY QT_QPA_PLATFORM=xcb '") + PIX32_PREVIEW_PROGRAM + "' " + Option;
    FILE* P = popen(Command.c_str(), "r");
    ASSERT_NE(P, nullptr);
    char Line[256] = {};
    ASSERT_NE(std::fgets(Line, sizeof Line, P), nullptr);
    EXPECT_EQ(pclose(P), 0) << Option;
    EXPECT_EQ(
        std::string(Line).rfind("pix32-preview", 0) == 0 || std::string(Line).rfind("usage: pix32-preview", 0) == 0,
        true)
        << Line;
  }
}

TEST(PaneView, GeometryOfFitAndZoom) {
  struct TCase {
    const char* Name;
    int PaneW, PaneH, PicW, PicH;
    TPaneView View;
    TPaneGeometry Expected;
  };
  // A default view fits the picture: min(200 / 400, 200 / 100) = 0.5 draws it 200 x 50, which
  // leaves (200 - 50) / 2 = 75 above. The small one grows by min(300 / 30, 100 / 20) = 5 to 150 x
  // 100, with 75 at the left. In the last case the numbers after the zoom are the point of the
  // picture, as fractions of its sides, that lies at the pane's middle: 50 - 0 x 320 = 50 and 50 -
  // 0.5 x 160 = -30.
  const TCase Cases[] = {
      {"fit a wide picture", 200, 200, 400, 100, {}, {0.5, 0, 75}},
      {"fit enlarges", 300, 100, 30, 20, {}, {5, 75, 0}},
      {"1:1 centred", 100, 100, 40, 20, {1}, {1, 30, 40}},
      {"8x on the left edge", 100, 100, 40, 20, {8, 0, 0.5}, {8, 50, -30}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TPaneGeometry G = PaneGeometry(C.PaneW, C.PaneH, C.PicW, C.PicH, C.View);
    EXPECT_DOUBLE_EQ(G.Scale, C.Expected.Scale);
    EXPECT_DOUBLE_EQ(G.OriginX, C.Expected.OriginX);
    EXPECT_DOUBLE_EQ(G.OriginY, C.Expected.OriginY);
  }
}

TEST(PaneView, RenderLaysThePictureOverTheBackgroundWithAGridFrom8x) {
  pix32::TBitmap32 Pic;
  Pic.SetSize(2, 1);
  auto* P = reinterpret_cast<uint32_t*>(Pic.Bits());
  P[0] = 0xFF102030;  // opaque
  P[1] = 0x80400000;  // half-transparent red, premultiplied
  struct TCase {
    int Zoom;
    TBackground Background;
    int X, Y;
    // As 0xRRGGBB. Over white, the half-transparent pixel lets (0xFF * 0x7F + 127) / 255 = 0x7F
    // through, so red is 0x40 + 0x7F = 0xBF and the result 0xBF7F7F. At 4x the picture covers 8 x
    // 4 of the pane from (4, 2), which makes that point its first pixel and leaves both corners to
    // the background.
    uint32_t Expected;
  };
  // A 16 x 8 pane: at 8x the two pixels fill it exactly.
  const TCase Cases[] = {
      {8, bgWhite, 3, 3, 0x102030},
      {8, bgWhite, 0, 3, 0x808080},                                            // the grid
      {8, bgWhite, 8, 5, 0x808080},                                            // between the two pixels
      {8, bgWhite, 12, 4, (0x40 + (0xFF * 0x7F + 127) / 255) << 16 | 0x7F7F},  // over white
      {8, bgBlack, 12, 4, 0x400000},
      {4, bgBlack, 4, 2, 0x102030},                         // no grid below 8x, centred
      {4, bgChecker, 0, 0, BackgroundAt(bgChecker, 0, 0)},  // outside the picture
      {4, bgTexture, 15, 7, BackgroundAt(bgTexture, 15, 7)},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Zoom) + "x at " + std::to_string(C.X) + "," + std::to_string(C.Y));
    vcl::TBitmap Target(16, 8);
    TPaneView View;
    View.Zoom = C.Zoom;
    View.Background = C.Background;
    RenderPane(&Pic, Target, View);
    // The mask leaves the top byte of the target out of the comparison.
    EXPECT_EQ(static_cast<const uint32_t*>(Target.ScanLine(C.Y))[C.X] & 0xFFFFFF, C.Expected);
  }
  // The cases above take their background colours from BackgroundAt itself; this shows that the
  // checker does change between two points.
  EXPECT_NE(BackgroundAt(bgChecker, 0, 0), BackgroundAt(bgChecker, 8, 0));
}

TEST(Compare, LargestErrorPsnrAndTheAmplifiedPicture) {
  pix32::TBitmap32 A, B, Small;
  A.SetSize(2, 1);
  B.SetSize(2, 1);
  Small.SetSize(1, 1);
  auto* Pa = reinterpret_cast<uint32_t*>(A.Bits());
  auto* Pb = reinterpret_cast<uint32_t*>(B.Bits());
  Pa[0] = Pb[0] = 0xFF808080;
  Pa[1] = 0xFF000010;
  Pb[1] = 0xFE000013;  // blue off by 3, alpha by 1
  const TDifference D = Compare(A, B, 10);
  ASSERT_NE(D.Picture, nullptr);
  EXPECT_EQ(D.Largest, 3);
  // The squared errors, 9 for blue and 1 for alpha, are averaged over 2 pixels of 4 channels: 10 /
  // 8.
  EXPECT_NEAR(D.Psnr, 10 * std::log10(255.0 * 255.0 / (10.0 / 8)), 1e-9);
  const auto* P = reinterpret_cast<const uint32_t*>(D.Picture->Bits());
  EXPECT_EQ(P[0], 0xFF000000u);
  // Blue is 0x1E = 30, not 40: the alpha's 10 is not added to a colour's own error.
  EXPECT_EQ(P[1], 0xFF0A0A1Eu);  // blue 3 x 10; the alpha's 1 x 10 in every colour
  EXPECT_TRUE(std::isinf(Compare(A, A, 1).Psnr));
  // Pictures of different sizes give no difference picture rather than an exception.
  EXPECT_EQ(Compare(A, Small, 1).Picture, nullptr);
}

}  // namespace

namespace {

// A request made while the worker is busy waits in its pane's slot, and a newer one takes
// its place: only the newest is resized. Done of the first job holds the worker until the
// later requests are in, so that the order does not depend on timing.
TEST(ResizeWorker, ANewerRequestReplacesTheWaitingOne) {
  pix32::TBitmap32 Source;
  Source.SetSize(64, 48);
  // Guards Results, FirstDone and Release, which the callback and the test both use.
  std::mutex Lock;
  std::condition_variable Changed;
  bool FirstDone = false, Release = false;
  std::vector<TResizeResult> Results;
  {
    // Declared after everything the callback refers to, and in a block of its own, so that the
    // worker is destroyed while those still exist.
    TResizeWorker Worker(2, [&](TResizeResult R) {
      std::unique_lock G(Lock);
      Results.push_back(std::move(R));
      if (Results.size() == 1) {
        FirstDone = true;
        Changed.notify_all();
        // The wait gives up Lock, which lets the test below go on and set Release while this call
        // is held.
        Changed.wait(G, [&] { return Release; });
      }
      Changed.notify_all();
    });
    Worker.SetSource(Source);
    TResizeSettings S;
    S.Width = 10;
    const uint64_t First = Worker.Request(0, S);
    {
      std::unique_lock G(Lock);
      // Once the first result is in, its request has left the slot, so the next one cannot replace
      // it.
      Changed.wait(G, [&] { return FirstDone; });
    }
    S.Width = 20;
    // Its serial is not kept, since no result should ever carry it: the request for width 30 takes
    // its place.
    Worker.Request(0, S);
    S.Width = 30;
    S.Resampler = rkKernel;
    const uint64_t Third = Worker.Request(0, S);
    S.Width = 40;
    const uint64_t Other = Worker.Request(1, S);
    {
      std::unique_lock G(Lock);
      Release = true;
      Changed.notify_all();
      Changed.wait(G, [&] { return Results.size() == 3; });
    }
    ASSERT_EQ(Results.size(), 3u);
    EXPECT_EQ(Results[0].Serial, First);
    EXPECT_EQ(Results[1].Serial, Third) << "the waiting request of the same pane was replaced";
    EXPECT_EQ(Results[1].Picture->Width(), 30);
    EXPECT_EQ(Results[2].Serial, Other);
    EXPECT_EQ(Results[2].Pane, 1);
    EXPECT_EQ(Results[2].Picture->Width(), 40);
  }
  // Counted again after the worker is gone, so that a result delivered after the wait would show
  // as a fourth.
  EXPECT_EQ(Results.size(), 3u);
}

}  // namespace
