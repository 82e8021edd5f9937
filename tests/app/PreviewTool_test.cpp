// The tool window on Qt's offscreen platform: pictures opened and refused, both panes'
// resizes equal to pix32-resize with the settings they show, the difference, the view.
#include "Unit2.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImageCodec.h"
#include "PictureFile.h"
#include "PreviewTestSupport.h"
#include "SampleImages.h"
#include "Unit1.h"
#include "support/MessageBoxProbe.h"
#include "tools/MetadataFixtures.h"

namespace {

using namespace previewtest;

// Runs the event loop until both panes have their results (at most ten seconds).
void WaitForResults(TPreviewForm& Form) {
  QElapsedTimer T;
  T.start();
  // The loop also asks for Result(0), so an idle form whose first pane has no result yet is waited
  // on too. Each turn handles the program's own pending messages and then gives Qt 5 ms, in which
  // timers and finished work can be delivered. After 10000 ms the loop gives up, so a resize that
  // hangs ends as a failure and not as a stuck test.
  while ((Form.Busy() || !Form.Result(0)) && T.elapsed() < 10000) {
    vcl::Application->ProcessMessages();
    QTest::qWait(5);
  }
  // A fatal assertion in a helper leaves only the helper: the calling test goes on with the
  // failure recorded.
  ASSERT_FALSE(Form.Busy());
}

// The sample's file name has a space in it, so each path must reach the shell as one quoted word.
// S itself must hold no single quote, as that would end the quoting early.
std::string Quoted(const std::string& S) { return "'" + S + "'"; }

// The straight-alpha B, G, R, A words of a premultiplied picture, as a PNG of it holds them.
std::vector<uint32_t> Straight(const pix32::TBitmap32& B) {
  std::vector<uint32_t> Words(size_t(B.Width()) * size_t(B.Height()));
  // The whole bitmap is converted as one long row, which needs its rows to lie one after the other
  // without padding. The comparisons with the program's PNG are exact, so the rounding of this
  // division by alpha has to match the one behind the file.
  pix32tool::UnpremultiplyRow(reinterpret_cast<const uint32_t*>(B.Bits()), Words.data(), Words.size());
  return Words;
}

// A PNG's pixels as straight B, G, R, A words.
std::vector<uint32_t> PngWords(const std::string& File, int& W, int& H) {
  // Format_ARGB32 is Qt's format with straight alpha, and pixel() gives $AARRGGBB words, the same
  // layout that Straight() returns, so the two vectors can be compared directly. A file that
  // cannot be read gives a null image, and with it W = H = 0 and no words.
  const QImage I = QImage(QString::fromStdString(File)).convertToFormat(QImage::Format_ARGB32);
  W = I.width();
  H = I.height();
  std::vector<uint32_t> Words;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) Words.push_back(I.pixel(X, Y));
  return Words;
}

