#pragma once

// Helpers of the tests over the files of Config/: the program's key, files
// enciphered as the build does it, the log lines written while a test runs,
// and the built text dictionary.

#include "app/programdefaults.h"
#include "model/aesalgorithm.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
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

// Copies the files of a folder tree (the built Config/, say) to another place.
inline bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            return false;
    }
    return true;
}

// The Config/ folder next to this test program, where the program's
// start-up reads it.
inline QString programConfigDir()
{
    return QCoreApplication::applicationDirPath() + "/Config";
}

// A fresh copy of the built Config tree next to this test program (an
// earlier copy removed first); the test may change its files.
inline bool layProgramConfig()
{
    QDir(programConfigDir()).removeRecursively();
    return copyTree(QStringLiteral(UPS_BIN_DIR) + "/Config", programConfigDir());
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

// The two languages of the built "language.json": source text to shown text.
// Empty when the file does not read.
struct LanguageTables {
    QHash<QString, QString> languages[2];

    bool load()
    {
        QFile file(QStringLiteral(UPS_BIN_DIR) + "/language.json");
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QJsonArray values = QJsonDocument::fromJson(file.readAll()).object().value("values").toArray();
        if (values.size() != 2)
            return false;
        for (int i = 0; i < 2; ++i) {
            const QJsonArray entries = values.at(i).toArray();
            for (int k = 1; k < entries.size(); ++k) { // entry 0 is entered with an empty text
                const QJsonObject e = entries.at(k).toObject();
                languages[i].insert(e.value("str").toString(), e.value("lang").toString());
            }
        }
        return true;
    }
    // Both languages show a text for the source text.
    bool translates(const QString& source) const
    {
        return !languages[0].value(source).isEmpty() && !languages[1].value(source).isEmpty();
    }
};
