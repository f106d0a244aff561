#include "app/languagesetting.h"

#include "app/filewords.h"
#include "app/retranslate.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QSignalBlocker>

namespace {

const char* const kCheckBoxId = "m_checkBoxId";
// The ids the two boxes carry.
constexpr unsigned kFirstLanguageBox = 0;
constexpr unsigned kSecondLanguageBox = 8;

QVBoxLayout* languageColumn()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    column->setContentsMargins(10, 0, 0, 0);
    return column;
}

} // namespace

LanguageSetting::LanguageSetting(QWidget* parent) : IContentWgt(parent)
{
    setFixedSize(370, 30);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(20);
    grid->setContentsMargins(0, 0, 0, 0);
    m_containerWgt = new QWidget(this);
    m_containerWgt->setFocusPolicy(Qt::NoFocus);
    m_containerWgt->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    grid->addWidget(m_containerWgt, 0, 0, 1, 1);

    auto* row = new QHBoxLayout(m_containerWgt);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* first = languageColumn();
    QVBoxLayout* second = languageColumn();
    row->addLayout(first);
    row->addLayout(second);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);

    // The names are those known now; a later language change leaves them.
    m_firstLangBox = new QCheckBox(languageNameList.value(0).second, m_containerWgt);
    m_firstLangBox->setProperty(kCheckBoxId, kFirstLanguageBox);
    group->addButton(m_firstLangBox);
    connect(m_firstLangBox, &QCheckBox::stateChanged, this, &LanguageSetting::statsHanle);
    first->addWidget(m_firstLangBox);

    m_secondLangBox = new QCheckBox(languageNameList.value(1).second, m_containerWgt);
    m_secondLangBox->setProperty(kCheckBoxId, kSecondLanguageBox);
    group->addButton(m_secondLangBox);
    connect(m_secondLangBox, &QCheckBox::stateChanged, this, &LanguageSetting::statsHanle);
    second->addWidget(m_secondLangBox);

    // A language the file does not name cannot be chosen.
    for (QCheckBox* box : {m_firstLangBox, m_secondLangBox})
        box->setEnabled(!box->text().isEmpty());

    // Checking the current language's box runs statsHanle once: the
    // dictionary is read afresh from the file and every widget retranslated.
    const int language = getLanguageId();
    if (language == 0)
        m_firstLangBox->setChecked(true);
    else if (language == 1)
        m_secondLangBox->setChecked(true);
}

void LanguageSetting::CancelBtnClicked()
{
    hide();
}

void LanguageSetting::statsHanle(int state)
{
    if (state != Qt::Checked)
        return;
    const QObject* box = sender();
    if (!box)
        return;
    int language = -1;
    switch (box->property(kCheckBoxId).toUInt()) {
    case kFirstLanguageBox:
        language = 0;
        break;
    case kSecondLanguageBox:
        language = 1;
        break;
    default:
        break;
    }
    if (language >= 0) {
        // A refusal of the value (the same language again) does not stop
        // the reloads; a choice that cannot be stored is not taken: the
        // boxes show the language in use again before the user is told.
        IniFile::Refusal refusal;
        if (!setLanguageId(language, &refusal) && refusal.refused()) {
            // Once the click that checked this box is through (its group
            // unchecks the other box only then).
            QMetaObject::invokeMethod(
                this,
                [this, refusal] {
                    QCheckBox* current = getLanguageId() == 1 ? m_secondLangBox : m_firstLangBox;
                    const QSignalBlocker blocker(current);
                    current->setChecked(true);
                    tellRefusedChange(refusal, this);
                },
                Qt::QueuedConnection);
            return;
        }
        loadTextDictionary(language);
        loadTranslator(language);
    }
    postRetranslateEvents();
}
