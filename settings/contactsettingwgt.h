#pragma once

#include "settings/settingrowsform.h"

// The dry-contact forms: two contact lists of a device in one table, the
// first from row 0, the second from the row after its last. Only combo
// items get an editor, every option shows its dictionary text, the labels
// carry no tool tip, and the blank entry " " is collected like any other.
// A combo item whose option names and values differ in number ends only
// its own list: the other list is still built.
//
// A device value that matches no option leaves an entry the operator
// picked selected; a combo box the operator has not touched shows no
// selection then, and is not collected until an entry is picked.
class ContactSettingForm : public SettingRowsForm
{
    Q_OBJECT
protected:
    ContactSettingForm(const QString& title, QWidget* parent);

    void comboCreated(QComboBox* combo, const EXmlParser::SettingInfo& item, int row) override;
    void loadCombo(QComboBox* combo, const EXmlParser::SettingInfo& item, int row) override;
};

// Input, then output dry contacts ("干接点设置").
class MainContactSettingWgt : public ContactSettingForm
{
    Q_OBJECT
public:
    explicit MainContactSettingWgt(QWidget* parent = nullptr);
};

// AS input, then AS output contacts ("AS设置").
class ASContactSettingWgt : public ContactSettingForm
{
    Q_OBJECT
public:
    explicit ASContactSettingWgt(QWidget* parent = nullptr);
};
