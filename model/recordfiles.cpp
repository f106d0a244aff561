/*
 * Three holders turn downloaded records into XML documents and back. startDocument gives every
 * written document a declaration and one fresh Root element. readEveryChildNode gives the history
 * and SCode readers one record per child node of the document element. The fault-wave reader
 * instead walks FaultWaveDataInfos elements into its single record. Each holder keeps its records
 * in one member that the setter, getter, parse() and writeDocument() all share.
 */
#include "model/recordfiles.h"

#include "model/descriptionxml.h"

#include <QDomNode>
#include <QDomNodeList>
#include <QDomProcessingInstruction>

using EXmlParser::DeviceScodeData;
using EXmlParser::DeviceScodeDataListType;
using EXmlParser::FaultWaveDataInfo;
using EXmlParser::SCodeDataItem;

namespace {

// Gives the document its XML declaration and an empty Root element. A
// document that already holds nodes is emptied first, so it never ends up
// with two document elements.
QDomElement startDocument(QDomDocument& document)
{
    // Every top-level node goes, including an earlier declaration and document element.
    while (!document.firstChild().isNull())
        document.removeChild(document.firstChild());
    document.appendChild(
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(QStringLiteral("Root"));
    document.appendChild(root);
    return root;
}

// The history and SCode readers: every child node of the document element
// gives one record, filled from an element named `tag` and left empty for
// any other node. False, with no records, when there are no child nodes.
template <typename Record, typename Fill>
bool readEveryChildNode(const QDomElement& root, const QString& tag, QList<Record>& records, Fill fill)
{
    // Clearing first means a false return never leaves records from an earlier parse.
    records.clear();
    if (!root.hasChildNodes())
        return false;
    // The walk covers nodes, not only elements, so position is kept. For example, a DownloadData
    // element, a comment node and another DownloadData element give three records, the middle one
    // empty.
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        Record record;
        const QDomElement element = node.toElement();
        if (!element.isNull() && element.tagName() == tag)
            fill(element, record);
        records.append(record);
    }
    return true;
}

} // namespace

// ---- History records -------------------------------------------------------

DeviceHistoryRecordXmlParser::DeviceHistoryRecordXmlParser(QObject* parent) : QObject(parent) {}

void DeviceHistoryRecordXmlParser::setRecordList(const QList<QStringList>& records) { m_records = records; }

void DeviceHistoryRecordXmlParser::getRecordList(QList<QStringList>& records) const { records = m_records; }

bool DeviceHistoryRecordXmlParser::parse(const QDomElement& root)
{
    return readEveryChildNode(root, QStringLiteral("DownloadData"), m_records,
                              [](const QDomElement& element, QStringList& record) {
                                  // The order of these four texts matches the indices 0 to 3 that
                                  // writeDocument reads. A missing attribute gives an empty text,
                                  // so the record still holds four texts.
                                  record << element.attribute(QStringLiteral("modID"))
                                         << element.attribute(QStringLiteral("event"))
                                         << element.attribute(QStringLiteral("action"))
                                         << element.attribute(QStringLiteral("time"));
                              });
}

bool DeviceHistoryRecordXmlParser::writeDocument(QDomDocument& document) const
{
    QDomElement root = startDocument(document);
    for (const QStringList& record : m_records) {
        // Records of any other size, such as the empty ones parse() makes for foreign nodes, are
        // not written. A parse followed by a write can therefore give fewer records.
        if (record.size() != 4)
            continue;
        QDomElement element = document.createElement(QStringLiteral("DownloadData"));
        element.setAttribute(QStringLiteral("modID"), record.at(0));
        element.setAttribute(QStringLiteral("event"), record.at(1));
        element.setAttribute(QStringLiteral("action"), record.at(2));
        element.setAttribute(QStringLiteral("time"), record.at(3));
        root.appendChild(element);
    }
    return true;
}

// ---- SCode records ---------------------------------------------------------

DeviceSCodeRecordXmlParser::DeviceSCodeRecordXmlParser(QObject* parent) : QObject(parent) {}

void DeviceSCodeRecordXmlParser::setRecordList(const DeviceScodeDataListType& records) { m_records = records; }

void DeviceSCodeRecordXmlParser::getRecordList(DeviceScodeDataListType& records) const { records = m_records; }

bool DeviceSCodeRecordXmlParser::parse(const QDomElement& root)
{
    return readEveryChildNode(root, QStringLiteral("SCodeDataInfo"), m_records,
                              [](const QDomElement& element, DeviceScodeData& record) {
                                  record.modID = element.attribute(QStringLiteral("modID"));
                                  record.time = element.attribute(QStringLiteral("time"));
                                  forEachChildElement(element, QStringLiteral("DataInfo"), [&record](const QDomElement& data) {
                                      SCodeDataItem item;
                                      item.category = data.attribute(QStringLiteral("category"));
                                      // Empty parts are kept, so "1A-0-FF-3" gives four words,
                                      // while "1A--3" gives three ("1A", "", "3") and is later
                                      // dropped by writeDocument.
                                      item.content = data.attribute(QStringLiteral("content"))
                                                         .split(QLatin1Char('-'), Qt::KeepEmptyParts);
                                      record.items.append(item);
                                  });
                              });
}

