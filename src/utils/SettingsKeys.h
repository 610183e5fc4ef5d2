#pragma once

#include <QString>

// Every key of the settings store, spelt exactly as stored files and other stations expect.
namespace SettingsKeys {

// string: the data directory, ending in "/"
inline const QString DATA_DIRECTORY = QStringLiteral("DATA_DIRECTORY");
// dictionary: the selected template's info ("name", "path", "documentPath", "previewPath")
inline const QString SELECTED_TEMPLATE = QStringLiteral("SELECTED_TEMPLATE");
// string: the selected template's preview image path
inline const QString branding_template_file = QStringLiteral("branding_template_file");
// integer: prints allowed per poster; default 0
inline const QString MAX_ALLOWED_PRINTS = QStringLiteral("MAX_ALLOWED_PRINTS");
// boolean: print every arriving post; absent reads as false
inline const QString SHOULD_AUTO_PRINT = QStringLiteral("SHOULD_AUTO_PRINT");
// data: the stored print settings
inline const QString print_info = QStringLiteral("print_info");
// string: the printer chosen in print setup
inline const QString SELECTED_PRINTER_NAME = QStringLiteral("SELECTED_PRINTER_NAME");
// string "YES" or "NO", read as a boolean
inline const QString IS_INTERNET_RECHABLE = QStringLiteral("IS_INTERNET_RECHABLE");
// boolean: default YES, registered at launch
inline const QString NSApplicationCrashOnExceptions =
    QStringLiteral("NSApplicationCrashOnExceptions");
// string, decimal integer: the editor window's width minus 422
inline const QString MAIN_WINDOW_WIDTH = QStringLiteral("MAIN_WINDOW_WIDTH");
// string, decimal integer: the editor window's height minus 80
inline const QString MAIN_WINDOW_HEIGHT = QStringLiteral("MAIN_WINDOW_HEIGHT");
// number or numeric string, read as a double
inline const QString CUREENT_WIDTH_RATIO = QStringLiteral("CUREENT_WIDTH_RATIO");
// number or numeric string, read as a double
inline const QString CUREENT_HEIGHT_RATIO = QStringLiteral("CUREENT_HEIGHT_RATIO");
// data: a colour, "#rrggbb" text as bytes; black while absent
inline const QString HOME_SCREEN_BACKGROUND = QStringLiteral("HOME_SCREEN_BACKGROUND");
// array of strings: the names of the colour table
inline const QString COLOUR_NAMES = QStringLiteral("COLOUR_NAMES");
// string: a random UUID in canonical 36-character form
inline const QString APP_UUID = QStringLiteral("APP_UUID");
// string of decimal digits
inline const QString unique_random_user_id = QStringLiteral("unique_random_user_id");

// Ours, for this platform:
// string: the web front end's base address; absent means the bundled front end
inline const QString FRONTEND_URL = QStringLiteral("FRONTEND_URL");
// boolean: accept any server certificate; absent reads as false
inline const QString ALLOW_INVALID_CERTIFICATES = QStringLiteral("ALLOW_INVALID_CERTIFICATES");
// string: the host name the reachability monitor watches
inline const QString REACHABILITY_HOST = QStringLiteral("REACHABILITY_HOST");
// string: the mail service's base address
inline const QString MAIL_API_BASE_URL = QStringLiteral("MAIL_API_BASE_URL");
// integer: seconds a photo or profile-photo download may take in all; absent or 0 and below read
// as kDefaultDownloadTimeoutSeconds
inline const QString DOWNLOAD_TIMEOUT_SECONDS = QStringLiteral("DOWNLOAD_TIMEOUT_SECONDS");
inline constexpr int kDefaultDownloadTimeoutSeconds = 20;
// dictionary: printer name (empty: the default printer) to its calibration, {"x", "y", "scale"}:
// the offset in points and the scale in percent applied when printing on it
inline const QString PRINTER_CALIBRATIONS = QStringLiteral("PRINTER_CALIBRATIONS");

} // namespace SettingsKeys
