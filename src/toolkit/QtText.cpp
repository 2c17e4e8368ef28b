#include "QtText.h"

#include "text/CodePage.h"

#include <QFile>
#include <QList>

namespace toolkit {

QString ToQString(std::string_view cp1250)
{
    QString text;
    text.reserve(static_cast<qsizetype>(cp1250.size()));
    for (unsigned char byte : cp1250) {
        const char32_t ch = text::Cp1250ToUnicode(byte);
        text += QChar(static_cast<char16_t>(ch));
    }
    return text;
}

std::string FromQString(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (char32_t ch : text.toUcs4())
        out += ch < 0x80 ? std::string(1, static_cast<char>(ch)) : text::UnicodeToCp1250(ch);
    return out;
}

QString MessageOf(const std::exception& error) { return ToQString(error.what()); }

std::string FileSystemName(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

QString Shortened(const QString& text, qsizetype maxChars)
{
    return text.size() > maxChars ? text.left(maxChars) + QChar(0x2026) : text;
}

QString PlainForDisplay(std::string_view cp1250, ShownIn where, qsizetype maxChars)
{
    // One byte is one character in the code page.
    const bool cut = cp1250.size() > static_cast<size_t>(maxChars);
    QString text = ToQString(cut ? cp1250.substr(0, static_cast<size_t>(maxChars)) : cp1250);
    if (cut)
        text += QChar(0x2026);
    if (where == ShownIn::ToolTip)
        return PlainToolTip(std::move(text));
    return text;
}

QString PlainToolTip(QString text)
{
    if (text.isEmpty())
        return text;
    // Escaped and wrapped in a paragraph: Qt::mightBeRichText always says
    // yes to it, and nothing inside is markup any more. A lone CR would
    // show as a box in pre-wrap text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace toolkit
