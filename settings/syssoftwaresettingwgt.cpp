/*
 * Builds the software-settings page as a list with two rows: the tray panel on top and the
 * software-password sub-page below it. fill() clears the old layout and builds both rows anew.
 * buildTrayPanel puts a check box and a set button in one table row inside a fixed dock. The set
 * button stores the box state and hands any refusal on.
 */
#include "settings/syssoftwaresettingwgt.h"

#include "app/filewords.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "security/softwarepwdsettingwgt.h"
#include "settings/settingscontainer.h"
#include "settings/settingscontainerrules.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTableWidget>

using namespace SettingsContainerRules;

SysSoftwareSettingWgt::SysSoftwareSettingWgt(QWidget* parent) : IContentWgt(parent)
{
    // No code in this file changes this size after the constructor.
    setFixedSize(softwareSettingsPageSize());
    m_layout = new QGridLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    fill();
}

void SysSoftwareSettingWgt::setDeviceJson(const QJsonObject& device)
{
    Q_UNUSED(device)
    fill();
}

void SysSoftwareSettingWgt::showEvent(QShowEvent* event)
{
    IContentWgt::showEvent(event);
    // The box is read back from getSystemTrayEn here, so a tick that the set button has not stored
    // is lost when the page is shown again.
    fill();
}

bool SysSoftwareSettingWgt::event(QEvent* event)
{
    // The texts follow the language at the next fill.
    if (event->type() == RetranslateEvent::EventType)
        return true;
    return IContentWgt::event(event);
}

void SysSoftwareSettingWgt::fill()
{
    // The pointers are nulled before rebuilding so that none still names a widget of the previous
    // build.
    SettingsContainer::clearLayout(m_layout);
    m_list = nullptr;
    m_softwarePwdItem = m_trayItem = nullptr;
    m_softwarePwdWgt = nullptr;
    m_trayPanel = nullptr;
    m_trayBox = nullptr;
    m_setBtn = nullptr;

    m_list = SettingsContainer::addSubPageList(this, m_layout);
    buildTrayPanel();
    // Added first, so the tray panel is the top row of the list.
    m_trayItem = new QListWidgetItem(m_list);
    m_trayItem->setSizeHint(trayPanelSizeHint());
    m_list->setItemWidget(m_trayItem, m_trayPanel);

    m_softwarePwdWgt = new SoftwarePwdSettingWgt(this);
    m_softwarePwdItem = new QListWidgetItem(m_list);
    m_softwarePwdItem->setSizeHint(softwarePasswordSizeHint());
    m_list->setItemWidget(m_softwarePwdItem, m_softwarePwdWgt);
    // Runs on every fill, so the password fields start empty each time.
    m_softwarePwdWgt->clearInput();
    SettingsContainer::fitTableRows(m_softwarePwdWgt);
    SettingsContainer::fitSubPageSlots(m_list);
}

void SysSoftwareSettingWgt::buildTrayPanel()
{
    m_trayPanel = new QWidget(this);
    m_trayPanel->setObjectName(QStringLiteral("m_trayPanel"));
    // The box fills the panel, its lower border inside the list item.
    auto* panelLayout = new QGridLayout(m_trayPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // With no features and no allowed area, the dock cannot float, close or move; it only frames
    // the table under a title.
    auto* dock = new QDockWidget(m_trayPanel);
    dock->setObjectName(QStringLiteral("CommandContorl"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    dock->setMinimumSize(trayPanelSizeHint());
    // The title is looked up in the dictionary at each build, so it uses the current language.
    dock->setWindowTitle(dictText(QStringLiteral("主窗口")));

    // A single row with two cells; the headers are hidden and the columns stretch to equal halves.
    // With no focus and no edit triggers, the cells only host the two widgets.
    auto* table = new QTableWidget(1, 2, dock);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    const QString option = dictText(QStringLiteral("窗口关闭时最小化到托盘"));
    m_trayBox = new QCheckBox(option, table);
    m_trayBox->setObjectName(QStringLiteral("m_trayBox"));
    m_trayBox->setToolTip(option);
    // Any nonzero stored value shows as ticked.
    m_trayBox->setChecked(getSystemTrayEn() != 0);
    table->setCellWidget(0, 0, m_trayBox);
    m_setBtn = new QPushButton(dictText(QStringLiteral("设置选项按钮")), table);
    m_setBtn->setObjectName(QStringLiteral("m_setBtn"));
    table->setCellWidget(0, 1, m_setBtn);
    dock->setWidget(table);
    panelLayout->addWidget(dock, 0, 0);

    // The captured pointer is the box of this build, which lives in the same table as this button.
    QCheckBox* box = m_trayBox;
    connect(m_setBtn, &QPushButton::clicked, this, [this, box] {
        IniFile::Refusal refusal;
        // The box state is stored as "1" or "0". Any refusal that setSystemTrayEn records goes to
        // tellRefusedChange with this page.
        setSystemTrayEn(box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), &refusal);
        tellRefusedChange(refusal, this);
    });
}
