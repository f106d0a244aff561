/*
 * Builds a fixed table of 11 rows and 3 columns with the shutdown settings, fills it from the
 * stored values and writes them back on OK. The constructor runs the three build steps, which
 * create the widgets and connect the check boxes, before loadValues. As a result, the loaded check
 * states already fire the handlers that unlock the browse button, TIMEB and TIMED. slotOkBtn
 * gathers the widgets into a PageInput and lets ShutdownOptionsRules decide whether to refuse;
 * otherwise it sends every key in one setSmallMachineValues call. The event filter shared by the
 * three time edits keeps each edit's previous text in a dynamic property so it can restore it.
 */
#include "security/smallmachinesysshutdownsettingwgt.h"

#include "security/subpageframe.h"

#include "app/filedialog.h"
#include "app/filewords.h"
#include "app/prompt.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "security/shutdownoptionsrules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTableWidget>

using namespace ShutdownOptionsRules;

namespace {

// Name of the dynamic property where focus-in saves an edit's text for focus-out to restore.
const char* const kContentsProperty = "Contents";

QCheckBox* makeCheckBox(const char* source)
{
    auto* box = new QCheckBox;
    const QString text = dictText(source);
    box->setText(text);
    box->setToolTip(text);
    box->setCheckState(Qt::Unchecked);
    return box;
}

QTableWidgetItem* makeTextItem(const char* source, bool tip)
{
    auto* item = new QTableWidgetItem(dictText(source));
    if (tip)
        item->setToolTip(item->text());
    return item;
}

QLineEdit* makeTimeEdit(const char* placeholder, const QString& pattern, QObject* filter, bool readOnly)
{
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(dictText(placeholder));
    // QRegExpValidator requires an exact match of the whole text, so the unanchored pattern still
    // has to span all of it.
    edit->setValidator(new QRegExpValidator(QRegExp(pattern), edit));
    edit->setReadOnly(readOnly);
    // This page's eventFilter handles the edit's focus-in and focus-out.
    edit->installEventFilter(filter);
    return edit;
}

QComboBox* makeNumberCombo(int first, int last)
{
    auto* combo = new QComboBox;
    for (int n = first; n <= last; ++n)
        combo->addItem(QString::number(n));
    return combo;
}

} // namespace

SmallMachineSysShutdownSettingWgt::SmallMachineSysShutdownSettingWgt(QWidget* parent)
    : QWidget(parent)
{
    const SubPageFrame frame = buildSubPageFrame(this, QStringLiteral("关机设置"), 3);
    m_dock = frame.dock;
    m_content = frame.content;
    m_table = frame.table;

    // clearContents and the explicit counts give a fixed 11 x 3 grid. The build steps address this
    // grid by row and column index.
    m_table->clearContents();
    m_table->setColumnCount(3);
    m_table->setRowCount(11);
    buildProgramRows();
    buildMainsRows();
    buildBatteryRows();
    // loadValues must follow the build steps: the check-box signals are already connected, so the
    // loaded states unlock the companion widgets.
    loadValues();
}

QPushButton* SmallMachineSysShutdownSettingWgt::browseButton() const
{
    // No member holds the browse button; it is found by its cell, so it has to stay at row 2,
    // column 2.
    return qobject_cast<QPushButton*>(m_table->cellWidget(2, 2));
}

void SmallMachineSysShutdownSettingWgt::buildProgramRows()
{
    m_enBox = makeCheckBox("关机使能");
    m_table->setCellWidget(0, 0, m_enBox);
    m_table->setSpan(0, 0, 1, 3);

    m_readEnBox = makeCheckBox("关机前执行的程序");
    m_pathItem = new QTableWidgetItem;
    auto* browse = new QPushButton(dictText("浏览"));
    browse->setToolTip(browse->text());
    // The button stays disabled until READEN is checked; runProgramCheckChanged then toggles it.
    browse->setEnabled(false);
    connect(browse, &QPushButton::clicked, this, &SmallMachineSysShutdownSettingWgt::browseProgram);
    connect(m_readEnBox, &QCheckBox::stateChanged, this,
            [this, browse](int state) { runProgramCheckChanged(browse, state); });
    m_table->setCellWidget(1, 0, m_readEnBox);
    m_table->setSpan(1, 0, 1, 3);
    m_table->setItem(2, 0, m_pathItem);
    // The path item spans two columns, which leaves column 2 free for the browse button.
    m_table->setSpan(2, 0, 1, 2);
    m_table->setCellWidget(2, 2, browse);
}

