#pragma once

#include <QPlainTextEdit>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// A multi-line text box that the program fills one line at a time.
// Lines are Windows-1250 text, always shown as plain text; a very long
// line is shown cut (text::CutForDisplay).
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent = nullptr);

    void Clear() { clear(); }
    void AppendLine(std::string_view line);
    std::vector<std::string> Lines() const;
    void SetWordWrap(bool on);
};

} // namespace toolkit
