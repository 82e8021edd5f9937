/*
 * Drives the demo form with simulated clicks and checks its stored layout, the pictures it puts
 * into its two image boxes and the messages it shows when a file cannot be read. The form looks
 * for its two files by bare name in the current directory, so a test first makes a scratch folder,
 * then writes the files and only then calls Click(), which returns the message box seen, if any.
 * The pictures are compared with golden pictures, with a tiling of the texture worked out here,
 * and with the output of ResizeBmpByPix32 called directly.
 */
#include "Unit1.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <memory>

#include "PreviewTestSupport.h"
#include "SampleImages.h"
#include "forms/FormsConsts.h"
#include "support/BmpWriter.h"
#include "support/MessageBoxProbe.h"
#include "support/Environment.h"

namespace {

using namespace previewtest;

// A COLORREF has red in its lowest byte, a QRgb has blue there, so the channels are taken apart
// and put together again: $0000FF, pure red, becomes $FFFF0000. qRgb also sets the alpha to 255,
// as the pixels of an RGB32 image have it.
QRgb Rgb(vcl::COLORREF C) { return qRgb(vcl::GetRValue(C), vcl::GetGValue(C), vcl::GetBValue(C)); }

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TForm1>(vcl::Application);
    Form->Show();
  }
  // Presses Button1 with the mouse and returns the message box it showed, if any.
  TMessageBoxSeen Click() {
    // The probe has to be in place before the click, since a message box opens while the click is
    // still being handled.
    TMessageBoxProbe Probe;
    QTest::mouseClick(Form->Button1->Widget(), Qt::LeftButton);
    vcl::Application->ProcessMessages();
    return Probe.Seen();
  }
  // What the window shows at a box's place.
  QImage ShownAt(vcl::TImage* Box) {
    // Repaints that are still waiting are handled first, or the grab could show the state before
    // the last change.
    vcl::Application->ProcessMessages();
    // The geometry is relative to the box's parent, which is the form, so it can be used as it is
    // to cut the box's place out of the form's window.
    return Form->Widget()->grab(Box->Widget()->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
  }
  std::unique_ptr<TForm1> Form;
};

TEST_F(PreviewTest, FormIsBuiltFromItsStoredLayout) {
  EXPECT_EQ(Form->Name(), "Form1");
  EXPECT_EQ(Form->Caption(), "Form1");
  EXPECT_EQ(Form->ClientWidth(), 428);
  EXPECT_EQ(Form->ClientHeight(), 306);
  EXPECT_EQ(Form->Color(), vcl::clBtnFace);
  EXPECT_EQ(Form->Font()->Name(), "Tahoma");
  EXPECT_EQ(Form->Font()->Height(), -11);
  EXPECT_EQ(Form->Position(), vcl::poMainFormCenter);
  struct TCase {
    const char* Name;
    vcl::TControl* Control;
    QRect Bounds;
  };
  const TCase Cases[] = {{"Image1", Form->Image1, {8, 35, 128, 128}},
                         {"Image2", Form->Image2, {151, 35, 256, 256}},
                         {"Button1", Form->Button1, {6, 4, 75, 25}},
                         {"OpenButton", Form->OpenButton, {87, 4, 75, 25}}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_NE(C.Control, nullptr);
    EXPECT_EQ(C.Control->Name(), C.Name);
    EXPECT_EQ(C.Control->Parent(), Form.get());
    EXPECT_EQ(C.Control->Widget()->geometry(), C.Bounds);
  }
  // Creation order: Image1, Image2, Button1.
  EXPECT_EQ(Form->Components(0), Form->Image1);
  EXPECT_EQ(Form->Components(1), Form->Image2);
  EXPECT_EQ(Form->Components(2), Form->Button1);
  EXPECT_EQ(Form->Button1->Caption(), "Button1");
  EXPECT_EQ(static_cast<QPushButton*>(Form->Button1->Widget())->text().toStdString(), "Button1");
  // The button does not take over the form's font, so its own font is checked separately.
  EXPECT_FALSE(Form->Button1->ParentFont());
  EXPECT_EQ(Form->Button1->Font()->Name(), "Tahoma");
  EXPECT_EQ(Form->Button1->Font()->Height(), -11);
  // A negative font height gives the character size in pixels without the leading, so -11 has to
  // arrive in Qt as a pixel size of 11.
  EXPECT_EQ(Form->Button1->Widget()->font().pixelSize(), 11);
  EXPECT_EQ(Form->Button1->TabOrder(), 0);
  EXPECT_EQ(Form->OpenButton->Caption(), "Open\u2026");
  EXPECT_EQ(Form->OpenButton->TabOrder(), 1);
  // Button1 is first in the focus order and has the focus; the boxes take none.
  EXPECT_EQ(Form->ActiveControl(), Form->Button1);
  EXPECT_FALSE(Form->Image1->CanFocus());
  EXPECT_FALSE(Form->Image2->CanFocus());
  // Tab goes from order 0 to order 1 and passes over the two boxes, though they were created
  // before the buttons.
  QTest::keyClick(Form->Widget(), Qt::Key_Tab);
  EXPECT_EQ(Form->ActiveControl(), Form->OpenButton);
  // Both boxes start empty and show the window's colour.
  for (vcl::TImage* Box : {Form->Image1, Form->Image2}) {
    EXPECT_EQ(Box->Picture()->Graphic(), nullptr);
    const QImage S = ShownAt(Box);
    EXPECT_EQ(S.pixel(0, 0), Rgb(vcl::GetSysColor(vcl::COLOR_BTNFACE)));
    EXPECT_EQ(S.pixel(S.width() - 1, S.height() - 1), Rgb(vcl::GetSysColor(vcl::COLOR_BTNFACE)));
  }
}

