#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "platform/Log.h"
#include "utils/BrelUtils.h"

#include <QApplication>
#include <QMessageBox>

namespace {

QMessageBox::Icon iconFor(BrelUtils::AlertStyle style) {
    switch (style) {
    case BrelUtils::AlertStyle::Warning:
        return QMessageBox::Warning;
    case BrelUtils::AlertStyle::Informational:
        return QMessageBox::Information;
    case BrelUtils::AlertStyle::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillary"));
    QApplication::setOrganizationName(QStringLiteral("Quillary"));
    QApplication::setQuitOnLastWindowClosed(true);

    BrelUtils::setAlertPresenter(
        [](const QString& message, const QString& informativeText, BrelUtils::AlertStyle style) {
            QMessageBox alert;
            alert.setIcon(iconFor(style));
            alert.setText(message);
            alert.setInformativeText(informativeText);
            alert.exec();
        });

    AppDelegate delegate;
    delegate.awakeFromNib();
    if (!delegate.applicationDidFinishLaunching()) {
        Log::flush();
        return 0;
    }
    delegate.window()->show();
    const int status = QApplication::exec();
    Log::flush();
    return status;
}
