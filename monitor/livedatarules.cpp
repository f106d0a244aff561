/*
 * Maps a live data page type to its title, axis range and section of a device run record, and
 * turns a section's groups into a table layout. Every function is pure, and a type number outside
 * the four gives empty or default results.
 */
#include "monitor/livedatarules.h"

#include "model/modelnames.h"

using namespace EXmlParser;

namespace {

constexpr int kAcAxisMax = 350;
constexpr int kBatteryAxisMax = 600;
constexpr int kMaxColumns = 4;

} // namespace

bool isLiveDataPageType(int type)
{
    // Relies on the four page types being numbered 0 to 3 without gaps.
    return type >= ByPass && type <= Battery;
}

QString liveDataPageTitle(int type)
{
    switch (type) {
    case ByPass:
        return QStringLiteral("旁路数据");
    case MainRoad:
        return QStringLiteral("主路数据");
    case Output:
        return QStringLiteral("输出数据");
    case Battery:
        return QStringLiteral("电池数据");
    default:
        return QString();
    }
}

int liveDataAxisMax(int type)
{
    return type == Battery ? kBatteryAxisMax : kAcAxisMax;
}

const VisualDataSection* liveDataSection(const DeviceRunInfo& run, int type)
{
    switch (type) {
    case ByPass:
        return &run.byPass;
    case MainRoad:
        return &run.mainRoad;
    case Output:
        return &run.output;
    case Battery:
        return &run.battery;
    default:
        return nullptr;
    }
}

bool firstLiveValue(const VisualDataSection& section, QString& value)
{
    if (section.groups.isEmpty() || section.groups.first().items.isEmpty())
        return false;
    value = section.groups.first().items.first().value;
    return true;
}

int phaseValueColumns(int phaseCode, int type)
{
    if (type == Battery)
        return 2;
    const bool mains = type == MainRoad;
    switch (phaseCode) {
    case 2:
        return mains ? 3 : 1;
    case 3:
        return 1;
    case 4:
        return mains ? 1 : 3;
    default:
        return 3;
    }
}

LiveTableLayout liveTableLayout(const VisualDataSection& section, int type, int phaseCode)
{
    LiveTableLayout layout;
    layout.headerLabels << QString();
    int k = phaseValueColumns(phaseCode, type);
    // Example: an output page with phase code 4 allows 3 columns, but if the second group holds
    // only 2 items, k becomes 2.
    if (section.groups.size() > 1 && section.groups.at(1).items.size() < k)
        k = section.groups.at(1).items.size();
    layout.valueColumns = k;

    if (!section.groups.isEmpty()) {
        const QList<RegisterValueInfo>& first = section.groups.first().items;
        layout.rows = section.groups.size();
        // Example: a first group of 5 items gives 4 columns and one of 2 items gives 3; k does not
        // limit this except in the k = 1 case below.
        layout.columns = first.size() > kMaxColumns - 1 ? kMaxColumns : first.size() + 1;
        // Labels stop at the first group's item count even when k is larger.
        for (int j = 0; j < k && j < first.size(); ++j)
            layout.headerLabels << first.at(j).typeName;
    }
    if (k == 1) {
        layout.headerHidden = true;
        layout.columns = 2;
    }
    return layout;
}

QList<int> clearedValueColumns(const QString& model)
{
    if (model == ModelNames::kKvc11 || model == ModelNames::kKv11Small)
        return {1};
    return {1, 2, 3};
}
