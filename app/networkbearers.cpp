#include "app/networkbearers.h"

#include <QCoreApplication>
#include <QNetworkConfigurationManager>
#include <QStringList>

void leaveOutNetworkBearers()
{
    const QStringList folders = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths(QStringList());
    {
        // The registry is made by the first of these and kept for the run.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QNetworkConfigurationManager registry;
        QT_WARNING_POP
    }
    QCoreApplication::setLibraryPaths(folders);
}
