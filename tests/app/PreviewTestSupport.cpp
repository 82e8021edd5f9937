/*
 * Gives tests a folder to work in and turns bitmaps into Qt images that can be compared with
 * stored pictures. PictureImage hands a box's bitmap to BitmapImage, and ExpectGolden compares
 * such an image, or stores it as the new golden picture. The current directory belongs to the
 * whole process, so nested scratch folders must end in reverse order.
 */
#include "PreviewTestSupport.h"

#include <cstdlib>
#include <fstream>

namespace previewtest {

TScratchFolder::TScratchFolder(const std::string& Name)
    : FPath(std::filesystem::path(PIX32_TEST_OUTPUT_DIR) / "scratch" / Name),
      FPrevious(std::filesystem::current_path()) {
  // Files left by an earlier run under the same name go first; the folder has to exist before it
  // can become current.
  std::filesystem::remove_all(FPath);
  std::filesystem::create_directories(FPath);
  std::filesystem::current_path(FPath);
}

TScratchFolder::~TScratchFolder() { std::filesystem::current_path(FPrevious); }

void TScratchFolder::Write(const std::string& FileName, const vcl::TDecodedBmp& Image) const {
  vcl::WriteBmpFile((FPath / FileName).string(), Image);
}

void TScratchFolder::WriteBytes(const std::string& FileName, const std::string& Bytes) const {
  std::ofstream(FPath / FileName, std::ios::binary) << Bytes;
}

QImage BitmapImage(vcl::TBitmap* Bmp) {
  // Drawn onto a device bitmap first, so that any pixel format reads the same way.
  vcl::TBitmap Device(Bmp->Width(), Bmp->Height());
  Device.Canvas()->Draw(0, 0, Bmp);
  QImage I(Device.Width(), Device.Height(), QImage::Format_RGB32);
  // The OR makes each pixel opaque, as Format_RGB32 expects: 0x00123456 becomes 0xFF123456.
  for (int Y = 0; Y < Device.Height(); ++Y)
    for (int X = 0; X < Device.Width(); ++X)
      I.setPixel(X, Y, 0xFF000000u | static_cast<const uint32_t*>(Device.ScanLine(Y))[X]);
  return I;
}

QImage PictureImage(vcl::TImage* Box) {
  auto* Bmp = dynamic_cast<vcl::TBitmap*>(Box->Picture()->Graphic());
  // A graphic of another class also gives the null image, which ExpectGolden then reports as a
  // size mismatch.
  return Bmp ? BitmapImage(Bmp) : QImage();
}

void ExpectGolden(const QImage& Actual, const std::string& Name) {
  const std::string Golden = std::string(PIX32_GOLDEN_DIR) + "/" + Name + ".png";
  if (const char* Update = std::getenv("PIX32_UPDATE_GOLDEN"); Update && std::string(Update) == "1") {
    ASSERT_TRUE(Actual.save(QString::fromStdString(Golden))) << Golden;
    return;
  }
  const QImage Expected = QImage(QString::fromStdString(Golden)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(Expected.isNull()) << "missing golden picture " << Golden;
  const QImage A = Actual.convertToFormat(QImage::Format_RGB32);
  // Diff++ runs only for a differing pixel, so the first one alone sets FirstX and FirstY. Unequal
  // sizes skip the loop and report 0 pixels at -1,-1.
  int Diff = 0, FirstX = -1, FirstY = -1;
  if (A.size() == Expected.size())
    for (int Y = 0; Y < A.height(); ++Y)
      for (int X = 0; X < A.width(); ++X)
        if (A.pixel(X, Y) != Expected.pixel(X, Y) && Diff++ == 0) FirstX = X, FirstY = Y;
  if (A.size() != Expected.size() || Diff != 0) {
    const std::string Out = std::string(PIX32_TEST_OUTPUT_DIR) + "/" + Name + ".actual.png";
    A.save(QString::fromStdString(Out));
    ADD_FAILURE() << Name << ": " << Diff << " pixels differ from " << Golden << " (first at " << FirstX << ","
                  << FirstY << "; sizes " << A.width() << "x" << A.height() << " and " << Expected.width() << "x"
                  << Expected.height() << "); actual picture written to " << Out
                  << "; PIX32_UPDATE_GOLDEN=1 rewrites the golden pictures";
  }
}

}  // namespace previewtest
