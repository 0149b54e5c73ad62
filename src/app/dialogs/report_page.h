#pragma once
// The page of the printed report: the printer that Print, Print Preview and
// Print Setup share keeps the margins the report needs.

class QPrinter;

namespace ql {

// Sets margins that centre the printable area the report needs on the
// printer's sheet (none where the sheet is not larger).
void FitReportPage(QPrinter& printer);

}  // namespace ql
