/*
 * A settings window whose controls read and write stored settings directly. Printer and paper come
 * from PrintSettingsStore; placement (auto-rotate, fit) and the per-printer calibration are
 * written back on every edit, and the auto-print, per-poster cap and certificate switches go
 * straight to user settings. refresh loads the stored values into the controls with their signals
 * blocked, so loading writes nothing back; it runs on construction, in bringToFront and on every
 * show. Each placement or calibration edit ends in updatePreview, which rereads the store and
 * passes the settings, printable area and calibration to the preview. The printer-setup and
 * calibration-sheet buttons only emit signals.
 */
#include "app/PrintSettingsWindow.h"

#include "app/PrintPreviewView.h"
#include "imaging/ImageAdditions.h"
#include "platform/UserDefaults.h"
#include "print/ImagePrinter.h"
#include "print/PrintInfo.h"
#include "templates/TETemplateLibrary.h"
#include "templates/TemplateFile.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The cap field's upper bound; 0 is shown as "No limit", and refresh clamps stored values into
// 0..9999.
constexpr int kMaxPrintsLimit = 9999;
// Passed to readImage as the bound for decoding the template preview.
constexpr QSize kPreviewPictureBound(1200, 1200);

// The station's dark look.
const char* const kDarkStyle =
    "PrintSettingsWindow { background: #252525; }"
    "QLabel, QCheckBox { color: white; }"
    "QLabel#section { color: #bdbdbd; font-weight: bold; padding-top: 8px; }"
    "QSpinBox, QDoubleSpinBox, QComboBox { background: #3a3a3a; color: white;"
    "  border: 1px solid #5a5a5a; border-radius: 3px; padding: 2px 4px; }"
    "QComboBox QAbstractItemView { background: #3a3a3a; color: white;"
    "  selection-background-color: #5a5a5a; }"
    "QPushButton { background: #3a3a3a; color: white; border: 1px solid #5a5a5a;"
    "  border-radius: 4px; padding: 4px 12px; }"
    "QPushButton:hover { background: #4a4a4a; }"
    "QPushButton:pressed { background: #2e2e2e; }";

// The "section" object name is what the QLabel#section rule in kDarkStyle matches.
QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("section"));
    return label;
}

// The selected template's preview, else the first template's: what the next print will look
// like. A null image when there is none.
QImage selectedTemplatePreview() {
    // The selected-template setting is read as a map; when it is not a map or has no "previewPath"
    // entry, the path is empty.
    QString path = BrelUtils::getUserSettingForKey(SettingsKeys::SELECTED_TEMPLATE)
                       .toMap()
                       .value(QStringLiteral("previewPath"))
                       .toString();
    // Falls back when the path is empty or the file is gone. The fallback path is not checked for
    // existence; a failed read becomes a null image through value_or.
    if (path.isEmpty() || !QFile::exists(path)) {
        const QStringList folders =
            TETemplateLibrary::arrayOfFoldersInFolder(TemplateFile::templatesFolderPath());
        path = folders.isEmpty()
                   ? QString()
                   : QDir(folders.first())
                         .filePath(QString::fromLatin1(TemplateFile::kPreviewFileName));
    }
    if (path.isEmpty()) {
        return QImage();
    }
    // A preview is the page at one pixel a point; decoded no larger than the window needs, it
    // keeps its size in points.
    const QSizeF points(QImageReader(path).size());
    QImage picture = ImageAdditions::readImage(path, kPreviewPictureBound).value_or(QImage());
    // An unreadable header gives an invalid size, which counts as empty, so the picture then keeps
    // its default size in points.
    if (!picture.isNull() && !points.isEmpty()) {
        ImageAdditions::setSizeInPoints(picture, points);
    }
    return picture;
}

} // namespace

