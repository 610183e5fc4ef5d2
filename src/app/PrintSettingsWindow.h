#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The print settings window: the printer and paper in use, the button that runs the print setup,
// and the controls of the print pipeline's settings. Every change is stored at once.
class PrintSettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit PrintSettingsWindow(QWidget* parent = nullptr);

    QLabel* printerLabel() const { return printerLabel_; }
    QLabel* paperLabel() const { return paperLabel_; }
    QPushButton* printerSetupButton() const { return printerSetupButton_; }
    QCheckBox* autoPrintSwitch() const { return autoPrintSwitch_; }
    QSpinBox* maxPrintsField() const { return maxPrintsField_; }
    QCheckBox* allowInvalidCertificatesSwitch() const { return allowInvalidCertificatesSwitch_; }

    // Shows the window in front of the others and makes it the active window.
    void bringToFront();

public Q_SLOTS:
    // Shows what the settings store holds now.
    void refresh();

Q_SIGNALS:
    // The "Printer setup…" button was pressed.
    void printerSetupRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* printerLabel_ = nullptr;
    QLabel* paperLabel_ = nullptr;
    QPushButton* printerSetupButton_ = nullptr;
    QCheckBox* autoPrintSwitch_ = nullptr;
    QSpinBox* maxPrintsField_ = nullptr;
    QCheckBox* allowInvalidCertificatesSwitch_ = nullptr;
};
