#pragma once
// Where a run from the command line writes its results and its changes: a
// file named on the command line, or standard output for "-".

#include "files/SafeFile.h"

#include <optional>
#include <string>

class OutputFile {
public:
    // Checks at once, so that a name that cannot be written is known before
    // the run; raises text::Exception. The name is the argument's bytes.
    // The protected files (the list, the history) are never replaced.
    OutputFile(const std::string& name, const files::ProtectedFiles& protectedFiles);
    void Write(const std::string& bytes);
    // Whether both write the same file or stream, by whatever names.
    bool SameTargetAs(const OutputFile& other) const;

private:
    std::optional<files::SafeFile> m_file;
};
