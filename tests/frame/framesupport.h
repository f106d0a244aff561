#pragma once

// Helpers of the frame tests: enciphered fixture files, a clean registry and
// the log lines written while a test runs.

#include "app/programdefaults.h"
#include "frame/frmframework.h"
#include "model/aesalgorithm.h"
#include "testsupport.h"

#include <QStringList>

// Points the cipher at the program's key file of the build.
inline void useProgramKey()
{
    ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
}

// Writes xml enciphered under the program's key, as the build does.
inline bool writeEnciphered(const QString& path, const QString& xml)
{
    return writeWholeFile(path, AesAlgorithm::encryptBytes(xml.toUtf8(), AesAlgorithm::programKey()));
}

inline void resetFrameRegistry()
{
    CFrmModuleMgr::instance()->setObjects(FrmObjectMap());
    CFrmModuleMgr::instance()->setMainWindow(nullptr);
}

// The object registered under id, without touching the latest-found entry.
inline QObject* registered(const QString& id)
{
    FrmObjectMap objects;
    CFrmModuleMgr::instance()->getObjects(objects);
    const auto it = objects.find(frameObjectKey(id));
    return it == objects.end() ? nullptr : it->second;
}

// Collects every log message while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    bool contains(const QString& text) const { return messages().contains(text); }
    bool containsPart(const QString& part) const
    {
        for (const QString& m : messages()) {
            if (m.contains(part))
                return true;
        }
        return false;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { messages() << message; }
    QtMessageHandler m_previous = nullptr;
};
