#pragma once
// The run's report as a PDF of A4 pages, in Polish: the counts, the chart of
// the last runs, the changes since the run before, and the directories by
// outcome. Every text that came from a server is drawn as plain text, and
// the fonts travel in the file, so that Polish letters print in any viewer.
// Needs the application object (QGuiApplication) for the fonts.

#include "files/SafeFile.h"
#include "report/ReportInput.h"

#include <optional>
#include <string>

namespace report {

// The longest text a cell shows (bytes, Windows-1250): a link of kilobytes
// would otherwise fill a page.
inline constexpr std::size_t kLongestCellText = 300;

// The PDF's bytes.
std::string ReportPdf(const ReportInput& input);

// Writes the report as the results are saved (files/SafeFile.h): the
// target is checked before the report is drawn, a failed write leaves an
// earlier file as it was, and the protected files are never replaced.
// Raises text::Exception with the Polish reason. fileName: the file
// system's bytes.
void SaveReport(const std::string& fileName, const ReportInput& input, files::ProtectedFiles protectedFiles = {});

} // namespace report
