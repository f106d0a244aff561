/*
 * Reads a model's status description into four lists. parse() empties the lists, then dispatches
 * each child of the document element by its tag. StatusInfos and StatusAlarmInfos share
 * readStatusItem, while UnitDatas and UnitStatusInfos build their records inline. The getters copy
 * the lists out afterwards.
 */
#include "model/devicestatusxmlparser.h"

#include "model/descriptionxml.h"

using EXmlParser::StatusInfo;
using EXmlParser::UnitData;
using EXmlParser::UnitStatus;
using EXmlParser::UnitStatusBit;

namespace {

// A status bit or an alarm; alarms have no bit number.
StatusInfo readStatusItem(const QDomElement& element, bool withBitIndex)
{
    StatusInfo item;
    item.name = element.attribute(QStringLiteral("name"));
    item.registerIndex = element.attribute(QStringLiteral("registerIndex"));
    // When this is false, bitIndex keeps whatever value StatusInfo is constructed with.
    if (withBitIndex)
        item.bitIndex = element.attribute(QStringLiteral("bitIndex"));
    item.optionList = listAttribute(element, QStringLiteral("optionList"));
    return item;
}

// An unsigned decimal number; 0 when the text is no such number ("-1" included).
quint32 unsignedAttribute(const QDomElement& element, const QString& name)
{
    bool ok = false;
    // With the base fixed at 10 and an unsigned result, "12" gives 12, while "0x0C" and "-1" both
    // fail and so give 0.
    const quint32 value = element.attribute(name).toUInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

DeviceStatusXmlParser::DeviceStatusXmlParser(QObject* parent) : QObject(parent) {}

bool DeviceStatusXmlParser::parse(const QDomElement& root)
{
    // Emptied before the child check, so a false return, or a section missing from the file,
    // leaves the matching list empty.
    m_status.clear();
    m_unitStatus.clear();
    m_unitData.clear();
    m_alarms.clear();
    if (!root.hasChildNodes())
        return false;

    forEachChildElement(root, [this](const QDomElement& section) {
        const QString tag = section.tagName();
        if (tag == QLatin1String("StatusInfos")) {
            m_status.clear();
            forEachChildElement(section, QStringLiteral("StatusInfo"), [this](const QDomElement& element) {
                m_status.append(readStatusItem(element, true));
            });
        } else if (tag == QLatin1String("StatusAlarmInfos")) {
            m_alarms.clear();
            forEachChildElement(section, QStringLiteral("StatusAlarmInfo"), [this](const QDomElement& element) {
                m_alarms.append(readStatusItem(element, false));
            });
        } else if (tag == QLatin1String("UnitDatas")) {
            m_unitData.clear();
            forEachChildElement(section, QStringLiteral("UnitData"), [this](const QDomElement& element) {
                UnitData item;
                item.modname = element.attribute(QStringLiteral("modname"));
                item.modregisterIndex = element.attribute(QStringLiteral("modregisterIndex"));
                // modfactor is the only numeric field read here; the others stay text. A value
                // that is not a number is stored as 0.
                item.modfactor = unsignedAttribute(element, QStringLiteral("modfactor"));
                m_unitData.append(item);
            });
        } else if (tag == QLatin1String("UnitStatusInfos")) {
            m_unitStatus.clear();
            forEachChildElement(section, QStringLiteral("UnitStatus"), [this](const QDomElement& element) {
                UnitStatus unit;
                unit.name = element.attribute(QStringLiteral("name"));
                unit.modID = element.attribute(QStringLiteral("modID"));
                // Bit elements use the lower-case tag "category".
                forEachChildElement(element, QStringLiteral("category"), [&unit](const QDomElement& bitElement) {
                    UnitStatusBit bit;
                    bit.name = bitElement.attribute(QStringLiteral("name"));
                    bit.registerIndex = bitElement.attribute(QStringLiteral("registerIndex"));
                    bit.bitMoveDirection = bitElement.attribute(QStringLiteral("bitMoveDirection"));
                    bit.bitMoveNum = bitElement.attribute(QStringLiteral("bitMoveNum"));
                    bit.bitVal = bitElement.attribute(QStringLiteral("bitVal"));
                    unit.bits.append(bit);
                });
                m_unitStatus.append(unit);
            });
        }
    });
    // Returns true even when no child matched a known section.
    return true;
}

// Each getter copies its list into the caller's argument.
void DeviceStatusXmlParser::getStatusInfos(QList<StatusInfo>& items) const { items = m_status; }

void DeviceStatusXmlParser::getUnitStatusInfos(QList<UnitStatus>& items) const { items = m_unitStatus; }

void DeviceStatusXmlParser::getUnitDatas(QList<UnitData>& items) const { items = m_unitData; }

void DeviceStatusXmlParser::getStatusAlarmInfos(QList<StatusInfo>& items) const { items = m_alarms; }
