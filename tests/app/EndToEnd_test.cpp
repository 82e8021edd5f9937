// The program itself in a real X server: started under Xvfb, Button1 pressed with a real
// mouse click, the window's screenshot compared with the golden pictures at the boxes.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "PreviewTestSupport.h"
#include "SampleImages.h"

namespace {

using namespace previewtest;

// The shell's exit status is the answer: command -v gives 0 when it finds the tool.
bool OnPath(const std::string& Tool) { return std::system(("command -v " + Tool + " >/dev/null 2>&1").c_str()) == 0; }

// The first tool of the headless run that the machine lacks, or nullptr.
const char* MissingTool() {
  for (const char* Tool : {"Xvfb", "xdotool", "import"})
    if (!OnPath(Tool)) return Tool;
  return nullptr;
}

// Keeps spaces and shell characters in a path literal; S must hold no single quote itself.
std::string Quoted(const std::string& S) { return "'" + S + "'"; }

TEST(PreviewEndToEnd, RealClickUnderXvfbShowsTheGoldenPictures) {
  if (const char* Tool = MissingTool())
    GTEST_SKIP() << Tool << " is not installed (scripts/install-deps.sh installs it)";
  TScratchFolder Folder("end-to-end");
  samples::WriteSamples(Folder.Path().string());
  const std::string Shot = (Folder.Path() / "screenshot.png").string();
  const std::string Log = (Folder.Path() / "run.log").string();
  const std::string Geometry = (Folder.Path() / "geometry.txt").string();
  // The assignment in front sets the variable for this one command. Standard error joins standard
  // output in the log, so the check of the output below also fails on a stray warning.
  const std::string Command = "PIX32_PREVIEW_GEOMETRY=" + Quoted(Geometry) + " " + Quoted(PIX32_PREVIEW_XVFB) + " " +
                              Quoted(PIX32_PREVIEW_PROGRAM) + " " + Quoted(Folder.Path().string()) + " " +
                              Quoted(Shot) + " >" + Quoted(Log) + " 2>&1";
  const int Status = std::system(Command.c_str());
  std::stringstream Output;
  Output << std::ifstream(Log).rdbuf();
  ASSERT_EQ(Status, 0) << Output.str();
  EXPECT_EQ(Output.str(), Shot + "\n");

  // Centred on the 1024 x 768 screen; with no window manager there is no frame.
  std::stringstream Place;
  Place << std::ifstream(Geometry).rdbuf();
  // (1024 - 428) / 2 = 298 and (768 - 306) / 2 = 231.
  EXPECT_EQ(Place.str(), "X=298\nY=231\nWIDTH=428\nHEIGHT=306\n");

  // A screenshot that cannot be loaded gives a null image, whose 0 x 0 size stops the test at the
  // next line.
  const QImage Screen = QImage(QString::fromStdString(Shot)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(Screen.size(), QSize(428, 306)) << "the window's client area";
  ExpectGolden(Screen.copy(8, 35, 128, 128), "Image1");
  ExpectGolden(Screen.copy(151, 35, 256, 256), "Image2");
}

TEST(PreviewEndToEnd, OnAScreenSmallerThanTheWindowItSitsAtTheTopLeft) {
  if (const char* Tool = MissingTool())
    GTEST_SKIP() << Tool << " is not installed (scripts/install-deps.sh installs it)";
  TScratchFolder Folder("end-to-end-small");
  const std::string Geometry = (Folder.Path() / "geometry.txt").string();
  // Centring on 400 x 300 would put the window at (400 - 428) / 2 = -14 and (300 - 306) / 2 = -3.
  // The test expects 0 for both and the size unchanged. No samples are written and the screenshot
  // is not looked at, as only the geometry counts here.
  const std::string Command = "PIX32_PREVIEW_SCREEN=400x300 PIX32_PREVIEW_GEOMETRY=" + Quoted(Geometry) + " " +
                              Quoted(PIX32_PREVIEW_XVFB) + " " + Quoted(PIX32_PREVIEW_PROGRAM) + " " +
                              Quoted(Folder.Path().string()) + " " + Quoted((Folder.Path() / "shot.png").string()) +
                              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(Command.c_str()), 0);
  std::stringstream Place;
  Place << std::ifstream(Geometry).rdbuf();
  EXPECT_EQ(Place.str(), "X=0\nY=0\nWIDTH=428\nHEIGHT=306\n");
}

}  // namespace
