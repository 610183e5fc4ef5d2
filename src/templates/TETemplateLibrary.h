#pragma once

#include "templates/TemplateFile.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class TETemplateDocument;

// The templates on disk: the shipped templates copied into the user's templates folder and the
// list of template folders found there. One shared instance lives for the whole run; it rescans
// whenever "ReloadTemplateListNotification" is posted and announces every scan with
// "ReloadFinishedTemplateListNotification". The list may be read from any thread.
//
// A template info is a map of four strings: "name" (the folder's name), "path" (the folder),
// "documentPath" (its template.xml) and "previewPath" (its preview.png, present or not).
class TETemplateLibrary : public QObject {
    Q_OBJECT

public:
    using TemplateInfo = QVariantMap;

    // The shared instance, created on first use (exactly once, whichever threads ask). Creation
    // copies the shipped templates, scans the templates folder and starts observing rescan
    // requests.
    static TETemplateLibrary& sharedLibrary();

    // A library of its own, created exactly as the shared one is. The application uses
    // sharedLibrary(); tests make their own so each starts from its own folders.
    explicit TETemplateLibrary(QObject* parent = nullptr);
    ~TETemplateLibrary() override;
    TETemplateLibrary(const TETemplateLibrary&) = delete;
    TETemplateLibrary& operator=(const TETemplateLibrary&) = delete;

    // The templates found by the latest scan (empty until the creation scan is done).
    QList<TemplateInfo> templateInfos() const;

    // Rescans the templates folder, replaces the list and posts
    // "ReloadFinishedTemplateListNotification".
    void updateTemplateList();

    // Copies every shipped template whose folder in the templates folder lacks a template.xml,
    // then calls `completion` (when given) on this thread.
    void
    copyDefaultTemplatesToAppSupportDirWithCompletionBlock(const std::function<void()>& completion);

    // Every folder below `folder` (any depth, hidden ones too) that holds a template.xml, ordered
    // by name (case-insensitively), so the first template is the same on every start.
    static QList<TemplateInfo> scanDirectoryForTemplates(const QString& folder);

    // The template read from a template.xml, or nothing when the file is not a valid template.
    static std::unique_ptr<TETemplateDocument> loadDocumentAtPath(const QString& path);
    // The root element of a template.xml, or nothing when it is not a valid template file.
    static std::optional<TemplateXMLElement> validatedTemplateXMLElementAtPath(const QString& path);
    // The element's attributes, name to value.
    static QMap<QString, QString> attributesForXMLElement(const TemplateXMLElement& element);

    // The user's templates folder: the data directory joined with "templates".
    static QString templatesFolderPath();
    // The folder of the templates that ship with the application.
    static QString shippedTemplatesFolderPath();
    // Points shippedTemplatesFolderPath() elsewhere (installers and tests); std::nullopt goes back
    // to the application's resources.
    static void setShippedTemplatesFolderPath(const std::optional<QString>& folder);

    // True when the templates folder has an entry of that name (a plain file counts too).
    static bool isTemplateNameUsed(const QString& name);
    // True when the shipped templates folder exists and has an entry of that name.
    static bool isDefaultAppTemplate(const QString& name);
    // Deletes the entry of that name from the templates folder with all its content. False when
    // there was none or it could not be deleted.
    static bool removeTemplateWithName(const QString& name);
    // Replaces the template of that name by the shipped one. False when the old one could not be
    // removed or when nothing of that name ships (it is gone all the same); true when no shipped
    // templates folder exists.
    static bool resetTemplateToDefaultSystemTemplate(const QString& name);

    // Copies each immediate subfolder of `source` into `destination` unless the destination's
    // folder of that name already holds a template.xml. Nothing happens when either is missing.
    static void copyTemplatesFrom(const QString& source, const QString& destination);
    // The names of the folder's immediate subfolders, in listing order.
    static QStringList arrayOfFoldersInFolder(const QString& folder);

    // The template to print with: the "SELECTED_TEMPLATE" record, else the first listed template.
    // Stores the record's "previewPath" under "branding_template_file". With
    // `fallBackToFirstTemplate` (the print path) a record that no longer loads is logged, removed
    // from the settings and replaced by the first listed template.
    std::unique_ptr<TETemplateDocument> loadSelectedTemplate(bool fallBackToFirstTemplate);

Q_SIGNALS:
    // Around every replacement of templateInfos().
    void templateInfosWillChange();
    void templateInfosDidChange();

private:
    mutable QMutex mutex_;
    QList<TemplateInfo> templateInfos_;
};