QString DeviceSCodeRecordXmlParser::recordTitle(int position, const DeviceScodeData& record)
{
    // The position is zero-padded to two digits: 3 becomes "03", 12 stays "12", and 123 stays
    // "123".
    const QString positionText = QStringLiteral("%1").arg(position, 2, 10, QLatin1Char('0'));
    // The module id is parsed as a number first, so text that is not a number gives "00". For
    // example, position 3, modID "5" and time T give "03 SCode 05# T".
    const QString moduleText = QStringLiteral("%1").arg(record.modID.toInt(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 SCode %2# %3").arg(positionText, moduleText, record.time);
}

bool DeviceSCodeRecordXmlParser::writeDocument(QDomDocument& document) const
{
    QDomElement root = startDocument(document);
    // Positions are 1-based and count every record in list order.
    int position = 0;
    for (const DeviceScodeData& record : m_records) {
        ++position;
        QDomElement element = document.createElement(QStringLiteral("SCodeDataInfo"));
        element.setAttribute(QStringLiteral("modID"), record.modID);
        element.setAttribute(QStringLiteral("time"), record.time);
        // parse() does not read this name back; titles come from position each time they are
        // written.
        element.setAttribute(QStringLiteral("name"), recordTitle(position, record));
        for (const SCodeDataItem& item : record.items) {
            // Items whose content is not exactly four code words are left out of the document.
            if (item.content.size() != 4)
                continue;
            QDomElement data = document.createElement(QStringLiteral("DataInfo"));
            data.setAttribute(QStringLiteral("category"), item.category);
            data.setAttribute(QStringLiteral("content"), item.content.join(QLatin1Char('-')));
            element.appendChild(data);
        }
        root.appendChild(element);
    }
    return true;
}

// ---- Fault wave ------------------------------------------------------------

FaultWaveDataXmlParser::FaultWaveDataXmlParser(QObject* parent) : QObject(parent) {}

void FaultWaveDataXmlParser::setFaultWaveData(const FaultWaveDataInfo& record) { m_record = record; }

void FaultWaveDataXmlParser::getFaultWaveData(FaultWaveDataInfo& record) const { record = m_record; }

bool FaultWaveDataXmlParser::parse(const QDomElement& root)
{
    // The reset comes before the empty check, as in the layout reader, so a false return leaves an
    // empty record.
    m_record = FaultWaveDataInfo();
    if (!root.hasChildNodes())
        return false;
    // With repeated FaultWaveDataInfos elements, the ids, type and headerList take the last one's
    // values, while dataList collects lines from all of them.
    forEachChildElement(root, QStringLiteral("FaultWaveDataInfos"), [this](const QDomElement& info) {
        m_record.faultID = info.attribute(QStringLiteral("faultID"));
        m_record.faultTime = info.attribute(QStringLiteral("faultTime"));
        m_record.faultWaveType = info.attribute(QStringLiteral("faultWaveType"));
        forEachChildElement(info, QStringLiteral("Headers"), [this](const QDomElement& headers) {
            m_record.headerList = headers.attribute(QStringLiteral("headerList"));
        });
        forEachChildElement(info, QStringLiteral("WaveDatas"), [this](const QDomElement& data) {
            // One data line per WaveDatas element, in document order.
            m_record.dataList.append(data.attribute(QStringLiteral("dataList")));
        });
    });
    return true;
}

bool FaultWaveDataXmlParser::writeDocument(QDomDocument& document) const
{
    QDomElement root = startDocument(document);
    // Exactly one info element is written, with a Headers element even when headerList is empty,
    // followed by one WaveDatas element per data line. This is the shape parse() reads back.
    QDomElement info = document.createElement(QStringLiteral("FaultWaveDataInfos"));
    info.setAttribute(QStringLiteral("faultTime"), m_record.faultTime);
    info.setAttribute(QStringLiteral("faultID"), m_record.faultID);
    info.setAttribute(QStringLiteral("faultWaveType"), m_record.faultWaveType);
    QDomElement headers = document.createElement(QStringLiteral("Headers"));
    headers.setAttribute(QStringLiteral("headerList"), m_record.headerList);
    info.appendChild(headers);
    for (const QString& line : m_record.dataList) {
        QDomElement data = document.createElement(QStringLiteral("WaveDatas"));
        data.setAttribute(QStringLiteral("dataList"), line);
        info.appendChild(data);
    }
    root.appendChild(info);
    return true;
}