void SmallMachineSysShutdownSettingWgt::buildMainsRows()
{
    m_table->setItem(3, 0, makeTextItem("市电异常发生时", false));
    m_table->setSpan(3, 0, 1, 3);
    m_table->setItem(4, 0, makeTextItem("经过此时间关闭服务器", true));
    m_table->setSpan(4, 0, 1, 2);
    m_timeA = makeTimeEdit("范围0-32767", minutesPattern(), this, false);
    m_table->setCellWidget(4, 2, m_timeA);
    m_cmboxA = makeCheckBox("服务器关闭后经过此时间关闭Ups");
    m_table->setCellWidget(5, 0, m_cmboxA);
    m_table->setSpan(5, 0, 1, 2);
    // TIMEB starts read-only; checking CMBOXA, either here by the user or in loadValues, makes it
    // editable.
    m_timeB = makeTimeEdit("范围5-32767", upsSecondsPattern(), this, true);
    m_table->setCellWidget(5, 2, m_timeB);
    connect(m_cmboxA, &QCheckBox::stateChanged, this, [this](int state) { mainsUpsOffCheckChanged(state); });
}

void SmallMachineSysShutdownSettingWgt::buildBatteryRows()
{
    m_table->setItem(6, 0, makeTextItem("电池电压低时", false));
    m_table->setSpan(6, 0, 1, 3);
    m_table->setItem(7, 0, makeTextItem("经过此时间关闭服务器", true));
    m_table->setSpan(7, 0, 1, 2);
    m_timeC = makeNumberCombo(0, 10);
    m_table->setCellWidget(7, 2, m_timeC);
    m_cmboxC = makeCheckBox("服务器关闭后经过此时间关闭Ups");
    m_table->setCellWidget(8, 0, m_cmboxC);
    m_table->setSpan(8, 0, 1, 2);
    m_timeD = makeTimeEdit("范围5-32767", upsSecondsPattern(), this, true);
    m_table->setCellWidget(8, 2, m_timeD);
    m_table->setItem(9, 0, makeTextItem("外部程序执行最大允许时间", true));
    m_table->setSpan(9, 0, 1, 2);
    m_timeE = makeNumberCombo(1, 30);
    m_table->setCellWidget(9, 2, m_timeE);
    // In row 10, the merged left cells stay empty beside the OK button.
    m_table->setSpan(10, 0, 1, 2);
    m_okBtn = new QPushButton(dictText("确定"));
    m_table->setCellWidget(10, 2, m_okBtn);
    connect(m_cmboxC, &QCheckBox::stateChanged, this, [this](int state) { battLowUpsOffCheckChanged(state); });
    connect(m_okBtn, &QPushButton::clicked, this, &SmallMachineSysShutdownSettingWgt::slotOkBtn);
}

void SmallMachineSysShutdownSettingWgt::loadValues()
{
    // Stored flags are compared with zero, so any nonzero value checks the box.
    m_enBox->setCheckState(getSmallMachineEn() != 0 ? Qt::Checked : Qt::Unchecked);
    if (getSmallMachineReadEn() != 0) {
        m_readEnBox->setCheckState(Qt::Checked);
        // The path and folder are loaded only when READEN is set; otherwise m_programFolder stays
        // empty until a program is browsed.
        m_pathItem->setData(Qt::DisplayRole, getSmallMachinePath());
        m_programFolder = getSmallMachineDirPath();
    } else {
        m_readEnBox->setCheckState(Qt::Unchecked);
        m_pathItem->setData(Qt::DisplayRole, QString());
    }
    m_cmboxA->setCheckState(getSmallMachineCmboxA() != 0 ? Qt::Checked : Qt::Unchecked);
    m_cmboxC->setCheckState(getSmallMachineCmboxC() != 0 ? Qt::Checked : Qt::Unchecked);
    // A stored "0" shows as "5", the lowest value that the seconds pattern accepts.
    m_timeB->setText(shownUpsSeconds(getSmallMachineTimeB()));
    m_timeD->setText(shownUpsSeconds(getSmallMachineTimeD()));
    m_timeA->setText(getSmallMachineTimeA());
    // The items start at "0" and "1", so the stored numbers map to indices; for example, a stored
    // TIMEE of 5 selects index 4.
    m_timeC->setCurrentIndex(batteryMinutesIndex(getSmallMachineTimeC()));
    m_timeE->setCurrentIndex(programMinutesIndex(getSmallMachineTimeE()));
}

void SmallMachineSysShutdownSettingWgt::runProgramCheckChanged(QPushButton* browse, int state)
{
    // Qt::PartiallyChecked matches neither branch and changes nothing.
    if (state == Qt::Checked) {
        browse->setEnabled(true);
    } else if (state == Qt::Unchecked) {
        browse->setEnabled(false);
        m_pathItem->setData(Qt::DisplayRole, QString());
    }
}

void SmallMachineSysShutdownSettingWgt::mainsUpsOffCheckChanged(int state)
{
    if (state == Qt::Checked)
        m_timeB->setReadOnly(false);
    else if (state == Qt::Unchecked)
        m_timeB->setReadOnly(true);
}

