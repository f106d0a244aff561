#pragma once

// What the benchmarks that run the program's serial polling share: the
// program started as a bench needs it, and a wait that runs the event loop.

#include "app/appcontext.h"
#include "app/prompt.h"
#include "host/comportmap.h"

#include "devicemgrsupport.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <cstdio>

// Only critical messages printed; the serial edition's settings files and
// the COM name map in `folder`, the built Config tree next to the bench,
// the first language, the application context started; the boxes counted
// in `boxes` instead of shown. False, with a line naming `bench` on
// stderr, when the Config tree did not load.
inline bool startSerialBench(const char* bench, const QString& folder, int& boxes)
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    initProgramResources();
    useSettingsFolder(folder, 1);
    ComPortMap::setFilePath(folder + QStringLiteral("/comPorts.ini"));
    if (!linkProgramConfig() || !installLanguageFile(0) || !AppContext::instance().init()) {
        std::fprintf(stderr, "%s: the program's Config tree did not load\n", bench);
        return false;
    }
    setPromptHandler([&boxes](const QString&, const QString&, QWidget*) { ++boxes; });
    return true;
}

// Runs the event loop for ms milliseconds.
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
