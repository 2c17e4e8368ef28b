#pragma once
// The results table into a CSV file (core/ResultsCsv.h has the format), for
// the window's save command and for a run from the command line.

#include "core/ResultsCsv.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {
class TListView;
}

// The table's rows with the link of each "Jest" row. With checkedOnly, only
// the rows that a run has reported into (their time is set).
std::vector<core::ResultRow> ResultRowsOf(const toolkit::TListView& table, bool checkedOnly = false);

// Which file a name stands for, whatever name it was reached by.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file that fileName names now (links followed); none when there is none.
std::optional<FileIdentity> IdentityOfFile(const QString& fileName);

// A results file written whole or not at all. A regular file (or a new one)
// is replaced only by Commit, so that a failed save leaves an earlier file
// as it was; a FIFO or a character device (a terminal, /dev/stdout) is
// written into as it stands. Anything else is refused, and so are a symbolic
// link that another user planted in a shared folder (/tmp) and the list
// being checked. Failures and refusals raise text::Exception naming the file
// and the reason, and leave the target as it was.
class ResultsFile {
public:
    // Opens at once, so that a name that cannot be written is known before
    // a run of many minutes. listFile: the list being checked.
    explicit ResultsFile(const QString& fileName, std::optional<FileIdentity> listFile = std::nullopt);
    ~ResultsFile();
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;

    void Commit(std::string_view bytes);

private:
    [[noreturn]] void fail(const QString& reason) const;
    [[noreturn]] void failWithErrno(int error) const;
    void open(const std::optional<FileIdentity>& listFile);
    void release();
    void openNew(std::optional<unsigned> earlierMode);
    void openInPlace(int flags, const FileIdentity& expected);
    void writeAll(std::string_view bytes);

    QString m_fileName;
    int m_folder = -1; // the target's folder, for the rename that replaces it
    std::string m_name; // the target's name in that folder
    std::string m_temporary; // the new file's name until Commit; empty when written in place
    int m_file = -1;
};
