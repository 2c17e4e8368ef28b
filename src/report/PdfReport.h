#pragma once
// The run's report as a PDF of A4 pages, in Polish: the counts, the chart of
// the last runs, the changes since the run before, and the directories by
// outcome. Every text that came from a server is drawn as plain text, and
// the fonts travel in the file, so that Polish letters print in any viewer.
// Needs the application object (QGuiApplication) for the fonts.

#include "files/SafeFile.h"
#include "report/ReportInput.h"

#include <QString>
#include <functional>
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

// The report's input as its reader found it, or why there is none (a
// reason that the message of an unwritten report quotes).
struct ReportSource {
    std::optional<ReportInput> input;
    QString failure;
};

// Reads the input and writes the report by SaveReport's rules: an empty
// text, or the sentence that tells the user why no report was written.
// Reading and drawing both take time: this belongs off the UI thread.
QString WriteReportOf(const std::function<ReportSource()>& read, const std::string& fileName,
                      files::ProtectedFiles protectedFiles);

} // namespace report
