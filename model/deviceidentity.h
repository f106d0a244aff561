#pragma once

// The identity of a model template or monitored device, and the layout and
// download progress of one fault-wave dump.

#include "model/descriptionrecords.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <limits>

namespace EXmlParser {

// The rated values the fault-wave formulas are scaled with, as the fault
// debug page enters them; a device keeps them in the last six fields of its
// DeviceBaseInfo.
struct FaultDebugInfo {
    int batteryVol = 0;
    int inputVol = 0;
    int outputVol = 0;
    int busBarVol = 0;
    double moduleCap = 0; // kVA
    bool useKvx11Format = false;

    auto tie() const { return std::tie(batteryVol, inputVol, outputVol, busBarVol, moduleCap, useKvx11Format); }
    EXML_RECORD_EQUALITY(FaultDebugInfo)
};

// How a template or device is reached and named, which description files
// describe its model, and the rated values of its fault-wave formulas.
struct DeviceBaseInfo {
    QString baudRate;
    QString protocol; // "ASCII", "RTU", "TCP" or "HTTP"
    QString comPort;
    QString address;
    int port = 0;
    QString ip;
    QString Name; // model name of a template, device name of a device
    QString nickname;
    QString serialNumber;
    QString snmpProtocol;
    QString startTime;
    // The description fields of the model index file.
    QString DeviceTriphaseType;
    QString DeviceModelType;
    QString RectifyWaveType;
    QString InverterWaveType;
    QString VisualDataInfo;
    QString StatusInfo;
    QString SettingInfo;
    QString BatteryType;
    QString VertifyInfo;
    QString CommandInfo;
    // Rated values of the fault-wave formulas.
    int batteryVol = 0;
    int inputVol = 0;
    int outputVol = 0;
    int busBarVol = 0;
    double moduleCap = 0;
    bool useKvx11Format = false;

    // Every text emptied, port and rated values 0, useKvx11Format false.
    void clear() { *this = DeviceBaseInfo(); }

    FaultDebugInfo ratedValues() const
    {
        FaultDebugInfo rated;
        rated.batteryVol = batteryVol;
        rated.inputVol = inputVol;
        rated.outputVol = outputVol;
        rated.busBarVol = busBarVol;
        rated.moduleCap = moduleCap;
        rated.useKvx11Format = useKvx11Format;
        return rated;
    }
    void setRatedValues(const FaultDebugInfo& rated)
    {
        batteryVol = rated.batteryVol;
        inputVol = rated.inputVol;
        outputVol = rated.outputVol;
        busBarVol = rated.busBarVol;
        moduleCap = rated.moduleCap;
        useKvx11Format = rated.useKvx11Format;
    }

    auto tie() const
    {
        return std::tie(baudRate, protocol, comPort, address, port, ip, Name, nickname, serialNumber, snmpProtocol,
                        startTime, DeviceTriphaseType, DeviceModelType, RectifyWaveType, InverterWaveType,
                        VisualDataInfo, StatusInfo, SettingInfo, BatteryType, VertifyInfo, CommandInfo, batteryVol,
                        inputVol, outputVol, busBarVol, moduleCap, useKvx11Format);
    }
    EXML_RECORD_EQUALITY(DeviceBaseInfo)
};

// The layout of one fault-wave dump ("Rectify" or "Inverter") and the
// progress of its download.
//
// transferState: 2 never downloaded, 0 blocks arriving, 1 closing mark
// received, 3 idle (the fault page was left or a new read begins), 4
// (TransferFailed, model/deviceprofile.h) the device stopped answering.
struct FaultWaveInfo {
    QString name;
    int WaveNums = 0;
    int ByteNumPerWave = 0;
    QString HasClock = QStringLiteral("false");
    int ZoomInFactor = 64; // holds only until the layout file was read
    QList<FaultFormatInfo> formats;
    int transferState = 2;
    int nextBlock = 1; // one more than the blocks received
    QByteArray waveData;
    QByteArray faultMark; // payload of the closing 10-byte reply
    bool loaded = false;

    // Number of 200-byte blocks of a dump; 0 when the layout is smaller than
    // one block or not positive.
    int blockCount() const
    {
        const qint64 total = qint64(WaveNums) * qint64(ByteNumPerWave) / 200;
        if (total <= 0)
            return 0;
        return int(qMin<qint64>(total, std::numeric_limits<int>::max() / 100 - 1));
    }
    // First register of block n (counting from 1); the closing mark is read
    // at blockRegister(blockCount() + 1).
    static int blockRegister(int block) { return block * 100 - 99; }

    auto tie() const
    {
        return std::tie(name, WaveNums, ByteNumPerWave, HasClock, ZoomInFactor, formats, transferState, nextBlock,
                        waveData, faultMark, loaded);
    }
    EXML_RECORD_EQUALITY(FaultWaveInfo)
};

} // namespace EXmlParser

Q_DECLARE_METATYPE(EXmlParser::DeviceBaseInfo)
Q_DECLARE_METATYPE(EXmlParser::FaultWaveInfo)
Q_DECLARE_METATYPE(EXmlParser::FaultDebugInfo)
