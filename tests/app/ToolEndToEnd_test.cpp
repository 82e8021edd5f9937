// The tool window in a real X server, driven with real keys and clicks: a picture opened by
// argument and another through the dialog, a kernel chosen, two settings compared, 8x zoom,
// and the result saved as PNG, whose pixels are those of pix32-resize with the same
// settings. The screenshots of every step stay in the test's output folder.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "PreviewTestSupport.h"
#include "SampleImages.h"

namespace {

using namespace previewtest;

std::string Quoted(const std::string& S) { return "'" + S + "'"; }

int RunQuietly(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()); }

// The pixels of a picture file as straight A, R, G, B words, row by row.
std::vector<QRgb> Pixels(const std::string& File, QSize& Size) {
  const QImage I = QImage(QString::fromStdString(File)).convertToFormat(QImage::Format_ARGB32);
  Size = I.size();
  std::vector<QRgb> P;
  for (int Y = 0; Y < I.height(); ++Y)
    for (int X = 0; X < I.width(); ++X) P.push_back(I.pixel(X, Y));
  return P;
}

// How many pixels of the square of Side around (X, Y) are not black.
int Lit(const QImage& Shot, int X, int Y, int Side) {
  int N = 0;
  for (int Dy = -Side / 2; Dy < Side / 2; ++Dy)
    for (int Dx = -Side / 2; Dx < Side / 2; ++Dx) N += (Shot.pixel(X + Dx, Y + Dy) & 0xFFFFFF) != 0;
  return N;
}

TEST(ToolEndToEnd, OpenChooseCompareZoomAndSaveWithRealInput) {
  for (const char* Tool : {"Xvfb", "xdotool", "import", "xprop"})
    if (std::system((std::string("command -v ") + Tool + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << Tool << " is not installed (scripts/install-deps.sh installs it)";
  TScratchFolder Folder("tool-end-to-end");
  samples::WriteSamples(Folder.Path().string());
  const std::string Bmp = (Folder.Path() / samples::SourceFileName).string();
  const std::string First = (Folder.Path() / "first.png").string(), Second = (Folder.Path() / "second.png").string();
  ASSERT_EQ(RunQuietly(Quoted(PIX32_RESIZE_PROGRAM) + " " + Quoted(Bmp) + " " + Quoted(First) + " --size 400x320"), 0);
  ASSERT_EQ(RunQuietly(Quoted(PIX32_RESIZE_PROGRAM) + " " + Quoted(Bmp) + " " + Quoted(Second) +
                       " --size 300x240 --resampler kernel --kernel cubic"),
            0);
  const std::string Steps = (Folder.Path() / "steps").string();
  const std::string Log = (Folder.Path() / "run.log").string();
  const int Status = std::system((Quoted(PIX32_TOOL_XVFB) + " " + Quoted(PIX32_PREVIEW_PROGRAM) + " " + Quoted(First) +
                                  " " + Quoted(Second) + " " + Quoted(Steps) + " >" + Quoted(Log) + " 2>&1")
                                     .c_str());
  std::stringstream Output;
  Output << std::ifstream(Log).rdbuf();
  ASSERT_EQ(Status, 0) << Output.str();

  std::stringstream Titles;
  Titles << std::ifstream(Steps + "/titles.txt").rdbuf();
  EXPECT_EQ(Titles.str().substr(0, Titles.str().find('\n', Titles.str().find('\n') + 1) + 1),
            "Pix32 Preview \u2014 first.png\nPix32 Preview \u2014 second.png\n");

  // The window's class is the desktop entry's StartupWMClass.
  std::stringstream Entry, Class;
  Entry << std::ifstream(PIX32_DESKTOP_ENTRY).rdbuf();
  Class << std::ifstream(Steps + "/wm-class.txt").rdbuf();
  const std::string Text = Entry.str(), Key = "\nStartupWMClass=";
  ASSERT_NE(Text.find(Key), std::string::npos);
  const std::string WmClass =
      Text.substr(Text.find(Key) + Key.size(), Text.find('\n', Text.find(Key) + 1) - Text.find(Key) - Key.size());
  EXPECT_EQ(Class.str(), "WM_CLASS(STRING) = \"pix32-preview\", \"" + WmClass + "\"\n");

  // The kernel chosen by the keyboard is in the saved file's settings, and pix32-resize with
  // them makes the same pixels.
  const std::string Expected =
      "--size 256x205 --resampler kernel --kernel lanczos --kernel-param Width=3 --kernel-mode dynamic "
      "--table-size 32 --alpha premultiplied";
  const QImage Saved(QString::fromStdString(Steps + "/saved.png"));
  EXPECT_EQ(Saved.text("Comment").toStdString(), "pix32-resize " + Expected);
  const std::string Tool = (Folder.Path() / "tool.png").string();
  ASSERT_EQ(RunQuietly(Quoted(PIX32_RESIZE_PROGRAM) + " " + Quoted(Second) + " " + Quoted(Tool) + " " + Expected), 0);
  QSize SavedSize, ToolSize;
  const std::vector<QRgb> SavedPixels = Pixels(Steps + "/saved.png", SavedSize);
  EXPECT_EQ(SavedSize, QSize(256, 205));
  EXPECT_TRUE(SavedPixels == Pixels(Tool, ToolSize)) << "the saved pixels differ from pix32-resize's";

  // The difference pane (the right third, under the settings) is black while both panes
  // use lanczos and lights up once pane B is nearest.
  const QImage Kernel(QString::fromStdString(Steps + "/step-3-kernel.png"));
  const QImage Compare(QString::fromStdString(Steps + "/step-4-compare.png"));
  ASSERT_EQ(Kernel.size(), QSize(1000, 700));
  const int X = 4 + 2 * 332 + 164, Y = 420;
  EXPECT_EQ(Lit(Kernel, X, Y, 60), 0);
  EXPECT_GT(Lit(Compare, X, Y, 60), 100);
  // At 8x the pixel grid shows.
  const QImage Zoomed =
      QImage(QString::fromStdString(Steps + "/step-5-zoom-8x.png")).convertToFormat(QImage::Format_RGB32);
  int Grid = 0;
  for (int Px = 10; Px < 320; ++Px) Grid += (Zoomed.pixel(Px, Y) & 0xFFFFFF) == 0x808080;
  EXPECT_GE(Grid, 30);
}

}  // namespace
