#include "app/PrintSettingsWindow.h"

#include "platform/UserDefaults.h"
#include "print/PrintInfo.h"
#include "utils/BrelUtils.h"
#include "utils/SettingsKeys.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kMaxPrintsLimit = 9999;

} // namespace

PrintSettingsWindow::PrintSettingsWindow(QWidget* parent) : QWidget(parent) {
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

    auto* form = new QFormLayout;
    form->addRow(tr("Printer:"), printerLabel_);
    form->addRow(tr("Paper:"), paperLabel_);
    form->addRow(QString(), printerSetupButton_);
    form->addRow(QString(), autoPrintSwitch_);
    form->addRow(tr("Prints per poster:"), maxPrintsField_);
    form->addRow(QString(), allowInvalidCertificatesSwitch_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();

    connect(printerSetupButton_, &QPushButton::clicked, this,
            &PrintSettingsWindow::printerSetupRequested);
    connect(autoPrintSwitch_, &QCheckBox::toggled, this,
            [](bool on) { BrelUtils::setUserSetting(on, SettingsKeys::SHOULD_AUTO_PRINT); });
    connect(maxPrintsField_, &QSpinBox::valueChanged, this,
            [](int cap) { BrelUtils::setUserSetting(cap, SettingsKeys::MAX_ALLOWED_PRINTS); });
    connect(allowInvalidCertificatesSwitch_, &QCheckBox::toggled, this, [](bool on) {
        BrelUtils::setUserSetting(on, SettingsKeys::ALLOW_INVALID_CERTIFICATES);
    });

    refresh();
}

void PrintSettingsWindow::bringToFront() {
    refresh();
    show();
    raise();
    activateWindow();
}

void PrintSettingsWindow::refresh() {
    const StoredPrintInfo stored = PrintSettingsStore::read();
    if (!stored.present) {
        printerLabel_->setText(tr("Not set up yet"));
        paperLabel_->setText(tr("—"));
    } else if (!stored.info) {
        printerLabel_->setText(tr("The stored settings can't be read; run the printer setup"));
        paperLabel_->setText(tr("—"));
    } else {
        printerLabel_->setText(stored.info->printerName.isEmpty() ? tr("Default printer")
                                                                  : stored.info->printerName);
        paperLabel_->setText(stored.info->paperDescription());
    }

    // Showing the stored values is not a change.
    const UserDefaults& defaults = UserDefaults::standard();
    const QSignalBlocker autoPrintBlocker(autoPrintSwitch_);
    const QSignalBlocker maxPrintsBlocker(maxPrintsField_);
    const QSignalBlocker certificatesBlocker(allowInvalidCertificatesSwitch_);
    autoPrintSwitch_->setChecked(defaults.boolForKey(SettingsKeys::SHOULD_AUTO_PRINT));
    maxPrintsField_->setValue(static_cast<int>(std::clamp<qint64>(
        defaults.integerForKey(SettingsKeys::MAX_ALLOWED_PRINTS), 0, kMaxPrintsLimit)));
    allowInvalidCertificatesSwitch_->setChecked(
        defaults.boolForKey(SettingsKeys::ALLOW_INVALID_CERTIFICATES));
}

void PrintSettingsWindow::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}
