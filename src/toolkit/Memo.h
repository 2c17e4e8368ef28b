#pragma once
// The multi-line text box of the window's design, fed a line at a time.

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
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

    // Also drops the lines still queued.
    void Clear();
    void AppendLine(std::string_view line);
    // For lines that come many a second: they reach the box together, within
    // kQueuedLineDelayMs. One at a time, each would be laid out and painted,
    // and a screen reader told of it, on its own.
    void QueueLine(std::string_view line);
    // Shows the queued lines now.
    void FlushQueuedLines();
    // The lines of the box, queued ones included.
    std::vector<std::string> Lines() const;
    void SetWordWrap(bool on);

    static constexpr int kQueuedLineDelayMs = 100;

private:
    QStringList m_queued;
    QTimer m_flush;
};

} // namespace toolkit
