#pragma once
// The history picture as a file: PNG (QImage), SVG (QSvgGenerator) or PDF
// (QPdfWriter, a page the picture's size in points), drawn in one font
// whatever the device, so a picture and its envelope's columns agree.
// REQUIRES a QGuiApplication (the fonts).

#include <QByteArray>
#include <QSize>

#include <optional>
#include <string_view>

#include "qtsupport/history_picture.h"

namespace ql {

enum class HistoryFormat { kPng, kSvg, kPdf };

// The envelope columns a picture `size` wide has room for.
int HistoryColumns(QSize size);

QByteArray RenderHistory(const HistoryPicture& picture, HistoryFormat format, QSize size);

}  // namespace ql
