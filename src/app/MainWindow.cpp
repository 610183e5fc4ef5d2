/*
 * Builds the main window's widget tree: a fixed-height toolbar strip above a black content area
 * that takes all the remaining height. The strip's tool buttons come from addToolButton, which
 * parents and styles them, while the help panel's flat push buttons sit in a hidden row between
 * the stretch and the Help button. Nothing is connected here; the getters hand the controls to
 * whoever wires them.
 */
#include "app/MainWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A flat push button with a pointing-hand cursor, parented to the given widget so Qt deletes it
// along with that widget.
QPushButton* makeHelpButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quillary"));
    // Opens at 1280 x 860 and can never be shrunk below 800 x 600.
    resize(1280, 860);
    setMinimumSize(800, 600);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    // No margins and no spacing, so the strip sits flush at the top and the content area starts
    // right below it, at exactly kToolBarHeight.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    topToolBarWrapperView_ = new QFrame(central);
    topToolBarWrapperView_->setObjectName(QStringLiteral("topToolBarWrapperView"));
    topToolBarWrapperView_->setFixedHeight(kToolBarHeight);
    // Background filling is on so a colour set on the strip's palette is painted, not the window
    // behind it.
    topToolBarWrapperView_->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(topToolBarWrapperView_);
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(8);

    homeButton_ = addToolButton(tr("Home"), tr("Go back to the front end's start page"));
    templateEditorButton_ = addToolButton(tr("Templates"), tr("Open the template editor"));
    printSettingsButton_ = addToolButton(tr("Print Settings"), tr("Choose the printer and paper"));
    openImagesDirectoryButton_ =
        addToolButton(tr("Images Folder"), tr("Show the downloaded photos and prints"));
    bar->addWidget(homeButton_);
    bar->addWidget(templateEditorButton_);
    bar->addWidget(printSettingsButton_);
    bar->addWidget(openImagesDirectoryButton_);
    // The stretch keeps the first four buttons on the left and pushes the help panel and the Help
    // button to the right end.
    bar->addStretch(1);

    helpView_ = new QWidget(topToolBarWrapperView_);
    helpView_->setObjectName(QStringLiteral("helpView"));
    auto* helpRow = new QHBoxLayout(helpView_);
    helpRow->setContentsMargins(0, 0, 0, 0);
    supportButton_ = makeHelpButton(tr("Support Page"), helpView_);
    sendDebugLogButton_ = makeHelpButton(tr("Send Debug Log"), helpView_);
    aboutButton_ = makeHelpButton(tr("About Quillary"), helpView_);
    helpRow->addWidget(supportButton_);
    helpRow->addWidget(sendDebugLogButton_);
    helpRow->addWidget(aboutButton_);
    // Starts hidden; while it is hidden the layout gives its width to the stretch.
    helpView_->hide();
    bar->addWidget(helpView_);

    // Added after the panel, so the panel opens just to the left of the Help button.
    helpButton_ = addToolButton(tr("Help"), tr("Show or hide the help panel"));
    bar->addWidget(helpButton_);

    contentArea_ = new QWidget(central);
    contentArea_->setObjectName(QStringLiteral("contentArea"));
    contentArea_->setAutoFillBackground(true);
    QPalette contentPalette = contentArea_->palette();
    contentPalette.setColor(QPalette::Window, Qt::black);
    contentArea_->setPalette(contentPalette);

    column->addWidget(topToolBarWrapperView_);
    // Stretch factor 1 gives the content area every pixel of height beyond the fixed strip.
    column->addWidget(contentArea_, 1);
    setCentralWidget(central);
}

QToolButton* MainWindow::addToolButton(const QString& title, const QString& toolTip) {
    // Parented to the strip but not placed in a layout; the caller adds it.
    auto* button = new QToolButton(topToolBarWrapperView_);
    button->setText(title);
    button->setToolTip(toolTip);
    // Toggle-style buttons; their actions switch them back off so they behave as push buttons.
    button->setCheckable(true);
    button->setAutoRaise(true);
    // The strip is dark: the labels stay white, and hovering or pressing lightens the button's
    // own background only a little, so a label never turns white on white.
    button->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; font-size: 14px; padding: 6px 10px; border: none; "
        "border-radius: 6px; background: transparent; }"
        "QToolButton:hover { color: white; background: rgba(255, 255, 255, 38); }"
        "QToolButton:pressed, QToolButton:checked { color: white; "
        "background: rgba(255, 255, 255, 64); }"));
    return button;
}
