#pragma once

#include "faultwave/faultsample.h"
#include "faultwave/faulttablewgt.h"
#include "faultwave/faultwaverules.h"
#include "frame/frmframework.h"
#include "model/deviceprofile.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class FaultRemoteControlWgt;

// The fault-wave page of the overview workspace: turns a finished fault-wave
// dump into channels of scaled samples for the fault table, shows
// downloaded debug data, follows the device selection and drives the
// progress bar and buttons of the debug-command page (page kind 7, whose
// hidden frame it builds so the page exists before it is first opened).
//
// - The table shows only the selected device's data: a wave or debug data
//   finished for another device change neither the table nor its wave
//   store, and debug data shown for a device (downloaded or on selection)
//   first clear a wave, fault time and id of another device or of an
//   imported file, so an export never mixes devices.
// - Decoding never reads past the data: a wave whose channel list, header
//   or sample bytes do not fit its layout shows nothing (faultwaverules.h).
// - Selecting a device shows its complete wave (rectifier first, then
//   inverter) or its 800 debug bytes, and empties the table otherwise; the
//   command page's progress bar then shows that device's transfer
//   (faultProgressOnSelection). Blocks of a device that is not selected
//   leave the progress bar alone.
// - A download the link gave up brings the page's buttons back, shows 0 of
//   its total with the page's "通信失败 (blocks/total)" line, clears the
//   fault-transfer flag and says "通信失败" once in a box (after the
//   device's name when another device is selected).
// GUI thread only.
class FaultWaveDebugingWgt : public QWidget
{
    Q_OBJECT
public:
    explicit FaultWaveDebugingWgt(QWidget* parent = nullptr);
    ~FaultWaveDebugingWgt() override;

    FaultTableWgt* faultTable() const { return m_faultTable; }
    // The debug-command page, null when there is no main widget to host it.
    FaultRemoteControlWgt* commandPage() const;
    // The last channel list with factors of a wave name.
    QList<EXmlParser::FaultFormatInfo> channelFactors(const QString& waveName) const
    {
        return m_factors.value(waveName);
    }
    const FaultSampleMap& samples() const { return m_samples; }

public slots:
    void slotClearFaultWaveFinish(QString device);
    void slotFaultWaveDataFinish(QString device, EXmlParser::DeviceBaseInfo base, EXmlParser::FaultWaveInfo wave);
    void slotFaultDebugDataFinish(QString device, QList<int>& values);
    void slotFaultDataProcess(QString device, int block, int total);
    void slotSelSurvelilItemChanged(QString device, bool connected);
    void slotClearFaultDataWgt();
    void slotGetFaultWaveData(QString device, int start, QString kind);

private:
    void emptyTable();
    // Decodes and, for the selected device, shows a finished wave; false when
    // the wave does not fit its layout.
    bool showFaultWave(const QString& device, const EXmlParser::DeviceBaseInfo& base,
                       const EXmlParser::FaultWaveInfo& wave);

    FaultTableWgt* m_faultTable = nullptr;
    QPointer<FaultRemoteControlWgt> m_commandPage;
    FaultFormulaEngine m_formulas;
    QMap<QString, QList<EXmlParser::FaultFormatInfo>> m_factors;
    FaultSampleMap m_samples;
    CFrmHelper m_frmHelper;
};
