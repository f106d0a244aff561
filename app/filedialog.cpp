/*
 * Routes every open, save and folder choice through one replaceable handler, kept in a
 * function-local static. ask packs its arguments into a request and calls a copy of the current
 * handler. setFileDialogHandler swaps in a new handler and returns the old one, so a caller can
 * put it back. The default handler uses Qt's static dialogs for saving and folders, and builds its
 * own dialog for opening.
 */
#include "app/filedialog.h"

#include <QFileDialog>
#include <QStringList>

namespace {

QString platformDialog(const FileDialogRequest& request)
{
    switch (request.kind) {
    case FileDialogRequest::SaveFile:
        return QFileDialog::getSaveFileName(request.parent, request.title, request.directory, request.filter);
    case FileDialogRequest::Folder:
        return QFileDialog::getExistingDirectory(request.parent, request.title, request.directory);
    case FileDialogRequest::OpenFile:
        break;
    }
    // Opening builds a dialog object rather than using the static call, so the detail view can be
    // set. A rejected dialog or an empty selection gives an empty string.
    QFileDialog dialog(request.parent, request.title, request.directory, request.filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

FileDialogHandler& currentHandler()
{
    static FileDialogHandler handler = platformDialog;
    return handler;
}

QString ask(FileDialogRequest::Kind kind, QWidget* parent, const QString& title, const QString& directory,
            const QString& filter)
{
    FileDialogRequest request;
    request.kind = kind;
    request.parent = parent;
    request.title = title;
    request.directory = directory;
    request.filter = filter;
    // A copy: a handler may install another while it runs.
    const FileDialogHandler handler = currentHandler();
    return handler(request);
}

} // namespace

FileDialogHandler setFileDialogHandler(FileDialogHandler handler)
{
    FileDialogHandler previous = currentHandler();
    // An empty std::function falls back to the platform dialog, so the stored handler is never
    // empty and ask can always call it.
    currentHandler() = handler ? std::move(handler) : FileDialogHandler(platformDialog);
    return previous;
}

QString chooseOpenFile(QWidget* parent, const QString& title, const QString& directory, const QString& filter)
{
    return ask(FileDialogRequest::OpenFile, parent, title, directory, filter);
}

QString chooseSaveFile(QWidget* parent, const QString& title, const QString& path, const QString& filter)
{
    return ask(FileDialogRequest::SaveFile, parent, title, path, filter);
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& directory)
{
    return ask(FileDialogRequest::Folder, parent, title, directory, QString());
}
