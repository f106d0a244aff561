#pragma once

#include <QEvent>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// The program's texts are Chinese source texts looked up in one dictionary
// filled from "language.json" next to the executable.

// Source text -> text of the chosen language. Filled in the GUI thread only.
extern QHash<QString, QString> TextDictionary;
// One (index, name) pair per language, names as the language page shows them.
extern QList<QPair<int, QString>> languageNameList;
// "<executable folder>/language.json", set by the first load.
extern QString languageFilePath;

// The text to show for a source text; empty when the dictionary lacks it.
// Never changes the dictionary.
QString dictText(const QString& source);
inline QString dictText(const char* source) { return dictText(QString::fromUtf8(source)); }

// A message about a device: `source` through the dictionary, after the
// device's name unless it is the device the page shows (shownDevice).
QString deviceMessageText(const char* source, const QString& device, const QString& shownDevice = QString());

// The text of a device that stopped answering: deviceMessageText of "通信失败".
QString communicationFailedText(const QString& device, const QString& shownDevice = QString());

// How a download ended early, as the pages say it: the dictionary text of
// `ending` ("通信失败", "下载已停止") with "(got/total)".
QString downloadEndingText(const char* ending, int got, int total);

void loadTextDictionary(int languageIndex);
// Starts reading and parsing "language.json" of the folder in a thread of
// its own, for the next reading of that file (the start-up's
// loadTextDictionary): the start-up does it before the application object
// is made, which takes a while. A file that changed in between is read
// again; whatever the reading has to say is logged when the file is used.
// Call it in the thread that makes the application object: Qt takes the
// first thread that makes one of its objects for its main thread, so the
// calling thread is made known to Qt before the reading thread starts.
void prefetchLanguageFile(const QString& folder);
// The embedded translator of the edit menus (language 0), and Qt's own
// translations for the language shown (its dialogs' labels and buttons):
// Chinese for language 0, none (Qt's English) for language 1. Another
// index changes nothing.
void loadTranslator(int languageIndex);
void loadLanguageNames(QList<QPair<int, QString>>& list);

// Posted to every widget after a language change; carries nothing.
class RetranslateEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(1012);
    RetranslateEvent() : QEvent(EventType) {}
};

// Reads one JSON file at construction.
struct LanguageJsonFile {
    LanguageJsonFile(const QString& path, bool isObject);

    QString path;
    QJsonArray array;
    QJsonObject object;
    QJsonDocument document;
    bool isObject = true;
};
