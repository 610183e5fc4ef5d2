/*
 * Handles zip export and zip import by calling TemplateArchive. A successful export prints the
 * archive path, and a successful import prints the destination. A failed import reports its first
 * error and how many others there were. All failures exit 1, and bad arguments exit 2.
 */
#include "cli/ZipCommand.h"

#include "archive/TemplateArchive.h"
#include "cli/CliText.h"

namespace {

const char* const kUsage =
    "usage: quillary-cli zip export FOLDER OUT.zip | zip import IN.zip TEMPLATES_FOLDER";

int usage(QTextStream& err) {
    err << "quillary-cli: " << kUsage << Qt::endl;
    return 2;
}

int exportFolder(const QString& folder, const QString& archive, QTextStream& out,
                 QTextStream& err) {
    if (!TemplateArchive::exportTemplate(folder, archive)) {
        err << "quillary-cli: zip export: could not write the archive " << archive << " from "
            << folder << Qt::endl;
        return 1;
    }
    out << archive << Qt::endl;
    return 0;
}

int importArchive(const QString& archive, const QString& templatesFolder, QTextStream& out,
                  QTextStream& err) {
    const TemplateArchive::ImportResult result =
        TemplateArchive::importTemplate(archive, templatesFolder);
    if (result.succeeded()) {
        out << result.destination << Qt::endl;
        return 0;
    }
    err << "quillary-cli: zip import: ";
    // A failed import that lists no errors gets a general message naming the destination.
    if (result.errors.isEmpty()) {
        err << "could not extract " << archive << " into " << result.destination;
    } else {
        // Entry names come from the archive: keep the message on one line.
        err << oneLine(result.errors.first());
        // For example, with three errors the message is the first error followed by " (and 2 more
        // problems)".
        if (result.errors.size() > 1) {
            err << " (and " << result.errors.size() - 1 << " more problems)";
        }
    }
    err << Qt::endl;
    return 1;
}

} // namespace

int runZipCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    // Both subcommands take exactly two operands, so the count is checked once for both.
    if (args.size() != 3) {
        return usage(err);
    }
    if (args.at(0) == QLatin1String("export")) {
        return exportFolder(args.at(1), args.at(2), out, err);
    }
    if (args.at(0) == QLatin1String("import")) {
        return importArchive(args.at(1), args.at(2), out, err);
    }
    return usage(err);
}
