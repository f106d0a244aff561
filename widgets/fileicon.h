#pragma once

#include <QIcon>
#include <QString>

// An icon of one picture file (a resource path or a file path) that reads
// the file the first time the icon is painted or asked for a pixmap or a
// size, not when the icon is made: menus, title buttons and pages built at
// start-up do not decode pictures nobody has seen yet. It looks and behaves
// as QIcon(path) does (disabled and selected forms included); it counts as
// null when the file does not exist, without reading it. A file path that
// is no plain file (a named pipe, a folder) or is too large gives a null
// picture and a log line, at once. GUI thread only, as every QIcon.
QIcon fileIcon(const QString& path);
