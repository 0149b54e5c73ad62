/*
 * Reapplies the report's margins, in inches, computed from the printer's current paper size.
 */
#include "app/dialogs/report_page.h"

#include <QPageLayout>
#include <QPrinter>

#include "qtsupport/render.h"

namespace ql {

void FitReportPage(QPrinter& printer) {
  printer.setPageMargins(ReportMarginsInch(printer.pageLayout().pageSize()), QPageLayout::Inch);
}

}  // namespace ql
