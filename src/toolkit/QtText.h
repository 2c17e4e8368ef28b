#pragma once
// The widget boundary: engine texts are Windows-1250 bytes, widgets hold QString.

#include <QString>
#include <exception>
#include <string>
#include <string_view>

namespace toolkit {

QString ToQString(std::string_view cp1250);
std::string FromQString(const QString& text);
// The text that a failure carries (Windows-1250, as every engine text).
QString MessageOf(const std::exception& error);

// A file's name as the file system's bytes (QFile::encodeName), for the
// writers below Qt: a name from a file dialog.
std::string FileSystemName(const QString& fileName);

// The most characters of one text that a cell or a tooltip shows.
inline constexpr qsizetype kLongestShownText = 1000;

// The most characters of a message box's text: enough for any path the
// system takes (4 096 bytes) and its reason, while a box that quotes a list
// line or a server's text of megabytes would hold the window for seconds.
inline constexpr qsizetype kLongestBoxText = 5000;

// At most maxChars characters of text, with "…" for the rest.
QString Shortened(const QString& text, qsizetype maxChars);

enum class ShownIn {
    Widget, // anything that takes Qt::PlainText
    ToolTip, // guesses at markup by itself
};

// A text from outside (a server, a list file, an address) as shown in a
// place that does not take a text format of its own: at most maxChars
// characters, with "…" for the rest, and only that part converted. As markup
// it could load images or read local files, so every widget that takes a
// format shows such texts as Qt::PlainText; a tooltip guesses instead, and
// for it the text becomes markup that says the text literally (escaped,
// blanks and line breaks kept, long lines wrapped). An empty text stays
// empty, so that no empty tooltip appears.
QString PlainForDisplay(std::string_view cp1250, ShownIn where = ShownIn::Widget,
                        qsizetype maxChars = kLongestShownText);

// A text (already bounded) as a tooltip says it literally, as above.
QString PlainToolTip(QString text);

} // namespace toolkit