PrintSettingsWindow::PrintSettingsWindow(QWidget* parent) : QWidget(parent) {
    // The Qt::Window flag makes this a top-level window even when it has a parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(tr("Print Settings"));

    printerLabel_ = new QLabel(this);
    paperLabel_ = new QLabel(this);
    printerLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paperLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    printerSetupButton_ = new QPushButton(tr("Printer setup…"), this);

    autoPrintSwitch_ = new QCheckBox(tr("Print every arriving post automatically"), this);
    maxPrintsField_ = new QSpinBox(this);
    maxPrintsField_->setRange(0, kMaxPrintsLimit);
    maxPrintsField_->setSpecialValueText(tr("No limit"));
    maxPrintsField_->setToolTip(tr("How many prints one poster may get while Quillary runs"));
    allowInvalidCertificatesSwitch_ =
        new QCheckBox(tr("Accept any server certificate (self-signed front-end server)"), this);

    autoRotateSwitch_ = new QCheckBox(tr("Turn the print to the paper's orientation"), this);
    fitMenu_ = new QComboBox(this);
    fitMenu_->addItem(tr("Fit inside the printable area"), static_cast<int>(PrintFit::Fit));
    fitMenu_->addItem(tr("Fill the sheet (borderless, crops the edges)"),
                      static_cast<int>(PrintFit::Fill));
    // Builds the two offset fields alike: within plus or minus kMaxOffset, one decimal, half-point
    // steps.
    const auto offsetField = [this] {
        auto* field = new QDoubleSpinBox(this);
        field->setRange(-PrinterCalibration::kMaxOffset, PrinterCalibration::kMaxOffset);
        field->setDecimals(1);
        field->setSingleStep(0.5);
        field->setSuffix(tr(" pt"));
        return field;
    };
    offsetXField_ = offsetField();
    offsetXField_->setToolTip(tr("Moves the print to the right (negative: to the left)"));
    offsetYField_ = offsetField();
    offsetYField_->setToolTip(tr("Moves the print down (negative: up)"));
    scaleField_ = new QDoubleSpinBox(this);
    scaleField_->setRange(PrinterCalibration::kMinScalePercent,
                          PrinterCalibration::kMaxScalePercent);
    scaleField_->setDecimals(1);
    scaleField_->setSingleStep(0.5);
    scaleField_->setSuffix(tr(" %"));
    calibrationSheetButton_ = new QPushButton(tr("Print calibration sheet"), this);
    // Starts empty; refresh puts the printer's name into it.
    calibrationTitle_ = sectionTitle(QString(), this);
    preview_ = new PrintPreviewView(this);

    auto* offsets = new QHBoxLayout;
    offsets->addWidget(offsetXField_);
    offsets->addWidget(offsetYField_);

    auto* form = new QFormLayout;
    form->addRow(tr("Printer:"), printerLabel_);
    form->addRow(tr("Paper:"), paperLabel_);
    form->addRow(QString(), printerSetupButton_);
    form->addRow(sectionTitle(tr("Placement"), this));
    form->addRow(QString(), autoRotateSwitch_);
    form->addRow(tr("Size:"), fitMenu_);
    form->addRow(calibrationTitle_);
    form->addRow(tr("Offset (x, y):"), offsets);
    form->addRow(tr("Scale:"), scaleField_);
    form->addRow(QString(), calibrationSheetButton_);
    form->addRow(sectionTitle(tr("Printing posts"), this));
    form->addRow(QString(), autoPrintSwitch_);
    form->addRow(tr("Prints per poster:"), maxPrintsField_);
    form->addRow(QString(), allowInvalidCertificatesSwitch_);
    auto* controls = new QVBoxLayout;
    controls->addLayout(form);
    controls->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(controls);
    // Stretch factor 1 gives the preview all the width the controls don't use.
    layout->addWidget(preview_, 1);
    setStyleSheet(QString::fromLatin1(kDarkStyle));

    connect(printerSetupButton_, &QPushButton::clicked, this,
            &PrintSettingsWindow::printerSetupRequested);
    // These three controls write their setting on every change; refresh blocks their signals while
    // it loads them.
    connect(autoPrintSwitch_, &QCheckBox::toggled, this,
            [](bool on) { BrelUtils::setUserSetting(on, SettingsKeys::SHOULD_AUTO_PRINT); });
    connect(maxPrintsField_, &QSpinBox::valueChanged, this,
            [](int cap) { BrelUtils::setUserSetting(cap, SettingsKeys::MAX_ALLOWED_PRINTS); });
    connect(allowInvalidCertificatesSwitch_, &QCheckBox::toggled, this, [](bool on) {
        BrelUtils::setUserSetting(on, SettingsKeys::ALLOW_INVALID_CERTIFICATES);
    });
    connect(autoRotateSwitch_, &QCheckBox::toggled, this, &PrintSettingsWindow::storePlacement);
    connect(fitMenu_, &QComboBox::currentIndexChanged, this, &PrintSettingsWindow::storePlacement);
    // Any of the three fields writes the whole calibration again from all three values.
    for (QDoubleSpinBox* field : {offsetXField_, offsetYField_, scaleField_}) {
        connect(field, &QDoubleSpinBox::valueChanged, this, &PrintSettingsWindow::storeCalibration);
    }
    connect(calibrationSheetButton_, &QPushButton::clicked, this,
            &PrintSettingsWindow::calibrationSheetRequested);

    // Loads the stored values before the window is first shown.
    refresh();
}

// On a hidden window, show() also triggers showEvent, which refreshes again.
void PrintSettingsWindow::bringToFront() {
    refresh();
    show();
    raise();
    activateWindow();
}

