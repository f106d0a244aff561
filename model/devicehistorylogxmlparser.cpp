/*
 * Reads the history text lists of a description document into three member lists and a flag, which
 * the getters copy out after parse. Each recognised section goes to readNames, which keeps one
 * entry per item element in document order.
 */
#include "model/devicehistorylogxmlparser.h"

#include "model/descriptionxml.h"

namespace {

void readNames(const QDomElement& section, const QString& itemTag, QStringList& texts)
{
    // Emptied before reading, so a repeated section replaces the list rather than extending it. An
    // item without a name attribute still adds an empty entry and keeps the later codes in place.
    texts.clear();
    forEachChildElement(section, itemTag, [&texts](const QDomElement& element) {
        texts.append(element.attribute(QStringLiteral("name")));
    });
}

} // namespace

DeviceHistoryLogXmlParser::DeviceHistoryLogXmlParser(QObject* parent) : QObject(parent) {}

bool DeviceHistoryLogXmlParser::parse(const QDomElement& root)
{
    // Reset before the child check, so a root with no children also reports no hislogStsTexts
    // section.
    m_hasHislogStsTexts = false;
    if (!root.hasChildNodes())
        return false;
    forEachChildElement(root, [this](const QDomElement& section) {
        const QString tag = section.tagName();
        if (tag == QLatin1String("HistoryLogs")) {
            readNames(section, QStringLiteral("HistoryLog"), m_historyLogs);
        } else if (tag == QLatin1String("KV11HistoryLogs")) {
            readNames(section, QStringLiteral("KV11HistoryLog"), m_kv11HistoryLogs);
        } else if (tag == QLatin1String("hislogStsTexts")) {
            readNames(section, QStringLiteral("hislogStsText"), m_hislogStsTexts);
            m_hasHislogStsTexts = true;
        }
    });
    return true;
}

void DeviceHistoryLogXmlParser::getHistoryLogs(QStringList& texts) const { texts = m_historyLogs; }

void DeviceHistoryLogXmlParser::getKV11HistoryLogs(QStringList& texts) const { texts = m_kv11HistoryLogs; }

void DeviceHistoryLogXmlParser::getHislogStsTexts(QStringList& texts) const { texts = m_hislogStsTexts; }

bool DeviceHistoryLogXmlParser::hasHislogStsTexts() const { return m_hasHislogStsTexts; }
