#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDockWidget;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The sub-page "关机设置": what happens to the host and the UPS when a small
// UPS reports a mains failure or a low battery, and which program runs
// first. It edits smallMachine.ini SMALLM and talks to no device; the live
// data page carries the settings out (SmallMachineShutdown).
//
// - Built once with the stored values; the three check boxes READEN, CMBOXA
//   and CMBOXC unlock their companion (browse button; TIMEB; TIMED) while
//   checked. Unchecking READEN empties the shown path (its tooltip and the
//   remembered folder stay); a partly checked state changes nothing.
// - The three edits empty themselves on focus-in and get their old text
//   back on focus-out when left empty or not acceptable (0-32767 minutes,
//   5-32767 seconds).
// - Browse chooses the program through the file-dialog handler; the
//   program's own executable or anything that is no executable regular file
//   is refused with "程序选择错误".
// - OK stores EN, then refuses with "程序执行时间设置错误" (a program to run and
//   TIMEA or TIMEC shorter than TIMEE) or "关机时间设置错误" (a checked UPS
//   box with seconds outside 5-32767, or more than 65535 s for register
//   358), leaving every other key as stored; else it stores the page in
//   one change of the file. An unchecked box keeps its stored seconds; an
//   empty TIMEA is not stored. A store the file refuses (not writable, the
//   disk full, ...) keeps every stored key and the page as entered, and the
//   user is told which file and why.
// GUI thread only.
class SmallMachineSysShutdownSettingWgt : public QWidget
{
    Q_OBJECT
public:
    explicit SmallMachineSysShutdownSettingWgt(QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    QDockWidget* dock() const { return m_dock; }
    QLineEdit* timeAEdit() const { return m_timeA; }
    QLineEdit* timeBEdit() const { return m_timeB; }
    QLineEdit* timeDEdit() const { return m_timeD; }
    QComboBox* timeCCombo() const { return m_timeC; }
    QComboBox* timeECombo() const { return m_timeE; }
    QCheckBox* enBox() const { return m_enBox; }
    QCheckBox* readEnBox() const { return m_readEnBox; }
    QCheckBox* cmboxABox() const { return m_cmboxA; }
    QCheckBox* cmboxCBox() const { return m_cmboxC; }
    QPushButton* okButton() const { return m_okBtn; }
    QPushButton* browseButton() const;
    QTableWidgetItem* pathItem() const { return m_pathItem; }
    QString programFolder() const { return m_programFolder; }

    // Handlers of the three check boxes (Qt::CheckState values).
    void runProgramCheckChanged(QPushButton* browse, int state);
    void mainsUpsOffCheckChanged(int state);
    void battLowUpsOffCheckChanged(int state);

public slots:
    void slotOkBtn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildProgramRows();
    void buildMainsRows();
    void buildBatteryRows();
    void loadValues();
    void browseProgram();

    QTableWidget* m_table = nullptr;
    QDockWidget* m_dock = nullptr;
    QWidget* m_content = nullptr;
    QLineEdit* m_timeA = nullptr;
    QLineEdit* m_timeB = nullptr;
    QLineEdit* m_timeD = nullptr;
    QComboBox* m_timeC = nullptr;
    QComboBox* m_timeE = nullptr;
    QCheckBox* m_enBox = nullptr;
    QPushButton* m_okBtn = nullptr;
    QTableWidgetItem* m_pathItem = nullptr;
    QCheckBox* m_cmboxA = nullptr;
    QCheckBox* m_cmboxC = nullptr;
    QCheckBox* m_readEnBox = nullptr;
    QString m_programFolder;
};
