/*
 * Records top-level dialogs from an event filter on the application, which sees the Show event
 * before the dialog handles it. The filter returns false throughout, so the show goes on as usual.
 * The response is queued and runs later from the event loop, which may be the dialog's own.
 */
#include "support/BoxWatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace testsupport {

// An empty function falls back to reject().
BoxWatch::BoxWatch(std::function<void(QDialog*)> respond)
    : m_respond(respond ? std::move(respond) : std::function<void(QDialog*)>(&QDialog::reject))
{
    qApp->installEventFilter(this);
}

BoxWatch::~BoxWatch() { qApp->removeEventFilter(this); }

bool BoxWatch::eventFilter(QObject* watched, QEvent* event)
{
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
        return false;
    Seen box {
        dialog->windowModality(), dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr, {}, {}, {}};
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            (label->textFormat() == Qt::PlainText ? box.plainTexts : box.markupTexts) << label->text();
    for (const QCheckBox* check : dialog->findChildren<QCheckBox*>())
        box.checkBoxes << check->text();
    seen.append(box);
    // Modality takes hold once the show is complete.
    QPointer<QDialog> shown(dialog);
    QMetaObject::invokeMethod(
        this,
        [this, shown] {
            // The dialog may be destroyed before the queued call runs; the pointer is then null.
            if (shown)
                m_respond(shown);
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace testsupport
