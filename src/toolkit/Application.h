#pragma once
// The application object: its standard error box, the windows it owns, and
// the guard that keeps every failure of a UI handler out of Qt's own frames.

#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace toolkit {

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* Instance();

    // The executable's name without folder and extension, every letter after
    // the first in lower case: the caption of the error and About boxes.
    QString Title() const;
    static QString TitleFromPath(const QString& executablePath);

    // The standard error box: the failure's message with a "." appended when
    // its last character sorts after ".", the title as caption, the error
    // icon and one OK button. The message is plain text.
    void ShowException(const std::exception_ptr& error);

    // The box's text for a failure; a failure that is not an exception of
    // ours or the standard library's has no message.
    static QString MessageFor(const std::exception_ptr& error);
    static QString WithFullStop(const QString& message);

    // Windows owned by the application live until the program ends.
    void Adopt(QWidget* window);

    // Tests record the error boxes here instead of showing them.
    using ErrorSink = std::function<void(const QString& caption, const QString& message)>;
    void SetErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }

private:
    std::vector<std::unique_ptr<QWidget>> m_owned;
    ErrorSink m_errorSink;
};

// Runs a UI handler; a failure that leaves it is shown in the standard error
// box and goes no further.
void RunHandler(const std::function<void()>& handler);

// Connects a Qt signal to a handler that runs through RunHandler.
template <typename Sender, typename Signal, typename Handler>
void ConnectHandler(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    QObject::connect(sender, signal, context, [handler = std::move(handler)] { RunHandler(handler); });
}

} // namespace toolkit
