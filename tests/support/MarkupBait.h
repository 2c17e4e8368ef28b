#pragma once
// Outside text that would be markup if a widget took it for such: an image
// whose source is a file the test watches. Qt loads an <img> while it lays
// out rich text, so a file that was opened shows that the text was read as
// markup somewhere; the kernel records every open at once, so the check
// needs no waiting.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTextDocument>

#include <sys/inotify.h>
#include <unistd.h>

class MarkupBait {
public:
    explicit MarkupBait(const QString& folder) : m_path(QDir(folder).filePath(QStringLiteral("bait.png")))
    {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write("not an image") < 0)
            qFatal("cannot write %s", qPrintable(m_path));
        file.close();
        m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_watch < 0 || inotify_add_watch(m_watch, QFile::encodeName(m_path).constData(), IN_OPEN) < 0)
            qFatal("cannot watch %s", qPrintable(m_path));
    }
    ~MarkupBait() { close(m_watch); }
    MarkupBait(const MarkupBait&) = delete;
    MarkupBait& operator=(const MarkupBait&) = delete;

    // Bold text and an image of the watched file.
    QString Markup() const { return QStringLiteral("<b>x</b><img src=\"%1\">").arg(m_path); }

    // True when anything opened the file since the last call.
    bool Opened()
    {
        char events[4096];
        bool opened = false;
        while (read(m_watch, events, sizeof events) > 0)
            opened = true;
        return opened;
    }

private:
    QString m_path;
    int m_watch = -1;
};

// The characters a label puts on the screen: its text itself, or what that
// text says when the label takes it for markup.
inline QString TextShownBy(const QLabel* label)
{
    const bool markup = label->textFormat() == Qt::RichText
                        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!markup)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}
