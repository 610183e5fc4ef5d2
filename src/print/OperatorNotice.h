#pragma once

#include <QString>
#include <functional>

// Short notices for the operator in the message window, from any thread, without the core
// depending on any window. The application installs a presenter that shows the message window;
// it is always called on the main thread, after the showing call has returned. Without a
// presenter (or without an application object) a notice is written to the log instead.
class OperatorNotice {
public:
    enum class Kind { Error, Plain };
    using Presenter = std::function<void(Kind kind, const QString& message, double delaySeconds)>;

    // Replaces the presenter; an empty one removes it.
    static void setPresenter(Presenter presenter);

    // The message with the error image, closing by itself after `delaySeconds`.
    static void showError(const QString& message, double delaySeconds);
    // The message without an image, closing by itself after `delaySeconds`.
    static void show(const QString& message, double delaySeconds);

private:
    static void present(Kind kind, const QString& message, double delaySeconds);
};
