#pragma once

// The Qt layout of a report of the forms model (forms/report.h): pages of
// A4 with the title, the header, the column titles and the table's lines,
// a group's title repeated on the page that continues it, and
// "Página n de m" at the foot. The preview (TQtDriver::PreviewReport) and
// the tests draw through the same code.

#include <string>

class QPrinter;

namespace orcev {

struct TReport;

// Draws every page of the report on the printer; answers the page count.
int PrintReport(const TReport& report, QPrinter& printer);

// Writes the report as a PDF file on A4 pages; answers the page count.
// Throws Exception when the file cannot be written.
int WriteReportPdf(const TReport& report, const std::string& path);

}  // namespace orcev
