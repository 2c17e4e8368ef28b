#pragma once
// The results table as a CSV file that spreadsheets open as they are: UTF-8
// with a byte-order mark, ';' between fields, CR LF after every line.

#include "core/EntryLinkOutcome.h"
#include "core/ExchangeStatus.h"
#include "core/Verdict.h"
#include "text/Utf8String.h"

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// What the check of a found entry's page left for its row, all empty when
// the run did not check it.
struct EntryLinkCells {
    EntryLinkOutcome outcome; // its words only where shown: EntryLinkOutcomeText
    std::string anchorText; // the text of the link that counted
    std::string href; // that link's address as the page wrote it

    bool operator==(const EntryLinkCells&) const = default;
};

// One row of the table: its cells as Windows-1250 text, but for the verdict,
// whose words are made where it is shown (VerdictCellText). The link is the
// found entry's, for a "Jest" row only.
struct ResultRow {
    std::string address;
    std::string status;
    std::string time;
    Verdict verdict = Verdict::None;
    std::string link;
    EntryLinkCells entryLink;
    // What `status` stands for: the answer's HTTP code, or how it failed.
    ExchangeStatus exchange {};
};

// The results file's header line, without its line end: the columns' names.
// A run that checked the pages of found entries adds the columns of that
// check after the others, so that a reader of the older columns finds them
// where it always did.
std::string ResultsCsvHeader(bool verifiedLinks = false);

// UTF-8 text that came from outside, made safe to put before a reader or on
// a terminal: every C0 control but TAB, CR and LF, DEL, every C1 control
// (U+0080 to U+009F) and every byte that begins no well-formed UTF-8
// character becomes '?'. No escape sequence survives it.
std::string WithoutControls(std::string_view utf8);

// One UTF-8 field as it goes into a line: first WithoutControls, then a
// field beginning with '=', '+', '-', '@', TAB or CR gets a leading
// apostrophe, so that no spreadsheet takes it for a formula; a field holding
// ';', '"', CR or LF is put in quotes with its quotes doubled.
std::string CsvField(std::string_view utf8);

// The whole file: byte-order mark, header and one line a row; with
// verifiedLinks, each row's entryLink cells after the others.
std::string ResultsCsv(const std::vector<ResultRow>& rows, bool verifiedLinks = false);

// The frame every CSV file of the program shares with the results file: the
// byte-order mark and the header line (UTF-8, written as it stands); then
// AppendCsvLine adds one line of UTF-8 fields, each as CsvField writes it.
std::string CsvFileStart(std::string_view header);
void AppendCsvLine(std::string& out, std::initializer_list<std::string_view> utf8Fields);

// Several CSV files of one kind made into one with a leading column: its
// name `header` (UTF-8) before the first file's header, and in every line
// of each file the part's `value` (Windows-1250). The files as ResultsCsv
// or CsvFileStart made them; their headers are alike, the first is kept.
struct LeadingColumnPart {
    std::string value;
    std::string csv;
};
std::string CsvWithLeadingColumn(std::string_view header, const std::vector<LeadingColumnPart>& parts);

// The name a save proposes: "trawlik-<domain>-<yyyy-mm-dd>.csv" in UTF-8,
// with the domain (Windows-1250) trimmed and every character that a file
// name cannot hold on common systems made '_'; without a domain
// "trawlik-<yyyy-mm-dd>.csv". A report's name ends in its own extension.
text::Utf8String ResultsFileName(std::string_view domain, std::chrono::year_month_day date,
                                 std::string_view extension = "csv");

} // namespace core
