#pragma once
// Reads back a results file the way a strict RFC 4180 reader does: records
// end in CR LF, a field is either bare (no ';', '"', CR or LF in it) or
// quoted with its quotes doubled. Anything else is not a results file.

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace testsupport {

// The first record of every results file.
inline const QStringList kResultsHeader {"Sprawdzany adres", "Kod HTTP", "Czas", "Status", "Znaleziony wpis"};

// A row's time as the table shows it and the file keeps it: "0,012 s.", or
// with the locale's point.
inline bool IsShownTime(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("^\\d+([.,]\\d{1,3})? s\\.$"));
    return time.match(text).hasMatch();
}

// The records of UTF-8 bytes after a byte-order mark; nothing when the
// bytes break the format anywhere.
inline std::optional<QList<QStringList>> ReadCsv(const QByteArray& bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    QList<QStringList> records;
    QStringList record;
    QByteArray field;
    qsizetype i = 3;
    const qsizetype n = bytes.size();
    while (i < n) {
        if (bytes[i] == '"') {
            for (++i;; ++i) {
                if (i >= n)
                    return std::nullopt;
                if (bytes[i] == '"') {
                    if (i + 1 < n && bytes[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += bytes[i];
            }
        } else {
            while (i < n && bytes[i] != ';' && bytes[i] != '\r' && bytes[i] != '\n') {
                if (bytes[i] == '"')
                    return std::nullopt;
                field += bytes[i++];
            }
        }
        record << QString::fromUtf8(field);
        field.clear();
        if (i < n && bytes[i] == ';') {
            ++i;
            continue;
        }
        if (i + 1 < n && bytes[i] == '\r' && bytes[i + 1] == '\n') {
            i += 2;
            records << record;
            record.clear();
            continue;
        }
        return std::nullopt; // a bare CR or LF, text after a closing quote, or no line end
    }
    if (!record.isEmpty())
        return std::nullopt; // the last record has no line end
    return records;
}

} // namespace testsupport
