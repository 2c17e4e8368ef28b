// The output of a run from the command line: the results file's writer, or
// standard output as it stands.
#include "OutputSink.h"

#include "text/ErrnoText.h"
#include "text/Errors.h"
#include "toolkit/QtText.h"

#include <QString>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Standard output is shared with the processes around (the shell, a pipe's
// other writers): it is written as it stands, never switched to not
// blocking, and a reader that stops taking bytes fails the write.
void writeToStandardOutput(const std::string& bytes)
{
    try {
        if (std::fflush(stdout) != 0)
            throw text::Exception(text::ErrnoText(errno));
        files::WriteToStream(STDOUT_FILENO, bytes);
    } catch (const text::Exception& error) {
        throw text::Exception(toolkit::FromQString(QStringLiteral("Nie można zapisać wyników na standardowe wyjście. ")
                                                   + toolkit::MessageOf(error)));
    }
}

} // namespace

OutputFile::OutputFile(const std::string& name, const files::ProtectedFiles& protectedFiles)
{
    if (!name.empty() && name != "-")
        m_file.emplace(name, protectedFiles);
}

void OutputFile::Write(const std::string& bytes)
{
    if (m_file)
        m_file->Commit(bytes);
    else
        writeToStandardOutput(bytes);
}

bool OutputFile::SameTargetAs(const OutputFile& other) const
{
    if (m_file && other.m_file)
        return m_file->SameTargetAs(*other.m_file);
    // Both on standard output: the changes follow the results, and
    // neither takes the other's place.
    if (!m_file && !other.m_file)
        return false;
    const files::SafeFile& file = m_file ? *m_file : *other.m_file;
    return file.Existing() && file.Existing() == files::IdentityOfDescriptor(STDOUT_FILENO);
}
