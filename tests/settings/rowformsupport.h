#pragma once

// Helpers of the row form tests: setting items made in code and a form
// that uses the hooks the battery and system forms need.

#include "configsupport.h"
#include "model/deviceinfomgr.h"
#include "model/deviceprofile.h"
#include "settings/settingrowsform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTime>
#include <QTimeEdit>

inline EXmlParser::SettingInfo rowItem(const QString& name, const QString& dataType, const QString& value,
                                       const QStringList& options = {}, const QStringList& values = {})
{
    EXmlParser::SettingInfo s;
    s.typeName = name;
    s.dataType = dataType;
    s.registerIndex = QStringLiteral("301");
    s.value = value;
    s.optionList = options;
    s.optionValList = values;
    return s;
}

inline EXmlParser::SettingInfo lineItem(const QString& name, const QString& value, const QString& regExp = {},
                                        const QString& tips = {})
{
    EXmlParser::SettingInfo s = rowItem(name, QStringLiteral("LineEdit"), value);
    s.regExp = regExp;
    s.tips = tips;
    return s;
}

// The setting lists of a description of the sample set, through the
// program's reader from the Config tree of the build.
inline EXmlParser::DeviceSettingTable sampleSettings(const QString& file)
{
    useProgramKey();
    DeviceInfoMgr loader(QStringLiteral(UPS_BIN_DIR));
    EXmlParser::DeviceSettingTable table;
    loader.loadSettings(loader.getDeviceInfoDir() + "/DeviceSettingInfo/" + file, table);
    return table;
}

// The item of the list with that type name, or null.
inline EXmlParser::SettingInfo* itemNamed(QList<EXmlParser::SettingInfo>& items, const QString& typeName)
{
    for (EXmlParser::SettingInfo& s : items) {
        if (s.typeName == typeName)
            return &s;
    }
    return nullptr;
}

inline SettingRowsForm::Options systemOptions()
{
    SettingRowsForm::Options o;
    o.title = QString::fromUtf8("系统设置");
    o.optionTexts = SettingRowsForm::OptionTexts::Listed;
    o.translatedOptions = QStringList{QString::fromUtf8("使能"), QString::fromUtf8("禁止")};
    return o;
}

// A form with a time editor ("hh:mm", written as BCD), a range rule for
// the editor named "m_range" (1 to 10) and a combo box it never collects
// while its first entry is chosen.
class HookedRowsForm : public SettingRowsForm
{
public:
    explicit HookedRowsForm(QWidget* parent = nullptr) : SettingRowsForm(options(), parent) {}

    static Options options()
    {
        Options o = systemOptions();
        o.editorKinds << QStringLiteral("TimeEdit");
        return o;
    }

    int builtCount = 0;

protected:
    QWidget* createOtherEditor(const EXmlParser::SettingInfo&, int) override
    {
        auto* edit = new QTimeEdit(QTime(0, 0));
        edit->setDisplayFormat(QStringLiteral("hh:mm"));
        return edit;
    }
    void loadOtherEditor(QWidget* editor, const EXmlParser::SettingInfo& item, int) override
    {
        const QTime t = QTime::fromString(item.value, QStringLiteral("hh:mm"));
        if (auto* edit = qobject_cast<QTimeEdit*>(editor); edit && t.isValid())
            edit->setTime(t);
    }
    bool collectOtherEditor(QWidget* editor, EXmlParser::SettingInfo& item, int) override
    {
        auto* edit = qobject_cast<QTimeEdit*>(editor);
        if (!edit || edit->time().toString(QStringLiteral("hh:mm")) == item.value)
            return false;
        item.value = edit->time().toString(QStringLiteral("hh:mm"));
        return true;
    }
    void lineEditCreated(QLineEdit* edit, const EXmlParser::SettingInfo& item, int) override
    {
        if (item.typeName == QLatin1String("range"))
            edit->setObjectName(QStringLiteral("m_range"));
    }
    RangeVerdict rangeRule(const QLineEdit* edit, const QString& text) const override
    {
        if (edit->objectName() != QLatin1String("m_range"))
            return RangeVerdict::NoRule;
        const int v = text.toInt();
        return v >= 1 && v <= 10 ? RangeVerdict::Accepted : RangeVerdict::Refused;
    }
    bool skipComboCollect(const QComboBox* combo, const EXmlParser::SettingInfo& item, int) const override
    {
        return item.typeName == QLatin1String("guarded") && combo->currentIndex() == 0;
    }
    void rowsBuilt() override { ++builtCount; }
};
