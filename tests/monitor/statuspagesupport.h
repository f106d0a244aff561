#pragma once

// Helpers of the tests of the status page and the module data page:
// status descriptions built in code, the selected device, and a recording
// of the module announcements on the bus.

#include "app/appcontext.h"
#include "app/messagebus.h"
#include "model/deviceprofile.h"

#include <QList>
#include <QListWidgetItem>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include <memory>

namespace StatusPageTest {

using EXmlParser::DeviceProfile;
using EXmlParser::StatusInfo;
using EXmlParser::UnitData;
using EXmlParser::UnitStatus;
using EXmlParser::UnitStatusBit;

// Status items "状态0", "状态1", ... with the options given.
inline QList<StatusInfo> statusItems(int count, const QStringList& options = {"正常", "告警", "故障"})
{
    QList<StatusInfo> items;
    for (int i = 0; i < count; ++i) {
        StatusInfo item;
        item.name = QStringLiteral("状态%1").arg(i);
        item.registerIndex = QString::number(81 + i);
        item.optionList = options;
        items << item;
    }
    return items;
}

// Units "模块1", ... of `bits` bits "位0", "位1", ...; all offline.
inline QList<UnitStatus> units(int count, int bits)
{
    QList<UnitStatus> list;
    for (int u = 0; u < count; ++u) {
        UnitStatus unit;
        unit.name = QStringLiteral("模块%1").arg(u + 1);
        unit.modID = QString::number(u + 1);
        for (int b = 0; b < bits; ++b) {
            UnitStatusBit bit;
            bit.name = QStringLiteral("位%1").arg(b);
            bit.registerIndex = QString::number(3072 + 4 * u);
            unit.bits << bit;
        }
        list << unit;
    }
    return list;
}

// Unit data names "数据0", "数据1", ...
inline QList<UnitData> unitDataNames(int count)
{
    QList<UnitData> names;
    for (int i = 0; i < count; ++i) {
        UnitData name;
        name.modname = QStringLiteral("数据%1").arg(i);
        name.modregisterIndex = QString::number(2001 + i);
        names << name;
    }
    return names;
}

// Stores a profile for the device with the status description given.
inline void storeDevice(const QString& name, const QList<StatusInfo>& status, const QList<UnitStatus>& unitList,
                        const QList<UnitData>& unitData = {})
{
    DeviceProfile profile;
    profile.baseInfo.Name = name;
    profile.statusTable.deviceName = name;
    profile.statusTable.status = status;
    profile.statusTable.unitStatus = unitList;
    profile.statusTable.unitData = unitData;
    profile.statusTable.loaded = true;
    AppContext::instance().setDeviceProfile(name, profile);
}

inline DeviceProfile storedProfile(const QString& name)
{
    DeviceProfile profile;
    AppContext::instance().getDeviceProfile(name, profile);
    return profile;
}

// The device list's current row, for the pages' "selected device".
class Selection
{
public:
    void select(const QString& name)
    {
        m_item = std::make_unique<QListWidgetItem>();
        m_item->setData(200, name);
        AppContext::instance().setCurrentItem(m_item.get());
    }
    void clear()
    {
        AppContext::instance().clearCurrentItem();
        m_item.reset();
    }
    ~Selection() { AppContext::instance().clearCurrentItem(); }

private:
    std::unique_ptr<QListWidgetItem> m_item;
};

// Records every sigOnlineModuleDataParser as (device, module).
class ModuleAnnouncements : public QObject
{
public:
    ModuleAnnouncements()
    {
        connect(AppContext::instance().messageBus(), &CMessageBus::sigOnlineModuleDataParser, this,
                [this](QString device, int module) { m_list << qMakePair(device, module); });
    }
    QList<QPair<QString, int>> take()
    {
        const auto list = m_list;
        m_list.clear();
        return list;
    }
    const QList<QPair<QString, int>>& list() const { return m_list; }

private:
    QList<QPair<QString, int>> m_list;
};

using Announced = QList<QPair<QString, int>>;

inline QString cellText(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

} // namespace StatusPageTest
