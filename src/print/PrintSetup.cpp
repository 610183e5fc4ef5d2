#include "print/PrintSetup.h"

#include "platform/Log.h"
#include "print/ImagePrinter.h"
#include "print/OperatorNotice.h"
#include "print/PrintInfo.h"

#include <QChildEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPageLayout>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <exception>

namespace {

const QString kUserChangedLine = QStringLiteral("User changed printer settings");
const QString kPrinterLine = QStringLiteral("Printer: %1");
const QString kPaperSizeLine = QStringLiteral("Paper Size: %1");
const QString kImageableBoundsLine = QStringLiteral("Imageable Bounds: %1");
const QString kPrintSettingsLine = QStringLiteral("Print Settings = %1");
const QString kExceptionLine = QStringLiteral("ShowPrintSetup: got exception here %1");

// The printable area with its origin at the page's bottom-left corner and the y axis up.
QRectF imageableBounds(const QPrinter& printer) {
    const QRectF area = ImagePrinter::printableArea(printer);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    const double pageHeight = layout.fullRect().height();
    return QRectF(area.x(), pageHeight - area.bottom(), area.width(), area.height());
}

// Qt's print dialog puts the printer's default paper on its paper page instead of the paper the
// printer was given, and applies that page on confirming even when the operator never opened it.
// This keeps the offered paper: it is preset on the paper page when the page opens, and put back
// on the printer after confirming unless the operator confirmed the paper page.
class OfferedPaper : public QObject {
public:
    OfferedPaper(QPrintDialog& dialog, const QPageLayout& offered)
        : QObject(&dialog), dialog_(dialog), offered_(offered) {
        dialog.installEventFilter(this);
    }

    void applyUnlessChanged(QPrinter& printer) const {
        if (!confirmedPage_) {
            printer.setPageSize(offered_.pageSize());
            printer.setPageOrientation(offered_.orientation());
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_) {
            if (event->type() == QEvent::ChildAdded) {
                // The paper page is a dialog of its own, made when it is first needed.
                static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
            }
            return false;
        }
        auto* page = qobject_cast<QDialog*>(watched);
        if (!page || !page->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"))) {
            return false;
        }
        if (event->type() == QEvent::Show && !page->property(kPresetProperty).toBool()) {
            page->setProperty(kPresetProperty, true);
            preset(*page);
        } else if (event->type() == QEvent::Hide && page->result() == QDialog::Accepted) {
            confirmedPage_ = page;
        }
        return false;
    }

private:
    static constexpr const char* kPresetProperty = "quillaryPaperPreset";

    void preset(QDialog& page) const {
        const char* orientationName =
            offered_.orientation() == QPageLayout::Landscape ? "landscape" : "portrait";
        if (auto* orientation = page.findChild<QRadioButton*>(QLatin1String(orientationName))) {
            if (!orientation->isChecked()) {
                orientation->click();
            }
        }
        auto* sizes = page.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        int custom = -1;
        for (int i = 0; i < sizes->count(); ++i) {
            const QVariant data = sizes->itemData(i);
            if (!data.isValid()) {
                custom = i;
            } else if (data.value<QPageSize>().isEquivalentTo(offered_.pageSize())) {
                sizes->setCurrentIndex(i);
                return;
            }
        }
        // A size the printer doesn't list: its sides as a custom size, in the page's units.
        auto* units = page.findChild<QComboBox*>(QStringLiteral("unitCombo"));
        auto* width = page.findChild<QDoubleSpinBox*>(QStringLiteral("pageWidth"));
        auto* height = page.findChild<QDoubleSpinBox*>(QStringLiteral("pageHeight"));
        if (custom < 0 || !units || !width || !height) {
            return;
        }
        const auto unit =
            static_cast<QPageSize::Unit>(units->currentData().value<QPageLayout::Unit>());
        QSizeF paper = offered_.pageSize().size(unit);
        if (offered_.orientation() == QPageLayout::Landscape) {
            paper.transpose();
        }
        sizes->setCurrentIndex(custom);
        width->setValue(paper.width());
        height->setValue(paper.height());
    }

    QPrintDialog& dialog_;
    const QPageLayout offered_;
    QPointer<QDialog> confirmedPage_;
};

void preparePrintDialog(QPrintDialog& dialog) {
    // Copies are always offered; the page size page holds paper and orientation. Printing to a
    // file and page ranges make no sense for a single photo print.
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    dialog.setWindowTitle(QStringLiteral("Printer setup"));
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* confirm = buttons->button(QDialogButtonBox::Ok)) {
            confirm->setText(PrintSetup::kConfirmButtonTitle);
        }
    }
}

} // namespace

const QString PrintSetup::kFailureMessage =
    QStringLiteral("Something went wrong, please try again.");
const QString PrintSetup::kConfirmButtonTitle = QStringLiteral("Save");

PrintSetup::PrintSetup(Dialog dialog, FailureNotice failureNotice)
    : dialog_(std::move(dialog)), failureNotice_(std::move(failureNotice)) {
    if (!failureNotice_) {
        failureNotice_ = OperatorNotice::showError;
    }
}

PrintSetup::Outcome PrintSetup::showPrintSetup() const {
    try {
        return run();
    } catch (const std::exception& exception) {
        Log::error(kExceptionLine.arg(QString::fromLocal8Bit(exception.what())));
        failureNotice_(kFailureMessage, kFailureNoticeSeconds);
        return Outcome::Failed;
    }
}

PrintSetup::Outcome PrintSetup::run() const {
    const StoredPrintInfo stored = PrintSettingsStore::read();
    QPrinter printer(QPrinter::HighResolution);
    ImagePrinter::configurePrinter(printer, stored.info.value_or(PrintInfo::defaults()));

    if (!dialog_ || !dialog_(printer)) {
        return Outcome::Cancelled;
    }

    PrintInfo chosen = ImagePrinter::printInfoFromPrinter(printer);
    // The dialog knows nothing of how the image is placed; those choices stay.
    const PrintInfo previous = stored.info.value_or(PrintInfo::defaults());
    chosen.autoRotate = previous.autoRotate;
    chosen.fit = previous.fit;
    Log::info(kUserChangedLine);
    Log::info(kPrinterLine.arg(chosen.printerName));
    if (!chosen.printerName.isEmpty()) {
        PrintSettingsStore::writeSelectedPrinterName(chosen.printerName);
    }
    Log::info(kPaperSizeLine.arg(printer.pageLayout().pageSize().name()));
    Log::info(kImageableBoundsLine.arg(rectangleText(imageableBounds(printer))));
    Log::info(kPrintSettingsLine.arg(QString::fromUtf8(chosen.encode())));
    PrintSettingsStore::write(chosen);
    return Outcome::Saved;
}

bool PrintSetup::runPrintDialog(QPrinter& printer) {
    QPrintDialog dialog(&printer);
    preparePrintDialog(dialog);
    const OfferedPaper* paper = new OfferedPaper(dialog, printer.pageLayout());
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    paper->applyUnlessChanged(printer);
    return true;
}
