/*
 * Sets up the dry-contact forms on top of SettingRowsForm, and keeps an entry the operator picked
 * when a reload brings a device value that matches no option. comboCreated marks a combo box once
 * it is activated, and loadCombo checks that mark before passing the load on to the base form.
 */
#include "settings/contactsettingwgt.h"

#include <QComboBox>

using namespace EXmlParser;

namespace {

// Set on a combo box once the operator picked one of its entries.
const char* const kPicked = "Picked";

SettingRowsForm::Options contactOptions(const QString& title)
{
    SettingRowsForm::Options o;
    o.title = title;
    o.labelToolTip = false;
    o.optionTexts = SettingRowsForm::OptionTexts::All;
    o.mismatchEndsBuild = false;
    o.collectBlankEntry = true;
    o.editorKinds = QStringList{QStringLiteral("ComboBox")};
    return o;
}

} // namespace

ContactSettingForm::ContactSettingForm(const QString& title, QWidget* parent)
    : SettingRowsForm(contactOptions(title), parent)
{
}

void ContactSettingForm::comboCreated(QComboBox* combo, const SettingInfo&, int)
{
    // The combo box itself is the context object of the connection, so the connection ends when
    // the combo box is destroyed; any activation sets the mark, even one that picks the entry
    // already shown.
    connect(combo, QOverload<int>::of(&QComboBox::activated), combo,
            [combo](int) { combo->setProperty(kPicked, true); });
}

void ContactSettingForm::loadCombo(QComboBox* combo, const SettingInfo& item, int row)
{
    const int index = item.optionValList.indexOf(item.value);
    // The device value has no entry when indexOf gives -1 or the index lies past the combo's
    // entries. Only then, and only on a marked combo box, is the base load skipped; an unmarked
    // one still goes to the base load.
    if ((index < 0 || index >= combo->count()) && combo->property(kPicked).toBool())
        return; // the operator's pick stays
    SettingRowsForm::loadCombo(combo, item, row);
}

MainContactSettingWgt::MainContactSettingWgt(QWidget* parent)
    : ContactSettingForm(QString::fromUtf8("干接点设置"), parent)
{
}

ASContactSettingWgt::ASContactSettingWgt(QWidget* parent) : ContactSettingForm(QString::fromUtf8("AS设置"), parent) {}
