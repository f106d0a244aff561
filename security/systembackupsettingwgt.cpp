#include "security/systembackupsettingwgt.h"

#include "app/appcontext.h"
#include "app/filedialog.h"
#include "app/filewords.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "host/autostartentry.h"
#include "model/devicelistrole.h"
#include "model/deviceprofile.h"
#include "monitor/restartrules.h"
#include "security/fielddatajob.h"
#include "security/subpageframe.h"

#include <QCheckBox>
#include <QDebug>
#include <QDockWidget>
#include <QEvent>
#include <QListWidgetItem>
#include <QPushButton>
#include <QTableWidget>

namespace {

const char* const kTitle = "其他设置";
const char* const kSave = "数据保存";
const char* const kRestore = "数据恢复";
const char* const kExec = "执行";
const char* const kAutoStart = "自启";
const char* const kReconnect = "自连";

QString text(const char* source)
{
    return dictText(QString::fromUtf8(source));
}

} // namespace

SystemBackUpSettingWgt::SystemBackUpSettingWgt(QWidget* parent, FieldDataJob* job)
    : QWidget(parent), m_job(job ? job : new FieldDataJob(this))
{
    buildTable();
    // A click (mouse or key) is the user's change; showing what is stored
    // is none.
    connect(m_autoStartBox, &QCheckBox::clicked, this, &SystemBackUpSettingWgt::slotAutoStartClicked);
    connect(m_reconnectBox, &QCheckBox::clicked, this, &SystemBackUpSettingWgt::slotReconnectClicked);
    loadCheckBoxes();
    if (getConnProtocol() == 2) {
        m_table->hideRow(0);
        m_table->hideRow(1);
        // The box as tall as the row it shows: no blank where the others were.
        m_dock->setMinimumHeight(0);
    }
    connect(m_job, &FieldDataJob::busyChanged, this, &SystemBackUpSettingWgt::slotJobBusy);
    slotJobBusy(m_job->busy());
}

void SystemBackUpSettingWgt::buildTable()
{
    const SubPageFrame frame = buildSubPageFrame(this, QString::fromUtf8(kTitle), 2);
    m_dock = frame.dock;
    m_content = frame.content;
    m_table = frame.table;
    m_table->setRowCount(3);

    m_saveItem = new QTableWidgetItem;
    m_recoverItem = new QTableWidgetItem;
    m_table->setItem(0, 0, m_saveItem);
    m_table->setItem(1, 0, m_recoverItem);
    m_saveBtn = new QPushButton(m_table);
    m_saveBtn->setObjectName(QStringLiteral("m_saveBtn"));
    m_recoverBtn = new QPushButton(m_table);
    m_recoverBtn->setObjectName(QStringLiteral("m_recoverBtn"));
    m_table->setCellWidget(0, 1, m_saveBtn);
    m_table->setCellWidget(1, 1, m_recoverBtn);
    connect(m_saveBtn, &QPushButton::clicked, this, &SystemBackUpSettingWgt::slotSaveBtn);
    connect(m_recoverBtn, &QPushButton::clicked, this, &SystemBackUpSettingWgt::slotrecoverBtn);

    m_autoStartBox = new QCheckBox(m_table);
    m_autoStartBox->setObjectName(QStringLiteral("m_autoStartBox"));
    m_reconnectBox = new QCheckBox(m_table);
    m_reconnectBox->setObjectName(QStringLiteral("m_reconnectBox"));
    m_table->setCellWidget(2, 0, m_autoStartBox);
    m_table->setCellWidget(2, 1, m_reconnectBox);
    retranslate();
}

void SystemBackUpSettingWgt::retranslate()
{
    m_dock->setWindowTitle(text(kTitle));
    for (auto* item : {m_saveItem, m_recoverItem}) {
        const QString t = text(item == m_saveItem ? kSave : kRestore);
        item->setText(t);
        item->setToolTip(t);
    }
    m_saveBtn->setText(text(kExec));
    m_recoverBtn->setText(text(kExec));
    m_autoStartBox->setText(text(kAutoStart));
    m_autoStartBox->setToolTip(text(kAutoStart));
    m_reconnectBox->setText(text(kReconnect));
    m_reconnectBox->setToolTip(text(kReconnect));
}

