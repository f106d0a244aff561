#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every file and folder choice of the program goes through one handler. The
// program's handler shows the platform's file dialog; tests install their
// own that answers without a window. An empty answer means the user
// cancelled.
struct FileDialogRequest {
    enum Kind { OpenFile, SaveFile, Folder };
    Kind kind = OpenFile;
    QWidget* parent = nullptr;
    QString title;     // already translated
    QString directory; // start folder, or start folder and file name
    QString filter;    // "Name(*.ext)"; unused for folders
};

using FileDialogHandler = std::function<QString(const FileDialogRequest& request)>;

// Installs a handler and returns the one it replaces; an empty handler
// brings the program's dialogs back.
FileDialogHandler setFileDialogHandler(FileDialogHandler handler);

// One existing file to open (detail view); "" when cancelled.
QString chooseOpenFile(QWidget* parent, const QString& title, const QString& directory, const QString& filter);
// A file name to write (an existing file is replaced); "" when cancelled.
QString chooseSaveFile(QWidget* parent, const QString& title, const QString& path, const QString& filter);
// An existing folder; "" when cancelled.
QString chooseFolder(QWidget* parent, const QString& title, const QString& directory);
