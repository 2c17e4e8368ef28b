#include "ResultsFile.h"

#include "core/AddressList.h"
#include "text/Errors.h"
#include "toolkit/ListView.h"
#include "toolkit/QtText.h"

#include <QDir>

std::vector<core::ResultRow> ResultRowsOf(const toolkit::TListView& table, bool checkedOnly)
{
    std::vector<core::ResultRow> rows;
    rows.reserve(static_cast<size_t>(table.RowCount()));
    for (int row = 0; row < table.RowCount(); ++row) {
        if (checkedOnly && table.SubItem(row, 1) == core::kNotCheckedText)
            continue;
        rows.push_back({table.Caption(row), table.SubItem(row, 0), table.SubItem(row, 1), table.SubItem(row, 2),
                        table.RowData(row)});
    }
    return rows;
}

// Unbuffered, so that every write reaches the system at once: a short write
// (a full disk, a file size limit) then fails the next one with its reason,
// where a buffered flush would lose the reason and let Qt 6.4's commit put a
// cut file in place.
ResultsFile::ResultsFile(const QString& fileName) : m_fileName(fileName), m_file(fileName)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail();
}

void ResultsFile::Commit(std::string_view bytes)
{
    while (!bytes.empty()) {
        const qint64 written = m_file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        if (written <= 0)
            fail(); // the uncommitted file goes with this object
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    if (!m_file.commit())
        fail();
}

void ResultsFile::fail() const
{
    throw text::Exception(toolkit::FromQString(QStringLiteral("Nie można zapisać pliku \"%1\". %2")
                                                   .arg(QDir::toNativeSeparators(m_fileName), m_file.errorString())));
}
