#include "app/textdictionary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonParseError>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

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

LanguageJsonFile::LanguageJsonFile(const QString& filePath, bool asObject) : path(filePath), isObject(asObject)
{
    QFile file(path);
    if (!file.exists()) {
        qDebug() << "againReadJson" << "file not exists";
        return;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        qDebug() << "againReadJson" << "read file error";
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "againReadJson" << error.error;
        return;
    }
    document = parsed;
    if (isObject)
        object = document.object();
    else
        array = document.array();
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
