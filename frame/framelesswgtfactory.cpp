#include "frame/framelesswgtfactory.h"

#include "app/aboutwgt.h"
#include "app/appcontext.h"
#include "app/languagesetting.h"
#include "app/settingsfiles.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "frame/framelesswgt.h"
#include "maintenance/devicevertifywgt.h"
#include "maintenance/helperwgt.h"
#include "maintenance/remotecontrolwgt.h"
#include "maintenance/softwareburnwgt.h"
#include "maintenance/triggercontrolwgt.h"
#include "monitor/createsurveywgt.h"
#include "monitor/surveilancebaseinfowgt.h"
#include "records/historyalarmwgt.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"
#include "records/scodeparserwgt.h"
#include "records/scodesingleparserwgt.h"
#include "settings/customcodesettingwgt.h"
#include "settings/dyrcontactsettingwgt.h"
#include "settings/settingswgt.h"
#include "settings/sysbattsettingwgt.h"
#include "settings/syspwdsettingwgt.h"
#include "settings/sysratesettingwgt.h"
#include "settings/syssoftwaresettingwgt.h"

#include <QMap>
#include <QPointer>

namespace {

struct PageEntry {
    int kind;
    // Dictionary source texts; the two editions differ only for kinds 11 and 19.
    const char* serialTitle;
    const char* cardTitle;
    int maxWidth; // 0: no maximum size
    int maxHeight;
    const char* objectName;
    const char* icon;
    QWidget* (*create)();
};

template <typename Page> QWidget* makePage()
{
    return new Page(nullptr);
}

const PageEntry kPages[] = {
    {0, "新建监控机型", "新建监控机型", 330, 270, "m_createSurveyWgt", ":/eZEV/NewDevice.png", makePage<CreateSurveyWgt>},
    // The device information page (480 x 270, wide enough for the longest
    // device names) under the title bar, with the shadow's margin.
    {1, "设备信息", "设备信息", 490, 313, "m_surveilanceBaseInfoWgt", ":/eZEV/BaseInfo.png",
     makePage<SurveilanceBaseInfoWgt>},
    {2, "系统设置", "系统设置", 650, 610, "m_SysSetingWgt", ":/eZEV/SystemSetting.png", makePage<SettingsWgt>},
    {3, "电池设置", "电池设置", 650, 610, "m_sysBattSettingWgt", ":/eZEV/BatterySetting.png",
     makePage<SysBattSettingWgt>},
    {4, "干接点设置", "干接点设置", 650, 610, "m_dyrcontactSettingWgt", ":/eZEV/ContactSetting.png",
     makePage<DyrcontactSettingWgt>},
    {5, "定制码设置", "定制码设置", 650, 610, "m_customCodeSettingWgt", ":/eZEV/ContactSetting.png",
     makePage<CustomCodeSettingWgt>},
    {6, "额定设置", "额定设置", 650, 610, "m_sysRateSettingWgt", ":/eZEV/RatedSetting.png", makePage<SysRateSettingWgt>},
    {7, "调试命令", "调试命令", 350, 650, "m_faultRemoteControlWgt", ":/eZEV/RemoteControl.png",
     makePage<FaultRemoteControlWgt>},
    {8, "关于", "关于", 880, 330, "m_aboutWgt", ":/eZEV/About.png", makePage<AboutWgt>},
    {9, "用户手册", "用户手册", 880, 330, "m_HelperWgt", ":/eZEV/Helper.png", makePage<HelperWgt>},
    {10, "远程命令控制", "远程命令控制", 1130, 340, "m_remoteControlWgt", ":/eZEV/CommandRemoteControl.png",
     makePage<RemoteControlWgt>},
    {11, "历史记录下载", "历史数据", 910, 430, "m_HistoryWgt", ":/eZEV/DownRecord.png", makePage<HistoryRecordWgt>},
    {12, "历史告警", "历史告警", 910, 430, "m_HistoryAlarmWgt", ":/eZEV/DownRecord.png", makePage<HistoryAlarmWgt>},
    {13, "检测校正", "检测校正", 650, 610, "m_deviceVertifyWgt", ":/eZEV/FileCheck.png", makePage<DeviceVertifyWgt>},
    {15, "语言设置", "语言设置", 0, 0, "m_languageSetting", ":/eZEV/CustomSetting.png", makePage<LanguageSetting>},
    {16, "其他设置", "其他设置", 650, 610, "m_sysPwdSettingWgt", ":/eZEV/UserSetting.png", makePage<SysPwdSettingWgt>},
    // The software-settings page shares the other-settings page's name, so
    // the frame treats the two alike.
    {17, "软件设置", "软件设置", 650, 610, "m_sysPwdSettingWgt", ":/eZEV/BaseSetting.png",
     makePage<SysSoftwareSettingWgt>},
    // The trigger page is wider than its first design: sixteen bit headers
    // and the row names side by side, none of them cut.
    {18, "触发控制", "触发控制", 860, 540, "m_triggerControlWgt", ":/eZEV/Control.png", makePage<TriggerControlWgt>},
    {19, "SCODE下载", "当前告警", 910, 330, "m_SCodeWgt", ":/eZEV/CodeDown.png", makePage<SCodeDataInfoWgt>},
    {20, "软件烧录", "软件烧录", 980, 540, "m_softwareBurnWgt", ":/eZEV/SoftBurn.png", makePage<SoftwareBurnWgt>},
    {21, "SCode解析", "SCode解析", 650, 610, "m_SCodeParserWgt", ":/eZEV/parserN", makePage<SCodeParserWgt>},
    {22, "输入解析", "输入解析", 650, 610, "m_SCodeSingleParserWgt", ":/eZEV/parserN", makePage<SCodeSingleParserWgt>},
};

const PageEntry* pageEntry(int kind)
{
    for (const PageEntry& entry : kPages) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

struct RegistryEntry {
    bool hasPage = false;
    QPointer<CFramelessWgt> frame;
};

// Page kind -> frame, ordered by kind; only grows. The frames belong to
// the main widget, so a frame that went with an earlier main widget is
// built anew.
QMap<int, RegistryEntry>& framelessWgtRegistry()
{
    static QMap<int, RegistryEntry> registry;
    return registry;
}

CFramelessWgt* buildFrame(const PageEntry& entry, QWidget* mainWidget)
{
    auto* frame = new CFramelessWgt(mainWidget);
    if (entry.maxWidth > 0)
        frame->setMaxSize(entry.maxWidth, entry.maxHeight);
    const int edition = getConnProtocol();
    // Kinds 11 and 19 are titled by edition; another edition leaves them untitled.
    const bool titledInEveryEdition = entry.kind != 11 && entry.kind != 19;
    if (titledInEveryEdition || edition == 1 || edition == 2) {
        const char* title = edition == 2 ? entry.cardTitle : entry.serialTitle;
        frame->setTitle(QString::fromUtf8(title), QString::fromUtf8(entry.icon), QSize(30, 30));
    }
    QWidget* page = entry.create();
    page->setObjectName(QString::fromUtf8(entry.objectName));
    frame->setContentWgt(page);
    return frame;
}

} // namespace

CFramelessWgt* createFramelessWgt(const int& kind)
{
    QWidget* mainWidget = AppContext::instance().mainWidget();
    if (!mainWidget)
        return nullptr;
    auto& registry = framelessWgtRegistry();
    auto it = registry.find(kind);
    if (it != registry.end() && (!it->hasPage || it->frame))
        return it->frame;
    RegistryEntry entry;
    if (const PageEntry* page = pageEntry(kind)) {
        entry.hasPage = true;
        entry.frame = buildFrame(*page, mainWidget);
    }
    registry.insert(kind, entry);
    return entry.frame;
}

CFramelessWgt* existingFramelessWgt(int kind)
{
    return framelessWgtRegistry().value(kind).frame;
}
