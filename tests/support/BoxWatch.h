#pragma once
// Every dialog that the program shows while the watch lives, seen as it
// appears: its modality, its owner, its texts and its check boxes. A page's box waits for
// its answer in a loop of the dialog's own, so the test acts on it from
// there: `respond` runs once the dialog is up.

#include <QObject>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace testsupport {

class BoxWatch : public QObject {
public:
    struct Seen {
        Qt::WindowModality modality;
        QWidget* owner;
        QStringList markupTexts; // texts of the dialog's labels that may be read as markup
        QStringList plainTexts;
        QStringList checkBoxes; // the texts of its check boxes
    };

    // Unless told otherwise, a box is closed at once: a box that should not
    // have been shown must not hold the test.
    explicit BoxWatch(std::function<void(QDialog*)> respond = {});
    ~BoxWatch() override;

    QList<Seen> seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QDialog*)> m_respond;
};

} // namespace testsupport
