#pragma once

#include <QString>
#include <functional>

class QPrinter;

// The print setup: the operator picks printer, paper, orientation and copies in the print dialog,
// and what they confirm is stored as print_info (and the printer's name as
// SELECTED_PRINTER_NAME). Main thread only.
class PrintSetup {
public:
    // Shows the print dialog for `printer`, which holds the settings to edit; true when the
    // operator confirmed, and `printer` then holds their choice.
    using Dialog = std::function<bool(QPrinter& printer)>;
    // Tells the operator that the setup went wrong, in a notice that closes by itself.
    using FailureNotice = std::function<void(const QString& message, double delaySeconds)>;

    enum class Outcome { Saved, Cancelled, Failed };

    static const QString kFailureMessage;
    static constexpr double kFailureNoticeSeconds = 3.0;
    static const QString kConfirmButtonTitle;

    // The failure notice goes to the message window (OperatorNotice) unless one is given.
    explicit PrintSetup(Dialog dialog = runPrintDialog, FailureNotice failureNotice = {});

    // Runs the setup on the stored settings, or on 4 × 6 inch landscape paper when none are
    // stored or they cannot be read.
    Outcome showPrintSetup() const;

    // The real dialog, modal: copies, paper size and orientation, confirmed with "Save". It
    // offers the paper `printer` holds.
    static bool runPrintDialog(QPrinter& printer);

private:
    Outcome run() const;

    Dialog dialog_;
    FailureNotice failureNotice_;
};
