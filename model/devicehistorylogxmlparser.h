#pragma once

// Reader of the history text files ("Config/HistoryLog.xml" and
// "Config/KV11HistoryLog.xml"): the event texts (HistoryLogs, KV11HistoryLogs)
// and the action texts (hislogStsTexts). Entry N of a list is the text of
// code N, so an item without a name keeps its place as an empty text.
//
// A short-lived object: construct, parse() the document element, copy the
// lists out with the getters, release. A repeated section replaces the
// texts of the earlier one.

#include <QDomElement>
#include <QObject>
#include <QStringList>

class DeviceHistoryLogXmlParser : public QObject
{
public:
    explicit DeviceHistoryLogXmlParser(QObject* parent = nullptr);

    // Reads the sections among the children of `root`. False when `root` has
    // no child nodes, true otherwise (also when no section was recognised).
    bool parse(const QDomElement& root);

    void getHistoryLogs(QStringList& texts) const;
    void getKV11HistoryLogs(QStringList& texts) const;
    void getHislogStsTexts(QStringList& texts) const;

    // True when the document read last held a hislogStsTexts section. The
    // loader takes the action texts of the KV11 file only then, so a KV11
    // file without that section keeps the general file's action texts.
    bool hasHislogStsTexts() const;

private:
    QStringList m_historyLogs;
    QStringList m_kv11HistoryLogs;
    QStringList m_hislogStsTexts;
    bool m_hasHislogStsTexts = false;
};
