/*
 * Draws a range of report pages on a printer, one page per handler of the form, each on a new
 * twips canvas scaled by the printer's horizontal resolution.
 */
#include "app/measuring/print_job.h"

#include <QPainter>
#include <QPrinter>

#include "app/measuring/qarn_form.h"
#include "qtsupport/twips_canvas.h"
#include "run/qarn_view.h"

namespace ql {

bool PrintReport(QarnForm& form, CQarnView& view, QPrinter& printer, int from, int to) {
  // Titled as the report header's "Printing Filename" line.
  printer.setDocName(form.FileTitle());
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  for (int page = from; page <= to; ++page) {
    // A new page only between pages, so the job does not start with a blank sheet.
    if (page > from) printer.newPage();
    // Drops any transform the previous page's drawing left on the painter.
    painter.resetTransform();
    TwipsCanvas canvas(painter, printer.logicalDpiX());
    form.Handle([&] { view.OnPrint(canvas, page); });
  }
  return painter.end();
}

}  // namespace ql