void SystemBackUpSettingWgt::loadCheckBoxes()
{
    const bool autoStart = getResEn() == 1;
    m_autoStartBox->setChecked(autoStart);
    if (autoStart && !AutoStartEntry::isEnabled()) {
        // An entry deleted by hand comes back.
        if (!AutoStartEntry::enable())
            qDebug().noquote() << QStringLiteral("--->Autostart entry could not be written again");
    }

    // Ticked only where the next start reconnects the device: a mark
    // without a usable record does not.
    const QString device = AppContext::instance().currentDeviceName();
    m_reconnectBox->setChecked(!device.isEmpty() && RestartRules::reconnectsAtStart(device));
    m_reconnectBox->setEnabled(!device.isEmpty());
}

void SystemBackUpSettingWgt::slotAutoStartClicked(bool checked)
{
    IniFile::Refusal refusal;
    if (!autoStartSetting(checked, &refusal))
        refuseClick(m_autoStartBox, refusal);
}

void SystemBackUpSettingWgt::slotReconnectClicked(bool checked)
{
    const QString device = AppContext::instance().currentDeviceName();
    EXmlParser::DeviceProfile profile;
    const bool known = !device.isEmpty() && AppContext::instance().getDeviceProfile(device, profile);
    // The mark goes with the device's record, in one change: a device whose
    // record was not stored when it was created (its file not writable
    // then) is reconnected at the next start all the same.
    EXmlParser::DeviceBaseInfo connection = profile.baseInfo;
    connection.Name = device;
    const ResRecord record = checked && known ? RestartRules::recordOf(connection) : ResRecord();
    IniFile::Refusal refusal;
    if (!known || !setResConnEnable(device, checked ? 1 : 0, &refusal, record))
        refuseClick(m_reconnectBox, refusal);
}

void SystemBackUpSettingWgt::refuseClick(QCheckBox* box, const IniFile::Refusal& refusal)
{
    // The box goes back to what it showed before the click, which is what
    // is stored. The click has already set the box (it reports the click
    // once its own setting is over), so this one is the last word. The
    // user is told once the click is through.
    box->setChecked(!box->isChecked());
    QMetaObject::invokeMethod(
        this, [this, refusal] { tellRefusedChange(refusal, this); }, Qt::QueuedConnection);
}

void SystemBackUpSettingWgt::slotJobBusy(bool busy)
{
    m_saveBtn->setEnabled(!busy);
    m_recoverBtn->setEnabled(!busy);
}

QString SystemBackUpSettingWgt::deviceForJob()
{
    QListWidgetItem* item = nullptr;
    AppContext::instance().getCurrentItem(item);
    if (!item) {
        showPromptBox(dictText(QStringLiteral("创建设备")));
        return QString();
    }
    return item->data(DeviceListRole::DeviceName).toString();
}

void SystemBackUpSettingWgt::slotSaveBtn()
{
    if (m_job->busy())
        return;
    const QString device = deviceForJob();
    if (device.isEmpty())
        return;
    const QString folder = chooseFolder(this, dictText("Please select a path to save the file..."), QStringLiteral("./"));
    if (folder.isEmpty())
        return;
    m_job->startSave(folder, device);
}

void SystemBackUpSettingWgt::slotrecoverBtn()
{
    if (m_job->busy())
        return;
    const QString device = deviceForJob();
    if (device.isEmpty())
        return;
    const QString file = chooseOpenFile(this, dictText("Read file path..."), QStringLiteral("."),
                                        dictText("Select spreadsheet files (*.xlsx)"));
    if (file.isEmpty())
        return;
    m_job->startRestore(file, device);
}

bool SystemBackUpSettingWgt::event(QEvent* event)
{
    if (event->type() == RetranslateEvent::EventType) {
        retranslate();
        return true;
    }
    return QWidget::event(event);
}
