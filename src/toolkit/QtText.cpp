#include "QtText.h"

#include "text/CodePage.h"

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

} // namespace toolkit
