/*
 * Renders a HistoryPicture into the bytes of a PNG, SVG or PDF file, each through a QPainter on a
 * device of the requested size. Draw sets one fixed pixel-size font and turns the mark notes on
 * before calling DrawHistoryPicture. HistoryColumns lays out an empty one-panel picture with that
 * same font, so the column count a caller reads for matches the plot width the export will draw.
 */
#include "qtsupport/history_export.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>

#include "qtsupport/render.h"

namespace ql {

namespace {

constexpr int kFontPixels = 12;
// A PDF page in points: one point a pixel of the picture.
constexpr int kPdfDpi = 72;
// The generator gives the size in mm; SVG readers take 90 px an inch.
constexpr int kSvgDpi = 90;

QFont PictureFont() {
  QFont font;
  font.setPixelSize(kFontPixels);
  return font;
}

void Draw(QPainter& painter, const HistoryPicture& picture, QSize size) {
  painter.setFont(PictureFont());
  // Copied so the caller's picture keeps its own mark_notes; exported files always list the notes.
  HistoryPicture noted = picture;
  noted.mark_notes = true;
  DrawHistoryPicture(painter, QRectF(QPointF(0, 0), QSizeF(size)), noted);
}

}  // namespace

// Only the width matters: the plot spans the size less 72 px on the left and 12 on the right, so
// 800 px gives 716 columns. At least 1 is returned.
int HistoryColumns(QSize size) {
  HistoryPicture empty;
  empty.panels.resize(1);
  const QFont font = PictureFont();
  return std::max(1, static_cast<int>(
                         LayOutHistory(empty, QRectF(QPointF(0, 0), QSizeF(size)), QFontMetricsF(font))
                             .plot.width()));
}

QByteArray RenderHistory(const HistoryPicture& picture, HistoryFormat format, QSize size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QString title = QStringLiteral("Quintaline history, run %1").arg(picture.run_id);
  switch (format) {
    case HistoryFormat::kPng: {
      QImage image(size, QImage::Format_RGB32);
      {
        QPainter painter(&image);
        Draw(painter, picture, size);
      }
      return EncodePng(image);
    }
    case HistoryFormat::kSvg: {
      QSvgGenerator generator;
      generator.setOutputDevice(&buffer);
      generator.setResolution(kSvgDpi);
      generator.setSize(size);
      generator.setViewBox(QRect(QPoint(0, 0), size));
      generator.setTitle(title);
      QPainter painter(&generator);
      Draw(painter, picture, size);
      // Ends painting so the generator's output is in the buffer before bytes is returned after
      // the switch.
      painter.end();
      break;
    }
    case HistoryFormat::kPdf: {
      QPdfWriter writer(&buffer);
      writer.setResolution(kPdfDpi);
      writer.setCreator(QStringLiteral("Quintaline"));
      writer.setTitle(title);
      writer.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point), QPageLayout::Portrait,
                                       QMarginsF(), QPageLayout::Point));
      QPainter painter(&writer);
      Draw(painter, picture, size);
      // As with SVG, the page is finished by ending the painter while writer and buffer still
      // exist.
      painter.end();
      break;
    }
  }
  return bytes;
}

}  // namespace ql
