#pragma once
// The application object: its standard error box, the windows it owns, and
// the guard that keeps every failure of a UI handler out of Qt's own frames.

#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <string>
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

    // The standard error box: the message with a "." appended when its last
    // character sorts after ".", the title as caption, the error icon, OK.
    void ShowException(const std::exception_ptr& error);

    // Windows owned by the application live until the program ends.
    void Adopt(QWidget* window);

    // The box's text for a failure (exposed for tests).
    static QString MessageFor(const std::exception_ptr& error);
    static QString WithFullStop(const QString& message);

    // Replaces the modal error box (tests record the messages instead).
    using ErrorSink = std::function<void(const QString& title, const QString& message)>;
    void SetErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }

    bool notify(QObject* receiver, QEvent* event) override;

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
    QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&...) { RunHandler(handler); });
}

} // namespace toolkit
