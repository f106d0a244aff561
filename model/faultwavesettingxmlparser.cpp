/*
 * Reads the rectify and inverter fault-wave layouts from the children of a document element.
 * parse() resets both records, hands each RectifyFaultInfo or InverterFaultInfo element to
 * readLayout, and then runs refuseUnusable on each record once the walk is done. readLayout
 * overwrites the name and counts on every call but appends channels, so a repeated element keeps
 * the earlier channels. The getters copy whole records out.
 */
#include "model/faultwavesettingxmlparser.h"

#include "model/descriptionxml.h"

#include <QDebug>

using EXmlParser::FaultFormatInfo;
using EXmlParser::FaultWaveInfo;

namespace {

void readLayout(const QDomElement& element, const QString& name, const QString& channelTag, FaultWaveInfo& info)
{
    info.name = name;
    info.WaveNums = intAttribute(element, QStringLiteral("WaveNums"));
    info.ByteNumPerWave = intAttribute(element, QStringLiteral("ByteNumPerWave"));
    info.HasClock = element.attribute(QStringLiteral("HasClock"));
    info.ZoomInFactor = intAttribute(element, QStringLiteral("ZoomInFactor"));
    // A factor of 0 or less is replaced by the default: "-3" gives 64, while "8" stays 8.
    if (info.ZoomInFactor <= 0)
        info.ZoomInFactor = FaultWaveSettingXmlParser::kDefaultZoomInFactor;
    forEachChildElement(element, channelTag, [&info](const QDomElement& channel) {
        FaultFormatInfo format;
        format.typeName = channel.attribute(QStringLiteral("typeName"));
        format.format = channel.attribute(QStringLiteral("format"));
        format.KVX11CheckedFormat = channel.attribute(QStringLiteral("KVX11CheckedFormat"));
        info.formats.append(format);
    });
}

// A layout read from the file whose counts cannot be used becomes fresh again.
void refuseUnusable(FaultWaveInfo& info, bool read)
{
    // Only layouts actually seen are checked, since an unseen one is already fresh from parse().
    // For example, WaveNums 10 with ByteNumPerWave 0 is refused.
    if (!read || (info.WaveNums > 0 && info.ByteNumPerWave > 0))
        return;
    qWarning().noquote() << QStringLiteral("--->FaultWaveSettingXmlParser: %1 layout refused (WaveNums %2, "
                                           "ByteNumPerWave %3)")
                                .arg(info.name)
                                .arg(info.WaveNums)
                                .arg(info.ByteNumPerWave);
    // The reset also drops the name and every channel read, not just the bad counts.
    info = FaultWaveInfo();
}

} // namespace

FaultWaveSettingXmlParser::FaultWaveSettingXmlParser(QObject* parent) : QObject(parent) {}

bool FaultWaveSettingXmlParser::parse(const QDomElement& root)
{
    // Resetting before the empty check means a false return, or a second parse, never shows
    // records from an earlier document.
    m_rectify = FaultWaveInfo();
    m_inverter = FaultWaveInfo();
    if (!root.hasChildNodes())
        return false;

    bool rectifyRead = false;
    bool inverterRead = false;
    forEachChildElement(root, [&](const QDomElement& element) {
        const QString tag = element.tagName();
        if (tag == QLatin1String("RectifyFaultInfo")) {
            readLayout(element, QStringLiteral("Rectify"), QStringLiteral("RectifyFault"), m_rectify);
            rectifyRead = true;
        } else if (tag == QLatin1String("InverterFaultInfo")) {
            readLayout(element, QStringLiteral("Inverter"), QStringLiteral("InverterFault"), m_inverter);
            inverterRead = true;
        }
    });
    // This runs after the walk, so with a repeated element it judges the counts of the last one.
    refuseUnusable(m_rectify, rectifyRead);
    refuseUnusable(m_inverter, inverterRead);
    return true;
}

void FaultWaveSettingXmlParser::getRectifyInfo(FaultWaveInfo& info) const { info = m_rectify; }

void FaultWaveSettingXmlParser::getInverterInfo(FaultWaveInfo& info) const { info = m_inverter; }
