#pragma once

// Holders that translate downloaded records to and from their XML record
// documents: history records, SCode records and one fault wave. A holder is
// short-lived: construct, set the records and write a document, or parse a
// document element and take the records back.
//
// Reading accepts any document: names that do not match are skipped or give
// empty records, and parse() is false only for a document element without
// child nodes. Writing always succeeds.

#include "model/descriptionrecords.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QStringList>

// A list of history records, each the four texts module id, event, action, time.
class DeviceHistoryRecordXmlParser : public QObject
{
public:
    explicit DeviceHistoryRecordXmlParser(QObject* parent = nullptr);

    void setRecordList(const QList<QStringList>& records);
    void getRecordList(QList<QStringList>& records) const;

    // Every child node of the document element gives one record: a
    // DownloadData element its four attributes, any other node no texts.
    bool parse(const QDomElement& root);
    // One DownloadData element per record of exactly four texts.
    bool writeDocument(QDomDocument& document) const;

private:
    QList<QStringList> m_records;
};

// A list of SCode records.
class DeviceSCodeRecordXmlParser : public QObject
{
public:
    explicit DeviceSCodeRecordXmlParser(QObject* parent = nullptr);

    void setRecordList(const EXmlParser::DeviceScodeDataListType& records);
    void getRecordList(EXmlParser::DeviceScodeDataListType& records) const;

    bool parse(const QDomElement& root);
    // One SCodeDataInfo element per record, titled "%1 SCode %2# %3"; one
    // DataInfo element per item of exactly four code words.
    bool writeDocument(QDomDocument& document) const;

    // The title of the record at 1-based position `position`.
    static QString recordTitle(int position, const EXmlParser::DeviceScodeData& record);

private:
    EXmlParser::DeviceScodeDataListType m_records;
};

// One fault-wave record.
class FaultWaveDataXmlParser : public QObject
{
public:
    explicit FaultWaveDataXmlParser(QObject* parent = nullptr);

    void setFaultWaveData(const EXmlParser::FaultWaveDataInfo& record);
    void getFaultWaveData(EXmlParser::FaultWaveDataInfo& record) const;

    bool parse(const QDomElement& root);
    bool writeDocument(QDomDocument& document) const;

private:
    EXmlParser::FaultWaveDataInfo m_record;
};
