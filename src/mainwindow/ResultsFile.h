#pragma once
// The results table into a CSV file (core/ResultsCsv.h has the format), for
// the window's save command and for a run from the command line.

#include "core/ResultsCsv.h"

#include <QSaveFile>
#include <QString>
#include <string_view>
#include <vector>

namespace toolkit {
class TListView;
}

// The table's rows with the link of each "Jest" row. With checkedOnly, only
// the rows that a run has reported into (their time is set).
std::vector<core::ResultRow> ResultRowsOf(const toolkit::TListView& table, bool checkedOnly = false);

// A results file written whole or not at all: until Commit succeeds, a file
// of that name stays as it was. Failures raise text::Exception naming the
// file and the system's reason.
class ResultsFile {
public:
    // Opens at once, so that a name that cannot be written is known before
    // a run of many minutes.
    explicit ResultsFile(const QString& fileName);

    void Commit(std::string_view bytes);

private:
    [[noreturn]] void fail() const;

    QString m_fileName;
    QSaveFile m_file;
};
