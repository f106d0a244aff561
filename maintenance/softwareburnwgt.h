#pragma once

#include "app/pagekinds.h"
#include "frame/icontentwgt.h"
#include "maintenance/burnrules.h"

#include <functional>
#include <memory>

class File;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextEdit;
class QDockWidget;
class Ymodem;

// The firmware-burn page (page kind 20). Two views, chosen by the model of
// its device each time the page shows:
// - serial view (KVD and KPD): COM port (the names of the COM port map),
//   baud rate, software type and an image file; start hands the run to the
//   update worker (Ymodem, in its own thread) through the queued startWork
//   and follows it in a progress bar and a log pane. Start asks in turn for
//   a port, a loaded image and the device's UPS lock ("2": "UPS解锁"; no
//   lock record: nothing is sent). Cancel, and hiding by the program (the
//   frame's OK and close, the page closed), stop a run; the page then looks
//   idle but keeps start and open disabled until the worker reports the end
//   of the stopped run (BurnRules::RunState). A hide from the window system
//   (minimising) stops nothing and clears nothing; the destructor (the
//   quit) stops a run too.
// - outside-programmer view (every other model): shown in its not-supported
//   state. OkBtnClicked copies the chosen image as "KVC11.bin" into the
//   tool's folder and starts the tool's launcher "load.sh" there, detached,
//   with no arguments and no shell; without a launcher "烧录工具未安装".
// Both views take 950 x 400, and the page frame is sized to hold the whole
// view. Every file choice goes through the program's file-dialog handler.
class SoftwareBurnWgt : public IContentWgt
{
    Q_OBJECT
public:
    explicit SoftwareBurnWgt(QWidget* parent = nullptr);
    ~SoftwareBurnWgt() override;

    void OkBtnClicked() override;
    void CancelBtnClicked() override;
    void CloseBtnClicked() override {}
    void setDeviceJson(const QJsonObject& device) override;
    // The size of the view shown (each view has a fixed size).
    QSize sizeHint() const override;

    // Copies source over target; a failure shows its "PROMPT" box.
    bool copyFileTo(const QString& source, const QString& target);

    // The folder under which "GD-Link/GD-LinkProgrammer" lies; the
    // executable's folder unless set.
    void setToolRoot(const QString& root) { m_toolRoot = root; }
    QString toolRoot() const { return m_toolRoot; }

    // Replaces the update worker by an object with the worker's signals and
    // its doWork1 slot (the real worker is released); stop is called where
    // the page stops a run. The object stays the caller's.
    void replaceWorker(QObject* worker, std::function<void()> stop);
    // The real worker; null after replaceWorker.
    Ymodem* worker() const { return m_ownWorker.get(); }

    QString deviceName() const { return m_deviceName; }
    BurnRules::RunState::Phase runPhase() const { return m_run.phase(); }
    bool isLoaded() const { return m_loaded; }
    File* imageHolder() const { return m_image.get(); }

    QStackedWidget* stack() const { return m_stack; }
    QComboBox* portCombo() const { return m_portCombo; }
    QComboBox* baudCombo() const { return m_baudCombo; }
    QComboBox* typeCombo() const { return m_typeCombo; }
    QPushButton* refreshButton() const { return m_refreshBtn; }
    QPushButton* openButton() const { return m_openBtn; }
    QPushButton* startButton() const { return m_startBtn; }
    QLineEdit* pathField() const { return m_pathEdit; }
    QProgressBar* progressBar() const { return m_progress; }
    QTextEdit* logPane() const { return m_log; }
    QPushButton* programmerOpenButton() const { return m_toolOpenBtn; }
    QLineEdit* programmerPathField() const { return m_toolPathEdit; }
    QLabel* programmerMessage() const { return m_toolMessage; }

public slots:
    void slotSoftwareItemChanged(QString deviceName);
    void slotRefreshSerialNum();
    void slotSelectBinFiles();
    void slotFlashSoft();
    void slotSelectFiles();
    void slotShowDowndloadMsg(QString sMsg);
    void slotShowModbusCheckMsg(QString sMsg);
    void slotShowDowndloadProcess(int porcessValue);
    void slotShowDowndloadEnd();
    void slotUpdateSuccess();
    void slotSerialPortError(int errNum);

signals:
    void startWork(QString portName, int baudRate, int fileSize, int yModemPackageSize, File* sendFileInfo,
                   QString softType);
    void sigWgtCancleBtnEnable(QString deviceName, FRAMELESSWGTTYPE type);
    void sigWgtOkBtnEnable(QString deviceName, FRAMELESSWGTTYPE type);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSerialView();
    QWidget* buildProgrammerView();
    void retranslateSerialView();
    void showProgrammerNotSupported();
    // Sizes the page frame (when the page has one) to the view shown.
    void fitFrame();
    void connectWorker(QObject* worker);
    void stopWorker();
    // Running, idle or stopping: buttons and start tool tip.
    void applyAppearance();
    void appendRedLine(const QString& text);

    QString m_deviceName;
    QString m_toolRoot;
    QSize m_viewSize;
    bool m_loaded = false;
    BurnRules::RunState m_run;
    int m_packetSize = 1024;
    std::unique_ptr<File> m_image;
    std::unique_ptr<Ymodem> m_ownWorker;
    QObject* m_worker = nullptr;
    std::function<void()> m_stopWorker;

    QStackedWidget* m_stack = nullptr;
    QDockWidget* m_configDock = nullptr;
    QDockWidget* m_burnDock = nullptr;
    QLabel* m_portLabel = nullptr;
    QLabel* m_baudLabel = nullptr;
    QLabel* m_typeLabel = nullptr;
    QLabel* m_fileLabel = nullptr;
    QLabel* m_progressLabel = nullptr;
    QComboBox* m_portCombo = nullptr;
    QComboBox* m_baudCombo = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QPushButton* m_refreshBtn = nullptr;
    QPushButton* m_openBtn = nullptr;
    QPushButton* m_startBtn = nullptr;
    QLineEdit* m_pathEdit = nullptr;
    QProgressBar* m_progress = nullptr;
    QTextEdit* m_log = nullptr;

    QLabel* m_toolFileLabel = nullptr;
    QLineEdit* m_toolPathEdit = nullptr;
    QPushButton* m_toolOpenBtn = nullptr;
    QLabel* m_toolMessage = nullptr;
};
