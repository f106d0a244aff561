// Any bytes as a record document: the three record readers must accept
// whatever parses, and what they read must write out to a document that
// reads back to the same records.
#include "model/recordfiles.h"

#include <QDomDocument>

#include <cstdlib>

namespace {

// Writes what `reader` holds, parses the bytes again and reads them with a
// fresh holder; aborts when the written document does not parse.
template <typename Holder, typename Records>
Records writtenAndReadBack(const Holder& reader, void (Holder::*get)(Records&) const)
{
    QDomDocument out;
    reader.writeDocument(out);
    QDomDocument again;
    if (!again.setContent(out.toByteArray(1), false))
        std::abort();
    Holder back;
    back.parse(again.documentElement());
    Records read;
    (back.*get)(read);
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QDomDocument document;
    if (!document.setContent(QByteArray(reinterpret_cast<const char*>(data), int(size)), false))
        return 0;
    const QDomElement root = document.documentElement();

    // History: only four-text records are written, so compare those.
    {
        DeviceHistoryRecordXmlParser reader;
        reader.parse(root);
        QList<QStringList> records;
        reader.getRecordList(records);
        QList<QStringList> written;
        for (const QStringList& record : records)
            if (record.size() == 4)
                written << record;
        if (writtenAndReadBack(reader, &DeviceHistoryRecordXmlParser::getRecordList) != written)
            std::abort();
    }

    // SCode: only items of exactly four code words are written.
    {
        DeviceSCodeRecordXmlParser reader;
        reader.parse(root);
        EXmlParser::DeviceScodeDataListType records;
        reader.getRecordList(records);
        for (EXmlParser::DeviceScodeData& record : records) {
            QList<EXmlParser::SCodeDataItem> kept;
            for (const EXmlParser::SCodeDataItem& item : record.items)
                if (item.content.size() == 4)
                    kept << item;
            record.items = kept;
        }
        if (writtenAndReadBack(reader, &DeviceSCodeRecordXmlParser::getRecordList) != records)
            std::abort();
    }

    // Fault wave: the whole record survives.
    {
        FaultWaveDataXmlParser reader;
        reader.parse(root);
        EXmlParser::FaultWaveDataInfo record;
        reader.getFaultWaveData(record);
        if (writtenAndReadBack(reader, &FaultWaveDataXmlParser::getFaultWaveData) != record)
            std::abort();
    }
    return 0;
}
