#pragma once
// The hidden edit box of the window's design, which holds the row cursor.

#include <QString>
#include <QWidget>

namespace toolkit {

// An edit box that the window keeps hidden and disabled, for a text of the
// program's own (a run's row cursor). It holds its text and nothing else: a
// QLineEdit would announce every change to a screen reader, hidden or not,
// and a cursor changes with every claimed row.
class THiddenEdit : public QWidget {
    Q_OBJECT
public:
    explicit THiddenEdit(QString text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

private:
    QString m_text;
};

} // namespace toolkit
