#include "app/startup.h"

#include "app/appcontext.h"
#include "app/appfont.h"
#include "app/filesizesignal.h"
#include "app/inifile.h"
#include "app/mainexe.h"
#include "app/networkbearers.h"
#include "app/oplog.h"
#include "app/pluginwarmup.h"
#include "app/processend.h"
#include "app/prompt.h"
#include "app/promptboxes.h"
#include "app/settingsfiles.h"
#include "app/startupmarks.h"
#include "app/singleinstance.h"
#include "app/textdictionary.h"
#include "app/windowsystem.h"
#include "frame/framexml.h"
#include "frame/frmframework.h"
#include "host/autostartentry.h"
#include "host/comportmap.h"
#include "model/aesalgorithm.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QTextCodec>

#include <cstdio>
#include <future>
#include <memory>

namespace {

void initSettingsFiles(const QString& folder)
{
    initQtConfigIni(folder);
    initSoftwarePwdIni(folder);
    initSmallMachineIni(folder);
    initConnProtocolIni(folder);
    initRestartSettingIni(folder);
}

void addPluginPaths(const QString& folder)
{
    const QString plugins = QStringLiteral("%1/plugins").arg(folder);
    const QStringList paths = {plugins, plugins + QStringLiteral("/platforms"),
                               plugins + QStringLiteral("/sqldrivers"), plugins + QStringLiteral("/imageformats")};
    for (const QString& path : paths) {
        if (QDir(path).exists())
            QCoreApplication::addLibraryPath(path);
    }
}

// The executable's folder where the system can tell it before the
// application object exists; empty elsewhere.
QString executableFolderBeforeApplication()
{
#ifdef Q_OS_LINUX
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
#else
    return QString();
#endif
}

} // namespace

int runUpsMonitor(int argc, char** argv)
{
    // Before any write (the marks, the log) and before any thread starts.
    catchFileSizeSignal();
    startupMark("main entered");
    // The cipher's first use is costly and comes with the first description
    // file: set up meanwhile, in a thread of its own.
    std::future<void> cipherReady = std::async(std::launch::async, [] { AesAlgorithm::prepare(); });
    // So is the system's font configuration, which the font thread below
    // needs first: it is loaded while the application object is made.
    std::shared_future<void> fontConfiguration =
        std::async(std::launch::async, [] { loadFontConfiguration(); }).share();
    qInstallMessageHandler(operateLogMessageHandler);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    chooseWindowSystemIntegration();
    // The texts are read and parsed while the application object is made;
    // the dictionary is filled from them in its place below.
    prefetchLanguageFile(executableFolderBeforeApplication());

    auto app = std::make_unique<QApplication>(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    // The font file is read in a thread of its own (once the font
    // configuration is loaded) while the settings, the dictionary, the
    // single instance and the context are set up; the font is the widgets'
    // font before the first widget is made. The same thread then fills the
    // font database again (adding the font emptied it), so that the first
    // text the widgets measure does not.
    std::future<int> fontId = std::async(std::launch::async, [folder, fontConfiguration] {
        fontConfiguration.wait();
        const int id = addApplicationFontFile(folder);
        fillFontDatabase();
        return id;
    });
    Q_INIT_RESOURCE(upsresources);
    installPromptBoxes();
    startupMark("application object");

    initSettingsFiles(folder);

    loadTextDictionary(getLanguageId());
    loadTranslator(getLanguageId());
    startupMark("settings files and dictionary");

    addPluginPaths(folder);
    // Before anything makes a network access manager (the card links).
    leaveOutNetworkBearers();
    // The image plug-ins the menu bar's first icon would load on this
    // thread are loaded on another meanwhile, now that the plug-in folders
    // are known (adding one waits for a load under way).
    std::future<void> imagePlugins = std::async(std::launch::async, [] { preloadImagePlugins(); });
    startupMark("plug-in folders");

    auto guard = std::make_unique<SingleInstanceGuard>();
    // The start ends here: the box, then the guard and the resources go.
    auto endStart = [&](const QString& title, const QString& text, bool prompt) {
        applyApplicationFont(fontId.get(), folder);
        if (prompt)
            showPromptBox(text);
        else
            showInformationBox(title, text);
        guard.reset();
        Q_CLEANUP_RESOURCE(upsresources);
    };
    QString unusable;
    switch (guard->acquire()) {
    case SingleInstanceGuard::Result::Passed:
        break;
    case SingleInstanceGuard::Result::AlreadyRunning:
        endStart(QString(), QStringLiteral("An instance has already been running."), false);
        return 0;
    case SingleInstanceGuard::Result::NotUsable:
        // What lies at the lock file's place cannot be locked (a link, a
        // folder, another account's unreadable file): the user is told
        // which file it is and what to do.
        unusable = SingleInstanceGuard::notTakenOverText(guard->lockFilePath());
        break;
    case SingleInstanceGuard::Result::NotMade:
        // No lock file can be made there (a read-only or missing temporary
        // folder): the user is told which folder it is.
        unusable = SingleInstanceGuard::notMadeText(QFileInfo(guard->lockFilePath()).absolutePath());
        break;
    }
    if (!unusable.isEmpty()) {
        std::fputs("can't detach from process\n", stdout);
        std::fflush(stdout);
        qWarning().noquote() << QStringLiteral("--->can't detach from process: ") + unusable;
        endStart(QString(), unusable, true);
        return -1;
    }

    QCoreApplication::processEvents();
    QApplication::setQuitOnLastWindowClosed(false);
    startupMark("single instance");

    // The result is not looked at: start-up goes on with what was loaded.
    AppContext::instance().init();
    startupMark("context and descriptions");
    applyApplicationFont(fontId.get(), folder);
    startupMark("font");

    CFrmModuleMgr::instance()->setApplication(app.get());
    auto mainWindow = std::make_unique<CMainExe>();
    CFrmModuleMgr::instance()->setMainWindow(mainWindow.get());
    startupMark("main window object");
    CEnvironment::instance()->build();
    startupMark("menus and docks");
    mainWindow->init();
    startupMark("main window wiring");
    mainWindow->applyStyle();
    startupMark("window shown");
    markFirstPaint(mainWindow->windowHandle());
    writeStartupMarks();
    // What changes of the option files and the autostart entry left when a
    // run ended within one; no other instance changes them now (the guard
    // passed). In a thread of its own, once the window is shown: a change
    // of this run before or meanwhile takes turns with it on one lock, and
    // leaves nothing.
    std::future<void> leftoversRemoved =
        std::async(std::launch::async,
                   [files = settingsFilePaths() << ComPortMap::filePath() << AutoStartEntry::entryPath()] {
                       IniFile::removeLeftovers(files);
                   });
    // A window without its menus or device list says which file kept them
    // away, once it is up.
    const QString unusableFiles = unusableFilesText(CEnvironment::instance()->unusableFiles());
    if (!unusableFiles.isEmpty()) {
        CMainExe* window = mainWindow.get();
        QTimer::singleShot(0, window, [unusableFiles, window] { showPromptBox(unusableFiles, window); });
    }

    const int result = QApplication::exec();

    CEnvironment::instance()->releaseObjects();
    guard->releaseMarker();
    mainWindow.reset();
    // No service of the context may outlive the application object.
    AppContext::instance().shutdown();
    guard.reset();
    app.reset();
    ProcessEnd::finish(result);
    return result;
}
