// The error box's text in the fonts the machine has: every character of the Japanese
// messages must come out as a real glyph of some font, not as a missing-glyph box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include "forms/FormsConsts.h"
#include "graphics/SysUtils.h"

namespace {

struct TLaidOut {
  int Glyphs = 0;
  int Missing = 0;  // glyph index 0: the font's box for a character it does not have
  int InkPixels = 0;
};

// Lays Text out in Font after Qt's font fallback and draws it, black on white.
TLaidOut LayOut(const QString& Text, const QFont& Font) {
  QTextLayout Layout(Text, Font);
  Layout.beginLayout();
  Layout.createLine();
  Layout.endLayout();
  TLaidOut Result;
  for (const QGlyphRun& Run : Layout.glyphRuns())
    for (quint32 Index : Run.glyphIndexes()) {
      ++Result.Glyphs;
      if (Index == 0) ++Result.Missing;
    }
  QImage Image(Layout.boundingRect().size().toSize() + QSize(2, 2), QImage::Format_RGB32);
  Image.fill(Qt::white);
  {
    QPainter Painter(&Image);
    Painter.setPen(Qt::black);
    Layout.draw(&Painter, QPointF(1, 1));
  }
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (qGray(Image.pixel(X, Y)) < 128) ++Result.InkPixels;
  return Result;
}

TEST(MessageFont, JapaneseMessagesHaveAGlyphForEveryCharacter) {
  const QFont BoxFont = QApplication::font("QMessageBox");
  for (const char* Message : {vcl::msg::SInvalidBitmap, vcl::msg::SOutOfMemory, vcl::msg::SFOpenErrorEx,
                              vcl::msg::SClassNotFound, vcl::msg::SImageCanModify}) {
    const TLaidOut Laid = LayOut(QString::fromUtf8(Message), BoxFont);
    EXPECT_GT(Laid.Glyphs, 0) << Message;
    EXPECT_EQ(Laid.Missing, 0) << Message;
    EXPECT_GT(Laid.InkPixels, 0) << Message;
  }
}

// The check above sees a character that no font has: a private-use code point.
TEST(MessageFont, ACharacterNoFontHasCountsAsMissing) {
  const TLaidOut Laid = LayOut(QString::fromUcs4(U"\U0010FFFD"), QApplication::font("QMessageBox"));
  EXPECT_GT(Laid.Missing, 0);
}

}  // namespace