void SmallMachineSysShutdownSettingWgt::battLowUpsOffCheckChanged(int state)
{
    if (state == Qt::Checked)
        m_timeD->setReadOnly(false);
    else if (state == Qt::Unchecked)
        m_timeD->setReadOnly(true);
}

void SmallMachineSysShutdownSettingWgt::slotOkBtn()
{
    const QString enabled = m_enBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    const QString path = m_pathItem->data(Qt::DisplayRole).toString();
    PageInput input;
    // A checked READEN with no chosen path counts as no program. In that case READEN is stored as
    // 0, and TIMEE is neither checked nor stored.
    input.runProgram = m_readEnBox->isChecked() && !path.isEmpty();
    input.mainsMinutes = m_timeA->text();
    // The stored TIMEA is what the 65535-second limit is checked against when the edit is empty.
    input.storedMainsMinutes = getSmallMachineTimeA();
    input.upsDelayOnMains = m_cmboxA->isChecked();
    input.mainsSeconds = m_timeB->text();
    input.batteryMinutes = m_timeC->currentText();
    input.upsDelayOnBattery = m_cmboxC->isChecked();
    input.batterySeconds = m_timeD->text();
    input.programMinutes = m_timeE->currentText();
    IniFile::Refusal refusal;
    const QString refusedInput = refusalOf(input);
    if (!refusedInput.isEmpty()) {
        // The enable option is stored even so.
        if (!setSmallMachineEn(enabled, &refusal) && tellRefusedChange(refusal, this))
            return;
        showPromptBox(dictText(refusedInput));
        return;
    }
    // Every option in one change of the file: stored whole, or not at all
    // and the user told (the page keeps what was entered).
    QList<QPair<QString, QString>> values{{QStringLiteral("EN"), enabled}};
    // store appends one key-value pair, so the keys reach the file change in the order of the
    // calls.
    auto store = [&values](const char* key, const QString& value) { values.append({QLatin1String(key), value}); };
    if (input.runProgram) {
        store("READEN", QStringLiteral("1"));
        store("PATH", path);
        // DIRPATH is m_programFolder, as set by loadValues or by the last browse.
        store("DIRPATH", m_programFolder);
        store("TIMEE", input.programMinutes);
    } else {
        store("READEN", QStringLiteral("0"));
    }
    store("CMBOXA", input.upsDelayOnMains ? QStringLiteral("1") : QStringLiteral("0"));
    // With CMBOXA unchecked, TIMEB is left out of the change, so the stored seconds remain.
    if (input.upsDelayOnMains)
        store("TIMEB", input.mainsSeconds);
    store("CMBOXC", input.upsDelayOnBattery ? QStringLiteral("1") : QStringLiteral("0"));
    if (input.upsDelayOnBattery)
        store("TIMED", input.batterySeconds);
    if (!input.mainsMinutes.isEmpty())
        store("TIMEA", input.mainsMinutes);
    store("TIMEC", input.batteryMinutes);
    if (!setSmallMachineValues(values, &refusal))
        tellRefusedChange(refusal, this);
}

void SmallMachineSysShutdownSettingWgt::browseProgram()
{
    const QString chosen = chooseOpenFile(this, QString(), QStringLiteral("./"), tr("Programs (*)"));
    if (chosen.isEmpty())
        return;
    const QFileInfo file(chosen);
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Canonical paths are compared, so a symlink or a relative path to this application's own
    // executable is refused as well.
    if (!file.isFile() || !file.isExecutable() || file.canonicalFilePath() == own) {
        showPromptBox(dictText("程序选择错误"));
        return;
    }
    m_pathItem->setData(Qt::DisplayRole, chosen);
    m_pathItem->setToolTip(chosen);
    // The folder is the text before the last '/'; for example, "/opt/tools/run" gives
    // "/opt/tools".
    m_programFolder = chosen.left(chosen.lastIndexOf(QLatin1Char('/')));
}

bool SmallMachineSysShutdownSettingWgt::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::FocusIn) {
            // The text is saved before the edit is cleared, so focus-out can bring it back.
            edit->setProperty(kContentsProperty, edit->text());
            edit->clear();
        } else if (event->type() == QEvent::FocusOut) {
            QString text = edit->text();
            int position = 0;
            const QValidator* validator = edit->validator();
            // Example: leaving "3" in TIMEB is only Intermediate for the 5-32767 pattern, so the
            // saved text returns.
            if (text.isEmpty() || (validator && validator->validate(text, position) != QValidator::Acceptable))
                edit->setText(edit->property(kContentsProperty).toString());
        }
    }
    // Events are never consumed, so the edit still handles its own focus.
    return QWidget::eventFilter(watched, event);
}
