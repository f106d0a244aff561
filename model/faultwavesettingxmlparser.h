#pragma once

// Reader of a model's fault-wave layout file: RectifyFaultInfo and
// InverterFaultInfo (WaveNums, ByteNumPerWave, HasClock, ZoomInFactor) with
// their channels (RectifyFault / InverterFault: typeName, format,
// KVX11CheckedFormat). A file may hold both layouts; the loader copies the
// one it loads.
//
// A short-lived object: construct, parse() the document element, copy one
// record out, release. Both records start as a fresh FaultWaveInfo. A
// repeated layout element rewrites the counts, while the channels of all
// such elements are kept in document order.
//
// The viewer divides by the three numbers, so a layout whose ZoomInFactor
// is missing or not positive takes 64, and a layout whose WaveNums or
// ByteNumPerWave is not positive is refused with a log line: its record stays
// fresh (no name, no channels, counts 0).

#include "model/deviceidentity.h"

#include <QDomElement>
#include <QObject>

class FaultWaveSettingXmlParser : public QObject
{
public:
    explicit FaultWaveSettingXmlParser(QObject* parent = nullptr);

    // Gives both records their fresh values and reads the layouts among the
    // children of `root`. False when `root` has no child nodes.
    bool parse(const QDomElement& root);

    // Copy the whole record, download state included.
    void getRectifyInfo(EXmlParser::FaultWaveInfo& info) const;
    void getInverterInfo(EXmlParser::FaultWaveInfo& info) const;

    static constexpr int kDefaultZoomInFactor = 64;

private:
    EXmlParser::FaultWaveInfo m_rectify;
    EXmlParser::FaultWaveInfo m_inverter;
};
