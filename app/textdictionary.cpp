#include "app/textdictionary.h"

#include "app/fileversion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonParseError>
#include <QLibraryInfo>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <future>

QHash<QString, QString> TextDictionary;
QList<QPair<int, QString>> languageNameList;
QString languageFilePath;

namespace {

QPointer<QTranslator> g_translator;
// Qt's own texts (the labels and buttons of its dialogs), from the Qt
// translations of the system.
QPointer<QTranslator> g_qtTranslator;

// Language 0 shows Chinese; language 1 shows English, Qt's own language.
void loadQtTranslator(int languageIndex)
{
    if (!g_qtTranslator)
        g_qtTranslator = new QTranslator(QCoreApplication::instance());
    QCoreApplication::removeTranslator(g_qtTranslator);
    if (languageIndex != 0)
        return;
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!g_qtTranslator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        qDebug().noquote() << QStringLiteral("loadTranslator no Qt translation qtbase_zh_CN in %1").arg(folder);
        return;
    }
    QCoreApplication::installTranslator(g_qtTranslator);
}

void languageNamesOf(const QJsonObject& document, QList<QPair<int, QString>>& list)
{
    list.clear();
    const QJsonArray types = document.value(QStringLiteral("types")).toArray();
    const QJsonArray values = document.value(QStringLiteral("values")).toArray();
    for (int i = 0; i < types.size(); ++i) {
        const int h = types.at(i).toInt(0);
        const QString name =
            values.at(i).toArray().at(h).toObject().value(QStringLiteral("lang")).toString();
        list.append(qMakePair(i, name));
    }
}

} // namespace

QString dictText(const QString& source)
{
    return TextDictionary.value(source);
}

QString deviceMessageText(const char* source, const QString& device, const QString& shownDevice)
{
    if (!device.isEmpty() && device == shownDevice)
        return dictText(source);
    return QStringLiteral("%1 %2").arg(device, dictText(source));
}

QString communicationFailedText(const QString& device, const QString& shownDevice)
{
    return deviceMessageText("通信失败", device, shownDevice);
}

QString downloadEndingText(const char* ending, int got, int total)
{
    return QStringLiteral("%1 (%2/%3)").arg(dictText(ending)).arg(got).arg(total);
}

namespace {

// What reading a language file gave, before anything is logged.
struct LanguageFileRead {
    enum Outcome { Missing, Parsed, ParseFailed } outcome = Missing;
    // Why a file that exists was not read.
    QString problem;
    QJsonParseError::ParseError error = QJsonParseError::NoError;
    QJsonDocument document;
    // The file as it was read, to tell whether it changed since.
    FileVersion version;
};

LanguageFileRead readLanguageFile(const QString& path)
{
    LanguageFileRead read;
    // Only a plain file is read (a named pipe would hold the reader).
    QByteArray bytes;
    read.version = FileVersion::read(path, bytes, &read.problem);
    if (!read.version.exists())
        return read;
    QJsonParseError error;
    read.document = QJsonDocument::fromJson(bytes, &error);
    read.error = error.error;
    read.outcome = error.error == QJsonParseError::NoError ? LanguageFileRead::Parsed : LanguageFileRead::ParseFailed;
    return read;
}

struct LanguagePrefetch {
    QString path;
    std::future<LanguageFileRead> read;
};

LanguagePrefetch& languagePrefetch()
{
    static LanguagePrefetch prefetch;
    return prefetch;
}

// The prefetched reading of the file when there is one and the file did not
// change since; otherwise a reading now.
LanguageFileRead takeLanguageFile(const QString& path)
{
    LanguagePrefetch& prefetch = languagePrefetch();
    if (prefetch.read.valid() && prefetch.path == path) {
        LanguageFileRead read = prefetch.read.get();
        prefetch.path.clear();
        if (FileVersion::of(path) == read.version)
            return read;
    }
    return readLanguageFile(path);
}

} // namespace

LanguageJsonFile::LanguageJsonFile(const QString& filePath, bool asObject) : path(filePath), isObject(asObject)
{
    const LanguageFileRead read = takeLanguageFile(path);
    // What kept the file from use is logged once per version of it (the
    // language page reads it at each opening). A usable version counts
    // too, so that the file turning unusable again is logged again.
    const bool newVersion = isNewToLog(path, read.version);
    if (read.outcome != LanguageFileRead::Parsed && !newVersion)
        return;
    if (read.outcome == LanguageFileRead::Missing) {
        qDebug().noquote() << QStringLiteral("againReadJson: %1 does not exist").arg(path);
        return;
    }
    if (!read.problem.isEmpty()) {
        qDebug().noquote() << QStringLiteral("againReadJson: %1 not read (%2)").arg(path, read.problem);
        return;
    }
    if (read.outcome == LanguageFileRead::ParseFailed) {
        qDebug().noquote()
            << QStringLiteral("againReadJson: %1 is no JSON document (error %2)").arg(path).arg(read.error);
        return;
    }
    document = read.document;
    if (isObject)
        object = document.object();
    else
        array = document.array();
}

void prefetchLanguageFile(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // Before the application object, whichever thread first makes a Qt
    // object becomes Qt's main thread, and the reading thread's file would
    // win that race now and then: the application object then warns that it
    // was not made in the main thread, and once the reading thread ends, Qt
    // has no main thread at all (the application's event filters, which
    // tool tips and drags rely on, no longer see any event).
    QThread::currentThread();
    LanguagePrefetch& prefetch = languagePrefetch();
    if (prefetch.read.valid())
        prefetch.read.wait();
    prefetch.path = folder + QStringLiteral("/language.json");
    prefetch.read = std::async(std::launch::async, readLanguageFile, prefetch.path);
}

void loadLanguageNames(QList<QPair<int, QString>>& list)
{
    const LanguageJsonFile json(languageFilePath, true);
    languageNamesOf(json.object, list);
}

void loadTextDictionary(int languageIndex)
{
    languageFilePath = QCoreApplication::applicationDirPath() + QStringLiteral("/language.json");
    // One reading of the file serves the language names and the texts.
    const LanguageJsonFile json(languageFilePath, true);
    languageNamesOf(json.object, languageNameList);
    const QJsonArray values = json.object.value(QStringLiteral("values")).toArray();
    if (values.isEmpty())
        return;
    TextDictionary.clear();
    if (languageIndex < 0 || languageIndex >= values.size())
        return;
    const QJsonArray entries = values.at(languageIndex).toArray();
    for (int k = 0; k < entries.size(); ++k) {
        const QJsonObject entry = entries.at(k).toObject();
        const QString key = entry.value(QStringLiteral("str")).toString();
        const QString text = k == 0 ? QString() : entry.value(QStringLiteral("lang")).toString();
        TextDictionary.insert(key, text);
    }
}

void loadTranslator(int languageIndex)
{
    if (!g_translator)
        g_translator = new QTranslator(QCoreApplication::instance());
    if (languageIndex == 0)
        g_translator->load(QStringLiteral(":/eZEV/Scodetranslator.qm"));
    else if (languageIndex == 1)
        g_translator->load(QString());
    else
        return;
    // Installed first, so that the program's own translator, installed
    // after it and so asked before it, keeps its texts for the edit menus.
    loadQtTranslator(languageIndex);
    QCoreApplication::installTranslator(g_translator);
}