// Folder is a member, so the scratch folder is the current directory before SetUp runs and stays
// so until after TearDown. TearDown deletes Form2 in any case, so a test that ends the window
// itself has to create another before it returns.
class PreviewToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings of its own for each test, not the user's.
    setenv("XDG_CONFIG_HOME", (Folder.Path() / "config").c_str(), 1);
    // The form reads its stored settings while it is created, so the configuration folder has to
    // be redirected before this call.
    vcl::Application->CreateForm(Form2);
    Form2->Show();
    samples::WriteSamples(Folder.Path().string());
    Bmp = (Folder.Path() / samples::SourceFileName).string();
  }
  void TearDown() override { delete Form2; }
  void Choose(vcl::TComboBox* Box, int Index) {
    auto* Q = static_cast<QComboBox*>(Box->Widget());
    // Setting the index from code does not emit activated(), which Qt keeps for choices made by
    // the user. The signal is therefore emitted by hand, and after the index has changed, so that
    // a handler reading the box finds the new choice.
    Q->setCurrentIndex(Index);
    emit Q->activated(Index);
  }
  // A folder per test: CTest runs the tests at the same time.
  TScratchFolder Folder{std::string("tool-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::string Bmp;
};

TEST_F(PreviewToolTest, OpensAPictureAndTitlesTheWindowWithIt) {
  EXPECT_EQ(Form2->Caption(), "Pix32 Preview");
  Form2->OpenFiles({Bmp, "second.png"});
  WaitForResults(*Form2);
  EXPECT_EQ(Form2->Caption(), "Pix32 Preview \u2014 virus detected.bmp");
  EXPECT_EQ(Form2->FileName(), Bmp);
  EXPECT_EQ(Form2->Source().Width(), 100);
  EXPECT_EQ(Form2->PictureList->Items(), (std::vector<std::string>{"virus detected.bmp", "second.png"}));
  EXPECT_EQ(Form2->PictureList->ItemIndex(), 0);
  // The width is kept, the height follows the picture's 5 : 4.
  EXPECT_EQ(Form2->Settings(0).Width, 256);
  // The picture is 100 x 80, so a width of 256 gives 256 * 80 / 100 = 204.8, rounded to 205.
  EXPECT_EQ(Form2->Settings(0).Height, 205);
  // WaitForResults looks at the first pane's result only, so the second pane's is checked before
  // it is used.
  ASSERT_NE(Form2->Result(1), nullptr);
  EXPECT_EQ(Form2->Result(1)->Width(), 256);
  ASSERT_NE(Form2->Difference(), nullptr);
}

// A photo shows as a viewer shows it: upright by its EXIF orientation and in sRGB by its
// profile (stored 128 under the linear profile is sRGB 188).
TEST_F(PreviewToolTest, APhotoOpensUprightAndInSrgb) {
  const int W = 3, H = 2;
  std::vector<uint32_t> Stored(W * H, 0xFF808080u);
  Stored[0] = 0xFF000000u;  // the stored top left, which orientation 6 puts at the top right
  // Gathers the encoder's output in memory, however many pieces it arrives in, so that the file
  // can be written in one go below.
  struct TSink : pix32tool::TByteSink {
    std::string Bytes;
    void Write(const void* Data, size_t Size) override { Bytes.append(static_cast<const char*>(Data), Size); }
  } Png;
  // The pixels are encoded as stored, neither turned nor converted. The orientation and the
  // profile go along as metadata, so only the opening of the file can apply them.
  pix32tool::EncodePng({Stored.data(), W, H, W}, Png, {},
                       {pix32test::ExifWithOrientation(6), {}, pix32test::LinearRgbProfile()});
  const std::string Path = (Folder.Path() / "turned.png").string();
  std::ofstream(Path, std::ios::binary) << Png.Bytes;
  Form2->OpenFiles({Path});
  WaitForResults(*Form2);
  const pix32::TBitmap32& S = Form2->Source();
  // The quarter turn swaps the sides: 3 x 2 as stored becomes 2 x 3.
  ASSERT_EQ(S.Width(), H);
  ASSERT_EQ(S.Height(), W);
  for (int Y = 0; Y < S.Height(); ++Y)
    for (int X = 0; X < S.Width(); ++X) {
      SCOPED_TRACE(std::to_string(X) + ", " + std::to_string(Y));
      const uint32_t P = S.Pixel(X, Y);
      EXPECT_EQ(P >> 24, 255u);
      // The black pixel tells the direction of the turn, which the size alone cannot: stored (0,
      // 0) must arrive at (1, 0), while a turn the other way would put it at (0, 2). For the
      // others 128 / 255 = 0.502 of linear light is 0.737 in sRGB, and 0.737 * 255 is about 188.
      // One level either way is allowed for rounding.
      const int Level = X == S.Width() - 1 && Y == 0 ? 0 : 188;
      for (int Shift = 0; Shift < 24; Shift += 8) EXPECT_NEAR(int((P >> Shift) & 0xFF), Level, 1) << std::hex << P;
    }
}

TEST_F(PreviewToolTest, ABadFileIsReportedAndTheShownPictureStays) {
  Form2->OpenFiles({Bmp});
  WaitForResults(*Form2);
  Folder.WriteBytes("empty.png", "");
  Folder.WriteBytes("text.png", "hello, world");
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // stop. The 16 bytes are the PNG signature, a chunk length of 13 and the chunk type IHDR, and
  // the file ends before the first of those 13 bytes.
  Folder.WriteBytes("cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  struct TCase {
    const char* File;
    std::string Cause;
  };
  const TCase Cases[] = {
      {"missing.png", std::strerror(ENOENT)},
      {"empty.png", "the file is empty"},
      {"text.png", "not a picture in a supported format"},
      {"cut.png", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    const std::string Path = (Folder.Path() / C.File).string();
    // The probe is made before the call it watches, and each case has its own, so a box seen in
    // one case cannot count for the next.
    TMessageBoxProbe Probe;
    Form2->OpenFiles({Path});
    // There is no wait here: a file that cannot be opened has to be reported by the time OpenFiles
    // returns.
    ASSERT_TRUE(Probe.Seen().Shown);
    EXPECT_EQ(Probe.Seen().Icon, QMessageBox::Critical);
    // rfind with position 0 tries only the start of the text, so it gives 0 exactly when the
    // message begins with this prefix, full path included.
    EXPECT_EQ(Probe.Seen().Text.rfind("Cannot open \"" + Path + "\": ", 0), 0u) << Probe.Seen().Text;
    EXPECT_NE(Probe.Seen().Text.find(C.Cause), std::string::npos) << Probe.Seen().Text;
    EXPECT_EQ(Form2->FileName(), Bmp);
    EXPECT_EQ(Form2->Source().Width(), 100);
    EXPECT_EQ(Form2->Caption(), "Pix32 Preview \u2014 virus detected.bmp");
    EXPECT_EQ(Form2->PictureList->Text(), "virus detected.bmp") << "the list still names the picture shown";
  }
  // Chosen from the list, a bad file is reported as well and the list goes back.
  TMessageBoxProbe Probe;
  Choose(Form2->PictureList, 1);
  ASSERT_TRUE(Probe.Seen().Shown);
  EXPECT_EQ(Form2->FileName(), Bmp);
  EXPECT_EQ(Form2->PictureList->Text(), "virus detected.bmp");
}

// Each pane's result is what pix32-resize makes with the arguments the pane shows, pixel
// for pixel, for every resampler and the kernel options.
TEST_F(PreviewToolTest, PanesResizeAsTheToolDoesWithTheirArguments) {
  Form2->OpenFiles({Bmp});
  WaitForResults(*Form2);
  auto& A = Form2->Panes[0];
  const std::vector<std::string> Kernels = KernelClassNames();
  // Looks a kernel up by class name, so the cases do not depend on its place in the list. It
  // relies on the Kernel box having its entries in the order of KernelClassNames().
  const auto KernelIndex = [&](const char* Name) {
    return int(std::find(Kernels.begin(), Kernels.end(), Name) - Kernels.begin());
  };
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    // Null where the text is not compared. The pixels are compared in that case all the same.
    const char* Arguments;
  };
  // The cases run in this order on one form and build on each other: the 50x40 chosen for "draft"
  // is still the size in the Mitchell case, and the kernel resampler chosen there still holds for
  // Lanczos. Moving or removing a case changes the arguments expected after it. The indices of the
  // Resampler box are 0 nearest, 1 linear, 2 draft and 3 kernel.
  const TCase Cases[] = {
      {"nearest", [&] { Choose(A.Resampler, 0); }, "--size 256x205 --resampler nearest --alpha premultiplied"},
      {"draft at 50%",
       [&] {
         Choose(A.Resampler, 2);
         // Preset 1 is half of the source: 100 x 80 becomes 50 x 40.
         Choose(Form2->Presets, 1);
       },
       "--size 50x40 --resampler draft --alpha premultiplied"},
      {"mitchell, table-linear, straight alpha",
       [&] {
         Choose(A.Resampler, 3);
         Choose(A.Kernel, KernelIndex("TMitchellKernel"));
         Choose(A.KernelMode, 2);
         Choose(A.Alpha, 1);
       },
       "--size 50x40 --resampler kernel --kernel mitchell --kernel-param B=0.333333343 --kernel-param "
       "C=0.333333343 --kernel-mode table-linear --table-size 32 --alpha straight"},
      {"lanczos with its width moved",
       [&] {
         Choose(A.Kernel, KernelIndex("TLanczosKernel"));
         Choose(A.KernelMode, 0);
         Choose(A.Alpha, 0);
         A.Params[0]->Widget()->setFocus();
         // One page step takes the Lanczos width off its default of 3, so this case also shows
         // that a changed parameter reaches the arguments and not only the pane's own resize.
         QTest::keyClick(A.Params[0]->Widget(), Qt::Key_PageUp);
         Form2->TargetWidth->SetValue(300);
         Choose(Form2->Presets, 0);
       },
       nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Set();
    WaitForResults(*Form2);
    // Read only after the wait, so the text and the result belong to the same settings. The
    // program gets nothing but this text, so a setting that acted on the pane and was missing from
    // the text would show up as different pixels.
    const std::string Args = ArgumentText(Form2->Settings(0));
    if (C.Arguments) {
      EXPECT_EQ(Args, C.Arguments);
    }
    const std::string Out = (Folder.Path() / "tool.png").string();
    const std::string Command =
        Quoted(PIX32_RESIZE_PROGRAM) + " " + Quoted(Bmp) + " " + Quoted(Out) + " " + Args + " >/dev/null 2>&1";
    // A run that failed must stop the test here, or the comparison could read the tool.png that
    // the case before left behind.
    ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
    int W = 0, H = 0;
    const std::vector<uint32_t> Tool = PngWords(Out, W, H);
    const pix32::TBitmap32* Result = Form2->Result(0);
    ASSERT_NE(Result, nullptr);
    ASSERT_EQ(W, Result->Width());
    ASSERT_EQ(H, Result->Height());
    // The program's PNG has straight alpha and the pane's bitmap is premultiplied, hence the
    // conversion. No tolerance is given: every word has to be equal.
    EXPECT_TRUE(Straight(*Result) == Tool);
  }
  // The width's track bar moved by a page: no longer the default 3.
  EXPECT_NE(Form2->Settings(0).Params.at(0), 3.0f);
}

TEST_F(PreviewToolTest, TheDifferencePaneShowsWhereThePanesDiffer) {
  Form2->OpenFiles({Bmp});
  WaitForResults(*Form2);
  Choose(Form2->Panes[1].Resampler, 1);  // both linear
  WaitForResults(*Form2);
  ASSERT_NE(Form2->Difference(), nullptr);
  const auto* D = reinterpret_cast<const uint32_t*>(Form2->Difference()->Bits());
  const size_t Count = size_t(Form2->Difference()->Width()) * size_t(Form2->Difference()->Height());
  // Opaque black stands for "no difference", so with equal settings in both panes every pixel has
  // to be $FF000000.
  EXPECT_TRUE(std::all_of(D, D + Count, [](uint32_t P) { return P == 0xFF000000u; }));
  // Without any error the mean square error is 0, and the signal-to-noise ratio, which divides by
  // it, is infinite.
  EXPECT_NE(Form2->StatusBar->Panels(3)->Text().find("Largest error 0, PSNR inf"), std::string::npos);
  Choose(Form2->Panes[1].Resampler, 0);
  WaitForResults(*Form2);
  // The pointer is fetched again because the second comparison may have put its pixels elsewhere.
  // Count still holds, since only the resampler changed and not the size.
  D = reinterpret_cast<const uint32_t*>(Form2->Difference()->Bits());
  EXPECT_TRUE(std::any_of(D, D + Count, [](uint32_t P) { return P != 0xFF000000u; }));
  EXPECT_EQ(Form2->StatusBar->Panels(3)->Text().find("Largest error 0,"), std::string::npos);
}

TEST_F(PreviewToolTest, ZoomPanAndTheMouseOverAPixel) {
  Form2->OpenFiles({Bmp});
  WaitForResults(*Form2);
  QTest::keyClick(Form2->Widget(), Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(Form2->View().Zoom, 1);
  for (int I = 0; I < 3; ++I) QTest::keyClick(Form2->Widget(), Qt::Key_Equal, Qt::ControlModifier);
  // Each press doubles the zoom: 1, 2, 4, 8.
  EXPECT_EQ(Form2->View().Zoom, 8);
  EXPECT_EQ(Form2->Zoom->Text(), "8x");
  QTest::keyClick(Form2->Widget(), Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(Form2->View().Zoom, 4);
  QTest::keyClick(Form2->Widget(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(Form2->View().Zoom, 0);
  QTest::keyClick(Form2->Widget(), Qt::Key_3, Qt::AltModifier);
  EXPECT_EQ(Form2->View().Background, bgBlack);
  EXPECT_TRUE(Form2->BackgroundItems[bgBlack]->Checked());
  EXPECT_FALSE(Form2->BackgroundItems[bgTexture]->Checked());

  // At 4x the picture's centre pixel sits at the pane's centre; a drag moves the view.
  QTest::keyClick(Form2->Widget(), Qt::Key_1, Qt::ControlModifier);
  QTest::keyClick(Form2->Widget(), Qt::Key_Equal, Qt::ControlModifier);
  QTest::keyClick(Form2->Widget(), Qt::Key_Equal, Qt::ControlModifier);
  QWidget* Box = Form2->Panes[0].Box->Widget();
  const QPoint Mid(Box->width() / 2, Box->height() / 2);
  QTest::mouseMove(Box, Mid);
  const pix32::TBitmap32& R = *Form2->Result(0);
  // The view is centred on the 256 x 205 result, so the middle of the pane is at 256 / 2 = 128
  // across and 205 / 2 = 102.5 down, which lies in pixel (128, 102). The status bar is expected to
  // give the stored, premultiplied bytes, so the word is split without any conversion.
  const uint32_t P = reinterpret_cast<const uint32_t*>(R.ScanLine(102))[128];
  std::ostringstream Expected;
  Expected << "A (128, 102): B " << (P & 0xFF) << " G " << (P >> 8 & 0xFF) << " R " << (P >> 16 & 0xFF) << " A "
           << (P >> 24);
  EXPECT_EQ(Form2->StatusBar->Panels(4)->Text(), Expected.str());
  QTest::mousePress(Box, Qt::LeftButton, {}, Mid);
  // The event is built by hand to state what a drag looks like: no button changed at this moment,
  // and the left one is held down.
  QMouseEvent Move(QEvent::MouseMove, QPointF(Mid + QPoint(40, 0)), Box->mapToGlobal(QPointF(Mid + QPoint(40, 0))),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(Box, &Move);
  QTest::mouseRelease(Box, Qt::LeftButton, {}, Mid + QPoint(40, 0));
  // The centre is kept as a fraction of the picture's width. At 4x the 40 screen pixels are 10
  // picture pixels, and 10 / 256 = 0.0390625, so the centre goes from 0.5 to 0.4609375. It gets
  // smaller because the picture is pulled to the right.
  EXPECT_NEAR(Form2->View().CenterX, 0.5 - 40.0 / (4 * 256), 1e-9);
  // The picture moved with the mouse: the same pixel is under it.
  EXPECT_EQ(Form2->StatusBar->Panels(4)->Text().substr(0, 9), "A (128, 1");
}

// Answers the next file dialog with Name typed into its file-name box.
void AnswerFileDialog(const std::string& Name) {
  // Has to be called before the action that opens the dialog. That action does not return while
  // the modal dialog is open, but the dialog runs an event loop of its own, in which this timer
  // fires.
  QTimer::singleShot(0, [Name] {
    auto* D = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    // "fileNameEdit" is the object name of the name box in Qt's own file dialog, so this needs
    // that dialog and not one of the desktop's.
    D->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(Name));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(D, "accept");
  });
}

TEST_F(PreviewToolTest, SavedResultsReadBackAndThePngCarriesTheSettings) {
  Form2->OpenFiles({Bmp});
  WaitForResults(*Form2);
  const pix32::TBitmap32& R = *Form2->Result(0);
  struct TCase {
    const char* Name;
    pix32tool::TImageFormat Format;
    bool Exact;  // pixels as they were (lossless)
  };
  // BMP is not marked exact although it loses nothing: its file holds premultiplied words, which
  // would not equal the straight ones compared for the PNG. One of its pixels is checked by itself
  // after the loop.
  const TCase Cases[] = {{"a.png", pix32tool::ifPng, true},
                         {"a.bmp", pix32tool::ifBmp, false},
                         {"a.jpg", pix32tool::ifJpeg, false},
                         {"a.webp", pix32tool::ifWebp, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = (Folder.Path() / C.Name).string();
    ASSERT_TRUE(Form2->SavePictureAs(0, Path, C.Format));
    pix32::TBitmap32 Back;
    LoadPicture(Path, Back);
    EXPECT_EQ(Back.Width(), R.Width());
    EXPECT_EQ(Back.Height(), R.Height());
    if (C.Exact) {
      int W, H;
      EXPECT_TRUE(PngWords(Path, W, H) == Straight(R));
    }
  }
  // A BMP holds the premultiplied bytes as they are, as pix32-resize writes it.
  const QImage Bmp32(QString::fromStdString((Folder.Path() / "a.bmp").string()));
  EXPECT_EQ(Bmp32.pixel(128, 102), reinterpret_cast<const uint32_t*>(R.ScanLine(102))[128]);
  const QImage Png(QString::fromStdString((Folder.Path() / "a.png").string()));
  // The PNG carries the complete command line, so the picture can be made again from its own
  // metadata.
  EXPECT_EQ(Png.text("Comment").toStdString(), "pix32-resize " + ArgumentText(Form2->Settings(0)));
  EXPECT_EQ(Png.text("Source").toStdString(), "virus detected.bmp");
  EXPECT_EQ(Png.text("Software").toStdString().rfind("Pix32 Preview", 0), 0u);

  // Through the dialog, by the shortcut; a folder that does not exist is reported.
  AnswerFileDialog("b.png");
  // The key press returns only once the dialog has been answered and closed, so the file can be
  // looked for at once. The bare name typed into the dialog ends up in the scratch folder.
  QTest::keyClick(Form2->Widget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(std::filesystem::exists(Folder.Path() / "b.png"));
  TMessageBoxProbe Probe;
  EXPECT_FALSE(Form2->SavePictureAs(0, (Folder.Path() / "no" / "c.png").string(), pix32tool::ifPng));
  ASSERT_TRUE(Probe.Seen().Shown);
  EXPECT_NE(Probe.Seen().Text.find("c.png"), std::string::npos) << Probe.Seen().Text;
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "no"));
}

TEST_F(PreviewToolTest, CopyPutsTheResultOnTheClipboardWithItsAlpha) {
  Form2->OpenFiles({Bmp});
  WaitForResults(*Form2);
  QTest::keyClick(Form2->Widget(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  const QImage I = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // With Shift the shortcut copies the second pane, so the clipboard is compared with Result(1).
  const pix32::TBitmap32& R = *Form2->Result(1);
  ASSERT_EQ(I.width(), R.Width());
  ASSERT_EQ(I.height(), R.Height());
  // Every 7th row and 5th column are enough to find a shifted row or swapped channels: 30 rows of
  // 52 pixels for the 256 x 205 result.
  for (int Y = 0; Y < R.Height(); Y += 7)
    for (int X = 0; X < R.Width(); X += 5)
      // pixel() of a premultiplied image gives its premultiplied words.
      ASSERT_EQ(I.pixel(X, Y), reinterpret_cast<const uint32_t*>(R.ScanLine(Y))[X]) << X << "," << Y;
}

TEST_F(PreviewToolTest, SettingsAndRecentFilesAreRememberedBetweenRuns) {
  const std::string Png = (Folder.Path() / "second.png").string();
  Form2->OpenFiles({Bmp});
  WaitForResults(*Form2);
  ASSERT_TRUE(Form2->SavePictureAs(0, Png, pix32tool::ifPng));
  Form2->OpenFiles({Png});
  WaitForResults(*Form2);
  // The first pane leaves the linear resampler it starts with, so a new form with mere defaults
  // could not pass for one that restored its settings.
  Choose(Form2->Panes[0].Resampler, 3);
  const std::vector<std::string> Kernels = KernelClassNames();
  Choose(Form2->Panes[0].Kernel, int(std::find(Kernels.begin(), Kernels.end(), "TGaussianKernel") - Kernels.begin()));
  Form2->Panes[0].Params[0]->Widget()->setFocus();
  QTest::keyClick(Form2->Panes[0].Params[0]->Widget(), Qt::Key_Right);
  Choose(Form2->Panes[1].Alpha, 1);
  QTest::keyClick(Form2->Widget(), Qt::Key_4, Qt::AltModifier);  // white background
  QTest::keyClick(Form2->Widget(), Qt::Key_1, Qt::ControlModifier);
  // Taken as copies, because the form they come from is deleted before they are compared.
  const TResizeSettings A = Form2->Settings(0), B = Form2->Settings(1);
  EXPECT_EQ(A.Params, std::vector<float>{0.51f});
  delete Form2;  // the program ends

  // The settings are compared before the new form is shown, so creating it has to be enough to
  // bring them back.
  vcl::Application->CreateForm(Form2);
  EXPECT_TRUE(Form2->Settings(0) == A);
  EXPECT_TRUE(Form2->Settings(1) == B);
  EXPECT_EQ(Form2->Panes[0].Kernel->Text(), "gaussian");
  EXPECT_EQ(Form2->Panes[0].ParamLabels[0]->Caption(), "Sigma 0.51");
  EXPECT_EQ(Form2->View().Zoom, 1);
  EXPECT_EQ(Form2->View().Background, bgWhite);
  EXPECT_TRUE(Form2->BackgroundItems[bgWhite]->Checked());
  // The file opened last comes first. The form keeps normalised paths, so the expected ones are
  // normalised as well.
  const std::vector<std::string> Recent = {std::filesystem::path(Png).lexically_normal().string(),
                                           std::filesystem::path(Bmp).lexically_normal().string()};
  EXPECT_EQ(Form2->RecentFiles(), Recent);
  ASSERT_EQ(Form2->RecentMenu->Count(), 2);
  // The entry at index 1 is numbered 2, and the ampersand makes that digit its access key. Ctrl+F2
  // below opens the same entry.
  EXPECT_EQ(Form2->RecentMenu->Items(1)->Caption(), "&2 " + Recent[1]);
  Form2->Show();
  // Qt gives shortcuts to the active window only, so the key must not be sent before the window is
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form2->Widget()));
  QTest::keyClick(Form2->Widget(), Qt::Key_F2, Qt::ControlModifier);
  EXPECT_EQ(Form2->FileName(), Recent[1]);
  EXPECT_EQ(Form2->RecentFiles().front(), Recent[1]) << "the file opened goes first";
}

// The demo form leads to the tool window: its Open button through the open dialog, and a
// file dropped onto it.
TEST_F(PreviewToolTest, TheDemoFormsOpenButtonAndADropOpenTheToolWindow) {
  // The fixture's window goes first, so that the window found after the click is one the demo form
  // opened.
  delete Form2;
  auto Demo = std::make_unique<TForm1>(vcl::Application);
  Demo->Show();
  AnswerFileDialog(Bmp);
  QTest::mouseClick(Demo->OpenButton->Widget(), Qt::LeftButton);
  ASSERT_NE(Form2, nullptr);
  EXPECT_TRUE(Form2->Widget()->isVisible());
  EXPECT_EQ(Form2->FileName(), Bmp);
  delete Form2;

  const std::string Png = (Folder.Path() / "dropped.png").string();
  pix32::TBitmap32 Pic;
  LoadPicture(Bmp, Pic);
  // The dropped picture gets a name of its own, so FileName() below can tell the drop from the
  // earlier opening through the dialog.
  SavePicture(Png, pix32tool::ifPng, Pic, 90, {});
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Png))});
  QDropEvent Drop(QPointF(50, 50), Qt::CopyAction, &Data, Qt::LeftButton, {});
  EXPECT_TRUE(Demo->Widget()->acceptDrops());
  // A drop follows an accepted enter event, so both are sent in that order with the same data.
  // sendEvent delivers at once, so the result can be checked on the next line.
  QDragEnterEvent Enter(QPoint(50, 50), Qt::CopyAction, &Data, Qt::LeftButton, {});
  QApplication::sendEvent(Demo->Widget(), &Enter);
  EXPECT_TRUE(Enter.isAccepted());
  QApplication::sendEvent(Demo->Widget(), &Drop);
  ASSERT_NE(Form2, nullptr);
  EXPECT_EQ(Form2->FileName(), Png);
  EXPECT_EQ(Form2->Source().Width(), 100);
  Demo.reset();
  vcl::Application->CreateForm(Form2);  // for TearDown
}

}  // namespace