void PrintSettingsWindow::refresh() {
    const StoredPrintInfo stored = PrintSettingsStore::read();
    // Three cases: nothing stored, stored but unreadable, and readable settings.
    if (!stored.present) {
        printerLabel_->setText(tr("Not set up yet"));
        paperLabel_->setText(tr("—"));
    } else if (!stored.info) {
        printerLabel_->setText(tr("The stored settings can't be read; run the printer setup"));
        paperLabel_->setText(tr("—"));
    } else {
        // An empty printer name stands for the default printer.
        printerLabel_->setText(stored.info->printerName.isEmpty() ? tr("Default printer")
                                                                  : stored.info->printerName);
        paperLabel_->setText(stored.info->paperDescription());
    }
    // Placement and calibration belong to readable settings; without them there is nothing to
    // place or correct yet.
    const bool readable = stored.info.has_value();
    for (QWidget* control :
         std::initializer_list<QWidget*>{autoRotateSwitch_, fitMenu_, offsetXField_, offsetYField_,
                                         scaleField_, calibrationSheetButton_}) {
        control->setEnabled(readable);
    }
    // Without readable settings, the defaults still fill the disabled controls and the preview.
    const PrintInfo info = stored.info.value_or(PrintInfo::defaults());
    const PrinterCalibration calibration = PrintSettingsStore::readCalibration(info.printerName);
    // Uses the label's text, so the title follows the default-printer wording or the not-set-up
    // message too.
    calibrationTitle_->setText(tr("Calibration of %1").arg(printerLabel_->text()));
    {
        // Blocking keeps the loaded values from firing storePlacement and storeCalibration, which
        // would rewrite them; the scope releases the blockers.
        const QSignalBlocker rotateBlocker(autoRotateSwitch_);
        const QSignalBlocker fitBlocker(fitMenu_);
        const QSignalBlocker xBlocker(offsetXField_);
        const QSignalBlocker yBlocker(offsetYField_);
        const QSignalBlocker scaleBlocker(scaleField_);
        autoRotateSwitch_->setChecked(info.autoRotate);
        // findData finds the entry whose data is the stored fit; an unknown value gives -1 and
        // clears the selection.
        fitMenu_->setCurrentIndex(fitMenu_->findData(static_cast<int>(info.fit)));
        offsetXField_->setValue(calibration.offset.x());
        offsetYField_->setValue(calibration.offset.y());
        scaleField_->setValue(calibration.scalePercent);
    }
    // The printable area comes from a high-resolution printer set up with these settings and is
    // kept for every later updatePreview.
    QPrinter printer(QPrinter::HighResolution);
    ImagePrinter::configurePrinter(printer, info);
    printable_ = ImagePrinter::printableArea(printer);
    preview_->setImage(readable ? selectedTemplatePreview() : QImage());
    updatePreview();

    // Showing the stored values is not a change.
    const UserDefaults& defaults = UserDefaults::standard();
    const QSignalBlocker autoPrintBlocker(autoPrintSwitch_);
    const QSignalBlocker maxPrintsBlocker(maxPrintsField_);
    const QSignalBlocker certificatesBlocker(allowInvalidCertificatesSwitch_);
    autoPrintSwitch_->setChecked(defaults.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));
    // The stored integer is clamped to 0..9999 before it is narrowed to int; with signals blocked,
    // the clamped value is not written back.
    maxPrintsField_->setValue(static_cast<int>(std::clamp<qint64>(
        defaults.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 0, kMaxPrintsLimit)));
    allowInvalidCertificatesSwitch_->setChecked(
        defaults.boolForKey(SettingsKeys::ALLOW_INVALID_CERTIFICATES));
}

void PrintSettingsWindow::storePlacement() {
    // Rereads the store so every other stored field is written back unchanged; with unreadable
    // settings nothing is written.
    std::optional<PrintInfo> info = PrintSettingsStore::read().info;
    if (!info) {
        return;
    }
    info->autoRotate = autoRotateSwitch_->isChecked();
    // The menu entries carry PrintFit values as ints.
    info->fit = static_cast<PrintFit>(fitMenu_->currentData().toInt());
    PrintSettingsStore::write(*info);
    updatePreview();
}

void PrintSettingsWindow::storeCalibration() {
    const std::optional<PrintInfo> info = PrintSettingsStore::read().info;
    if (!info) {
        return;
    }
    // A fresh calibration made from the three fields, stored under the current printer's name.
    PrinterCalibration calibration;
    calibration.offset = QPointF(offsetXField_->value(), offsetYField_->value());
    calibration.scalePercent = scaleField_->value();
    PrintSettingsStore::writeCalibration(info->printerName, calibration);
    updatePreview();
}

void PrintSettingsWindow::updatePreview() {
    // Rereads the store after a write, so the preview shows what was actually saved, or the
    // defaults when nothing is readable.
    const PrintInfo info = PrintSettingsStore::read().info.value_or(PrintInfo::defaults());
    preview_->setPrint(info, printable_, PrintSettingsStore::readCalibration(info.printerName));
}

// Refreshes before the base handler, so the window opens with the current stored settings each
// time.
void PrintSettingsWindow::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}
