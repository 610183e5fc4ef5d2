#pragma once

#include <QRectF>
#include <QWidget>

class PrintPreviewView;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The print settings window, in the station's dark look: the printer and paper in use, the button
// that runs the print setup, how prints are placed (auto-rotate, fit or fill), the printer's
// calibration with a button for the calibration sheet, the controls of the print pipeline's
// settings, and a preview of the selected template on the paper as it will print. Every change is
// stored at once and shown in the preview.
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
    QCheckBox* autoRotateSwitch() const { return autoRotateSwitch_; }
    QComboBox* fitMenu() const { return fitMenu_; }
    QDoubleSpinBox* offsetXField() const { return offsetXField_; }
    QDoubleSpinBox* offsetYField() const { return offsetYField_; }
    QDoubleSpinBox* scaleField() const { return scaleField_; }
    QPushButton* calibrationSheetButton() const { return calibrationSheetButton_; }
    PrintPreviewView* preview() const { return preview_; }

    // Shows the window in front of the others and makes it the active window.
    void bringToFront();

public Q_SLOTS:
    // Shows what the settings store holds now.
    void refresh();

Q_SIGNALS:
    // The "Printer setup…" button was pressed.
    void printerSetupRequested();
    // The "Print calibration sheet" button was pressed.
    void calibrationSheetRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void storePlacement();
    void storeCalibration();
    void updatePreview();

    QLabel* printerLabel_ = nullptr;
    QLabel* paperLabel_ = nullptr;
    QPushButton* printerSetupButton_ = nullptr;
    QCheckBox* autoPrintSwitch_ = nullptr;
    QSpinBox* maxPrintsField_ = nullptr;
    QCheckBox* allowInvalidCertificatesSwitch_ = nullptr;
    QCheckBox* autoRotateSwitch_ = nullptr;
    QComboBox* fitMenu_ = nullptr;
    QDoubleSpinBox* offsetXField_ = nullptr;
    QDoubleSpinBox* offsetYField_ = nullptr;
    QDoubleSpinBox* scaleField_ = nullptr;
    QPushButton* calibrationSheetButton_ = nullptr;
    QLabel* calibrationTitle_ = nullptr;
    PrintPreviewView* preview_ = nullptr;
    // The printable part of the page of the stored printer, read at refresh().
    QRectF printable_;
};
