/*
 * Moves pictures and text between the program and the system clipboard through Qt.
 */
#include "forms/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "graphics/Graphics.h"

namespace vcl {

void TClipboard::Assign(TBitmap* Source) {
  // A null or empty bitmap leaves the clipboard as it was.
  if (!Source || Source->Empty()) return;
  const int W = Source->Width(), H = Source->Height();
  const bool Alpha = Source->PixelFormat() == pf32bit && Source->AlphaFormat() == afDefined;
  QImage Image(W, H, Alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (Alpha) {
    // Rows are fetched one by one on both sides, so the two images may differ in row order or
    // padding.
    for (int Y = 0; Y < H; ++Y) std::memcpy(Image.scanLine(Y), Source->ScanLine(Y), size_t(W) * 4);
  } else {
    // Drawn onto a device bitmap first, so that every pixel format reads the same way.
    TBitmap Device(W, H);
    Device.Canvas()->Draw(0, 0, Source);
    // Format_RGB32 ignores the fourth byte of a pixel, so whatever Device holds there does no
    // harm.
    for (int Y = 0; Y < H; ++Y) std::memcpy(Image.scanLine(Y), Device.ScanLine(Y), size_t(W) * 4);
  }
  QGuiApplication::clipboard()->setImage(Image);
}

bool TClipboard::HasPicture() const {
  const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
  return Data && Data->hasImage();
}

const std::string TClipboard::AsText() const { return QGuiApplication::clipboard()->text().toStdString(); }

void TClipboard::SetAsText(const std::string& Value) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(Value));
}

TClipboard* Clipboard() {
  // Created on the first call and shared by later ones; callers must not delete it.
  static TClipboard The;
  return &The;
}

}  // namespace vcl