// Needs no form: the version texts and the icon belong to the application.
TEST(Preview, ProgramResources) {
  EXPECT_EQ(vcl::Application->VersionInfo("FileVersion"), "1.0.0.0");
  EXPECT_EQ(vcl::Application->VersionInfo("ProductVersion"), "1.0.0.0");
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST_F(PreviewTest, ClickShowsTheSourceAndItsResizeOverTheTexture) {
  TScratchFolder Folder("samples");
  samples::WriteSamples(Folder.Path().string());
  ASSERT_FALSE(Click().Shown);
  const QImage Image1 = PictureImage(Form->Image1), Image2 = PictureImage(Form->Image2);
  ASSERT_EQ(Image1.size(), QSize(128, 128));
  ASSERT_EQ(Image2.size(), QSize(256, 256));
  ExpectGolden(Image1, "Image1");
  ExpectGolden(Image2, "Image2");
  // The window must show the very same pixels as the box's picture, so the picture is neither
  // scaled nor moved when it is painted.
  EXPECT_EQ(ShownAt(Form->Image1), Image1);
  EXPECT_EQ(ShownAt(Form->Image2), Image2);

  // A second press must start again from a clean texture. If the half-transparent pixels were laid
  // over the last result, they would grow denser with each press and the pictures would differ.
  ASSERT_FALSE(Click().Shown);
  EXPECT_EQ(PictureImage(Form->Image1), Image1);
  EXPECT_EQ(PictureImage(Form->Image2), Image2);
}

// A source larger than the target with soft alpha: the resize reduces it with the kernel, and
// the result stays premultiplied (no colour above alpha, which would show as a bright halo
// round the soft edges).
TEST_F(PreviewTest, SoftAlphaSourceIsReducedWithoutHalo) {
  TScratchFolder Folder("reduction");
  samples::WriteSamples(Folder.Path().string(), 300, 240);
  ASSERT_FALSE(Click().Shown);
  const QImage Image2 = PictureImage(Form->Image2);
  ASSERT_EQ(Image2.size(), QSize(256, 256));
  ExpectGolden(Image2, "Image2-reduced");

  // Image2 already has the texture mixed in and no longer tells the alpha of the resize. The
  // resize is therefore run again into a bitmap of its own, whose alpha can be read.
  vcl::TBitmap Src, Dst;
  Src.SetAlphaFormat(vcl::afDefined);
  Src.LoadFromFile(samples::SourceFileName);
  Form->ResizeBmpByPix32(&Src, &Dst, 256, 256, true);
  int Soft = 0;
  for (int Y = 0; Y < 256; ++Y)
    for (int X = 0; X < 256; ++X) {
      const uint32_t P = static_cast<const uint32_t*>(Dst.ScanLine(Y))[X], A = P >> 24;
      // In premultiplied form a colour is already multiplied by its alpha and cannot exceed it: at
      // alpha 128 each channel is at most 128, and at alpha 0 all of them are 0.
      ASSERT_TRUE((P & 0xFF) <= A && ((P >> 8) & 0xFF) <= A && ((P >> 16) & 0xFF) <= A) << X << "," << Y;
      // Counts the partly transparent pixels. A result with nothing but alpha 0 and 255 could
      // satisfy the check above without having any soft edge to test.
      Soft += A > 0 && A < 255;
    }
  EXPECT_GT(Soft, 1000) << "soft edges and the half-transparent halo survive the reduction";
}

// The texture's colours (its alpha left out) repeated from the box's top-left corner.
QImage Tiled(const vcl::TDecodedBmp& Texture, int Size) {
  const size_t BytesPerPixel = size_t(Texture.BitCount) / 8;
  QImage I(Size, Size, QImage::Format_RGB32);
  for (int Y = 0; Y < Size; ++Y)
    for (int X = 0; X < Size; ++X) {
      // The remainder wraps both coordinates round the texture: in a texture 17 wide, column 20
      // reads column 3. The bytes lie B, G, R, with an alpha byte after them at 32 bits, which is
      // never read.
      const uint8_t* P =
          &Texture.Pixels[size_t(Y % Texture.Height) * Texture.Stride + size_t(X % Texture.Width) * BytesPerPixel];
      I.setPixel(X, Y, qRgb(P[2], P[1], P[0]));
    }
  return I;
}

TEST_F(PreviewTest, SourcesAndTexturesOfEveryKind) {
  const vcl::TDecodedBmp BrickTexture = samples::MakeTextureImage();
  const vcl::TDecodedBmp BigTexture =
      MakeImage(300, 300, 24, [](int X, int Y) { return uint32_t(X * 7 % 256 | (Y * 3 % 256) << 8 | 0x40 << 16); });
  // Alpha bytes that vary and never reach 255: the fill must take the colours alone.
  const vcl::TDecodedBmp AlphaTexture = MakeImage(17, 13, 32, [](int X, int Y) {
    // No value runs over into the next byte: X is at most 16 and Y at most 12, so red reaches 240
    // and blue 228, while alpha reaches 208. Neither 17 nor 13 divides 128 or 256, so the last
    // tile in each direction is cut, which tests the wrapping at the edges too.
    return uint32_t(X * 13 % 255) << 24 | uint32_t(X * 15) << 16 | uint32_t(Y * 19);
  });
  // The top byte stays 0. A 32-bit source made from this alone is fully transparent yet has
  // colours, which must not shine through, and the opaque cases add $FF000000.
  auto Gradient = [](int X, int Y) { return uint32_t((X * 5) % 256 | ((Y * 9) % 256) << 8 | 0x80 << 16); };
  struct TCase {
    const char* Name;
    vcl::TDecodedBmp Source;
    const vcl::TDecodedBmp* Texture;
    bool Opaque;  // the source covers its area with its own colours
  };
  const TCase Cases[] = {
      {"alpha 0 everywhere: only the texture shows",
       MakeImage(60, 50, 32, [&](int X, int Y) { return Gradient(X, Y); }), &BrickTexture, false},
      {"alpha 255 everywhere: opaque, colours unchanged",
       MakeImage(60, 50, 32, [&](int X, int Y) { return 0xFF000000u | Gradient(X, Y); }), &BrickTexture, true},
      {"24-bit source: opaque", MakeImage(60, 50, 24, Gradient), &BrickTexture, true},
      {"source larger than Image1", MakeImage(200, 150, 24, Gradient), &BrickTexture, true},
      {"texture larger than the boxes", MakeImage(60, 50, 32, [&](int X, int Y) { return Gradient(X, Y); }),
       &BigTexture, false},
      {"texture with an alpha channel", MakeImage(60, 50, 32, [&](int X, int Y) { return Gradient(X, Y); }),
       &AlphaTexture, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TScratchFolder Folder("kinds");
    Folder.Write(samples::SourceFileName, C.Source);
    Folder.Write(samples::TextureFileName, *C.Texture);
    ASSERT_FALSE(Click().Shown);
    const QImage Image1 = PictureImage(Form->Image1), Image2 = PictureImage(Form->Image2);
    const QImage Back1 = Tiled(*C.Texture, 128), Back2 = Tiled(*C.Texture, 256);
    if (!C.Opaque) {
      EXPECT_EQ(Image1, Back1);
      EXPECT_EQ(Image2, Back2);
      continue;
    }
    for (int Y = 0; Y < 128; ++Y)
      for (int X = 0; X < 128; ++X) {
        // Image1 shows the source unscaled from the top-left corner. A 60 x 50 source leaves
        // texture from column 60 and from row 50 on, and a 200 x 150 one is cut at 128 and leaves
        // none.
        const bool Inside = X < C.Source.Width && Y < C.Source.Height;
        const QRgb Expected = Inside ? 0xFF000000u | Gradient(X, Y) : Back1.pixel(X, Y);
        ASSERT_EQ(Image1.pixel(X, Y), Expected) << X << "," << Y;
      }
    // The resize is opaque, so Image2 holds its colours alone.
    vcl::TBitmap Src, Dst;
    Src.SetAlphaFormat(vcl::afDefined);
    Src.LoadFromFile(samples::SourceFileName);
    Form->ResizeBmpByPix32(&Src, &Dst, 256, 256, true);
    // A 24-bit source has to give a 32-bit result as well. The loop below reads whole 32-bit words
    // from its rows.
    ASSERT_EQ(Dst.PixelFormat(), vcl::pf32bit);
    for (int Y = 0; Y < 256; ++Y)
      for (int X = 0; X < 256; ++X) {
        const uint32_t P = static_cast<const uint32_t*>(Dst.ScanLine(Y))[X];
        ASSERT_EQ(P >> 24, 255u) << X << "," << Y;
        ASSERT_EQ(Image2.pixel(X, Y), 0xFF000000u | P) << X << "," << Y;
      }
  }
}

TEST_F(PreviewTest, ErrorsAreShownAndTheProgramGoesOn) {
  const pix32test::TJapaneseMessages Japanese;  // the texts compared are the Japanese ones
  const std::string OpenError = "ファイル ";
  struct TCase {
    const char* Name;
    bool WriteSource, WriteTexture;
    std::string BadSource;    // bytes of a source file that is no good
    const char* MissingFile;  // named in the file-open message, with its full path
    const char* Message;      // else this message, with its full stop
    bool Image1White;         // else empty
  };
  pix32test::TBmpSpec TwoPlanes;
  // A BMP header must give exactly one plane, so this file is refused for its contents although it
  // can be opened and read.
  TwoPlanes.Planes = 2;
  TwoPlanes.Pixels = {0};
  const std::vector<uint8_t> BadPlanes = pix32test::BuildBmp(TwoPlanes);
  // The source is opened before the texture: with both files missing the message names the source.
  // The last case gives its length because of the zero bytes in it, and its 6 bytes end inside the
  // 14-byte file header.
  const TCase Cases[] = {
      {"empty folder", false, false, "", samples::SourceFileName, nullptr, false},
      {"folder without the texture", true, false, "", samples::TextureFileName, nullptr, true},
      {"source with two planes", false, true, std::string(BadPlanes.begin(), BadPlanes.end()), nullptr,
       vcl::msg::SInvalidBitmap, false},
      {"source ending inside its header", false, true, std::string("BM\x40\0\0\0", 6), nullptr, vcl::msg::SReadError,
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case needs a new form, since the last one ended with pictures in both boxes, and the
    // checks below expect to find them empty after an error.
    Form = std::make_unique<TForm1>(vcl::Application);
    Form->Show();
    TScratchFolder Folder("errors");
    if (C.WriteSource) Folder.Write(samples::SourceFileName, samples::MakeSourceImage());
    if (C.WriteTexture) Folder.Write(samples::TextureFileName, samples::MakeTextureImage());
    if (!C.BadSource.empty()) Folder.WriteBytes(samples::SourceFileName, C.BadSource);
    const TMessageBoxSeen Box = Click();
    ASSERT_TRUE(Box.Shown);
    EXPECT_EQ(Box.Caption, vcl::Application->Title());
    EXPECT_EQ(Box.Icon, QMessageBox::Critical);
    EXPECT_TRUE(Box.HasOk);
    if (C.MissingFile) {
      // Only the start is compared, up to and including the full path. What follows in the message
      // is left open.
      const std::string Prefix = OpenError + (Folder.Path() / C.MissingFile).string() + " は開けません。 ";
      EXPECT_EQ(Box.Text.compare(0, Prefix.size(), Prefix), 0) << Box.Text;
    } else {
      // The message texts are stored without a full stop, and the box adds it.
      EXPECT_EQ(Box.Text, std::string(C.Message) + ".");
    }
    // When the texture is missing, the source has already been read and Image1 has got its bitmap,
    // still plain white. Image2 has not been touched by then.
    if (C.Image1White) {
      const QImage I = PictureImage(Form->Image1);
      ASSERT_EQ(I.size(), QSize(128, 128));
      for (int Y = 0; Y < 128; ++Y)
        for (int X = 0; X < 128; ++X) ASSERT_EQ(I.pixel(X, Y), qRgb(255, 255, 255));
    } else {
      EXPECT_EQ(Form->Image1->Picture()->Graphic(), nullptr);
    }
    EXPECT_EQ(Form->Image2->Picture()->Graphic(), nullptr);
    // The program goes on: the next press with both files in place works.
    samples::WriteSamples(Folder.Path().string());
    // The same form in the same folder is used again, now with good files in place of the bad or
    // missing ones, so nothing left over from the error may get in the way.
    EXPECT_FALSE(Click().Shown);
    EXPECT_EQ(PictureImage(Form->Image2).size(), QSize(256, 256));
  }
}

// Started from its desktop entry the program runs in the home folder, where the pictures are
// not: the error then speaks the user's language, English outside a Japanese locale.
TEST_F(PreviewTest, TheOpenErrorIsEnglishOutsideAJapaneseLocale) {
  const char* Old = std::getenv("LC_ALL");
  // getenv returns a pointer into the environment, which the setenv below may make invalid, so the
  // value is copied first. Old itself is used afterwards only to tell whether the variable was set
  // at all.
  const std::string Kept = Old ? Old : "";
  // LC_ALL takes precedence over LANG and the single LC_ variables, so it decides the language
  // whatever the machine's own settings are.
  setenv("LC_ALL", "en_GB.UTF-8", 1);
  TScratchFolder Folder("english");
  const TMessageBoxSeen Box = Click();
  // The old value is put back before the first assertion, because a failing ASSERT returns from
  // the test and would leave the later tests in the English locale.
  if (Old)
    setenv("LC_ALL", Kept.c_str(), 1);
  else
    unsetenv("LC_ALL");
  ASSERT_TRUE(Box.Shown);
  // The form asks for the file by its bare name, and the message must still give the full path, so
  // that the user sees in which folder it was looked for.
  const std::string Prefix = "Cannot open file " + (Folder.Path() / samples::SourceFileName).string() + ". ";
  EXPECT_EQ(Box.Text.rfind(Prefix, 0), 0u) << Box.Text;
}

}  // namespace
