#pragma once

// The four downloads of a serial device as the user runs them through the
// main window's pages: the rectifier wave and the debug data on the
// debug-command page ("调试命令"), the history and the SCode records on
// their record pages. Each is started, stopped (the frame's close button or
// "取消") and watched to its end from the page, and what it stored is taken
// block by block or record by record, to be compared with another download
// of the same device.

#include "app/appcontext.h"
#include "app/mainexe.h"
#include "app/serialportaccessmanager.h"
#include "app/textdictionary.h"
#include "faultwave/faultremotecontrolwgt.h"
#include "faultwave/faultwavedebugingwgt.h"
#include "frame/framelesswgt.h"
#include "frame/framelesswgtfactory.h"
#include "model/deviceprofile.h"
#include "monitor/overviewwgt.h"
#include "records/historyrecordwgt.h"
#include "records/scodedatainfowgt.h"

#include "devicemgrsupport.h"
#include "linepacesupport.h"
#include "linkwatchsupport.h"
#include "upssimulator.h"

#include <QLabel>
#include <QMap>
#include <QMetaType>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <memory>

enum class PageDownload { Wave, Debug, History, Scode };
Q_DECLARE_METATYPE(PageDownload)

// The function code of the download's requests.
inline int funcCodeOf(PageDownload kind)
{
    switch (kind) {
    case PageDownload::Wave:
        return 105;
    case PageDownload::Debug:
        return 108;
    case PageDownload::History:
        return 102;
    case PageDownload::Scode:
        return 106;
    }
    return 0;
}

inline int pageKindOf(PageDownload kind)
{
    switch (kind) {
    case PageDownload::Wave:
    case PageDownload::Debug:
        return PageDebugCommands;
    case PageDownload::History:
        return PageHistoryRecords;
    case PageDownload::Scode:
        return PageScodeRecords;
    }
    return 0;
}

// The first registers a whole download of the kind asks for, in order, on
// a device with `records` history or SCode records.
inline QList<int> wholeDownload(PageDownload kind, int records = 0)
{
    QList<int> starts;
    switch (kind) {
    case PageDownload::Wave:
        for (int block = 0; block <= 48; ++block) // 48 blocks, then the mark
            starts << block * 100 + 1;
        break;
    case PageDownload::Debug:
        starts = {1001, 1101, 1201, 1301};
        break;
    case PageDownload::History:
    case PageDownload::Scode:
        // Record 1 twice: the first reply starts the list afresh.
        starts << 1;
        for (int record = 1; record <= records; ++record)
            starts << record;
        break;
    }
    return starts;
}

// What the device's last download of the kind stored, one text a block
// (a wave's mark last) or a record; empty while it is not complete.
inline QStringList storedDownload(const QString& device, PageDownload kind)
{
    EXmlParser::DeviceProfile p;
    if (!AppContext::instance().getDeviceProfile(device, p))
        return {};
    QStringList parts;
    auto blocks = [&parts](const QByteArray& data) {
        for (int at = 0; at < data.size(); at += 200)
            parts << QString::fromLatin1(data.mid(at, 200).toHex());
    };
    switch (kind) {
    case PageDownload::Wave:
        if (p.rectifyWave.transferState != 1)
            return {};
        blocks(p.rectifyWave.waveData);
        parts << "mark " + QString::fromLatin1(p.rectifyWave.faultMark.toHex());
        break;
    case PageDownload::Debug:
        if (p.faultDebug.transferState != 1)
            return {};
        blocks(p.faultDebug.data);
        break;
    case PageDownload::History:
        if (p.historyDownload.transferState != 1)
            return {};
        for (const QStringList& row : qAsConst(p.historyDownload.records))
            parts << row.join('|');
        break;
    case PageDownload::Scode:
        if (p.scodeDownload.transferState != 1)
            return {};
        for (const EXmlParser::DeviceScodeData& record : qAsConst(p.scodeDownload.records)) {
            QString text = record.modID + '|' + record.time;
            for (const EXmlParser::SCodeDataItem& item : record.items)
                text += '|' + item.category + ':' + item.content.join(',');
            parts << text;
        }
        break;
    }
    return parts;
}

// How many of the parts differ from the reference (by place), those one
// list has beyond the other included.
inline int differingParts(const QStringList& parts, const QStringList& reference)
{
    int differ = qAbs(parts.size() - reference.size());
    for (int i = 0; i < qMin(parts.size(), reference.size()); ++i)
        differ += parts.at(i) != reference.at(i) ? 1 : 0;
    return differ;
}

// The pages of the main window a test runs downloads on, for the device
// selected in the device list.
class DownloadPages
{
public:
    explicit DownloadPages(CMainExe* window) : m_window(window) {}

    FaultRemoteControlWgt* commandPage() const { return m_window->overview()->faultWavePage()->commandPage(); }
    CFramelessWgt* frame(PageDownload kind) const { return existingFramelessWgt(pageKindOf(kind)); }
    template <typename Page>
    Page* content(PageDownload kind) const
    {
        CFramelessWgt* f = frame(kind);
        return f ? qobject_cast<Page*>(f->contentWgt()) : nullptr;
    }

    // The kind's page opened from its menu entry; false when it did not show.
    bool open(PageDownload kind) const
    {
        switch (kind) {
        case PageDownload::Wave:
        case PageDownload::Debug:
            m_window->slotShowRemoteControlWgt();
            break;
        case PageDownload::History:
            m_window->slotHistoryRecordWgt();
            break;
        case PageDownload::Scode:
            m_window->slotShowSCodeRecordWgt();
            break;
        }
        CFramelessWgt* f = frame(kind);
        return f && f->isVisible();
    }
    // The button that starts the download on its open page.
    QPushButton* startButton(PageDownload kind) const
    {
        switch (kind) {
        case PageDownload::Wave:
            return commandPage()->rectifyButton();
        case PageDownload::Debug:
            return commandPage()->debugButton();
        case PageDownload::History:
            return content<HistoryRecordWgt>(kind) ? content<HistoryRecordWgt>(kind)->downloadButton() : nullptr;
        case PageDownload::Scode:
            return content<SCodeDataInfoWgt>(kind) ? content<SCodeDataInfoWgt>(kind)->downloadButton() : nullptr;
        }
        return nullptr;
    }
    // The line under the buttons that says how a download ended early.
    QLabel* endingLabel(PageDownload kind) const
    {
        switch (kind) {
        case PageDownload::Wave:
        case PageDownload::Debug:
            return commandPage()->endingLabel();
        case PageDownload::History:
            return content<HistoryRecordWgt>(kind) ? content<HistoryRecordWgt>(kind)->stateLabel() : nullptr;
        case PageDownload::Scode:
            return content<SCodeDataInfoWgt>(kind) ? content<SCodeDataInfoWgt>(kind)->stateLabel() : nullptr;
        }
        return nullptr;
    }
    // A button of the open page's frame: its close button, or the one with
    // the text ("取消").
    QPushButton* frameButton(PageDownload kind, const char* text = nullptr) const
    {
        CFramelessWgt* f = frame(kind);
        if (!f)
            return nullptr;
        if (!text)
            return f->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
        for (QPushButton* button : f->findChildren<QPushButton*>()) {
            if (button->text() == dictText(text))
                return button;
        }
        return nullptr;
    }
    // The page's download is startable again (nothing of it runs).
    bool idle(PageDownload kind) const
    {
        QPushButton* button = startButton(kind);
        return button && button->isEnabled();
    }

private:
    CMainExe* m_window;
};

// The device's rectifier wave, slave 1 of `ups`, run from its open
// debug-command page to its end (within `ms`): it must end complete, each
// block asked for once. `from` and `to` get its start and end (Unix
// seconds). Check QTest::currentTestFailed() after it.
inline void runRectifierWave(const DownloadPages& pages, const UpsSimulator& ups, const QString& device, int ms,
                             double& from, double& to)
{
    const int mark = ups.log().size();
    QVERIFY(pages.idle(PageDownload::Wave));
    from = unixNow();
    pages.startButton(PageDownload::Wave)->click();
    QVERIFY(!pages.idle(PageDownload::Wave));
    QVERIFY(waitInEventLoop([&] { return pages.idle(PageDownload::Wave); }, ms));
    to = unixNow();
    reportLine(QStringLiteral("rectifier wave: %1 s").arg(to - from, 0, 'f', 1));
    QVERIFY2(!storedDownload(device, PageDownload::Wave).isEmpty(),
             qPrintable(pages.endingLabel(PageDownload::Wave)->text()));
    QList<int> starts;
    for (const UpsSimulator::LogLine& line : requestsOf(ups, 1, funcCodeOf(PageDownload::Wave), mark))
        starts << line.field("start");
    QCOMPARE(starts, wholeDownload(PageDownload::Wave));
}

// A fixture of the tests that run downloads through the main window on one
// line of the UPS simulator: a "ZND(60-1200kVA)" at slave 1, a
// "KV31(10-20kVA)" at 2 and a "ZNX/ZEX(10-600kVA)" at 3, keyed
// "<model>_<COM number, two digits><slave, three digits>", created and
// connected through the device list, the ZND selected. A test class derives
// from it (with Q_OBJECT), calls startLine() in its initTestCase and
// endLine() in its cleanupTestCase.
class DownloadLineFixture : public MainWindowFixture
{
protected:
    std::unique_ptr<UpsSimulator> m_ups;
    std::unique_ptr<DownloadPages> m_pages;
    int m_com = 0; // the line's COM number
    QMap<PageDownload, QStringList> m_clean; // a clean download of each kind

    QString portName() const { return QStringLiteral("COM%1").arg(m_com); }
    QString key(const char* model, int slave) const { return serialKey(model, m_com, slave); }
    QString znd() const { return key("ZND(60-1200kVA)", 1); }
    QString kv31() const { return key("KV31(10-20kVA)", 2); }
    QString znx() const { return key("ZNX/ZEX(10-600kVA)", 3); }
    QStringList keys() const { return {znd(), kv31(), znx()}; }

    // The simulator on COM<com> with `options`, the ZND's own slave options
    // (records) added; the devices at `baud` (and the slaves answering only
    // at that speed) when given, in Modbus ASCII when `ascii` (else RTU).
    // Check QTest::currentTestFailed() after it.
    void startLine(int com, const QStringList& options, const QString& zndOptions = QString(),
                   const QString& baud = QString(), bool ascii = false)
    {
        m_com = com;
        QVERIFY(m_dir.isValid());
        QVERIFY(startProgramFiles(m_dir.path()));
        QVERIFY(QDir(m_dir.path()).mkpath("ups"));
        m_ups = std::make_unique<UpsSimulator>(m_dir.filePath("ups"));
        const QString slave = (baud.isEmpty() ? QString() : ",baud=" + baud) + (ascii ? ",framing=ascii" : "");
        QStringList args = options;
        args << "--frozen"
             << "--slave" << "addr=1,model=ZND(60-1200kVA)" + zndOptions + slave
             << "--slave" << "addr=2,model=KV31(10-20kVA)" + slave
             << "--slave" << "addr=3,model=ZNX/ZEX(10-600kVA)" + slave;
        QVERIFY(m_ups->start(args));
        QVERIFY(ComPortMap::mapPort(com, m_ups->linkPath()));
        QVERIFY(startWindow());
        m_pages = std::make_unique<DownloadPages>(m_window.get());
        for (const QString& device : keys()) {
            EXmlParser::DeviceBaseInfo record = serialDevice(device);
            QCOMPARE(record.comPort, portName());
            if (!baud.isEmpty())
                record.baudRate = baud;
            if (ascii)
                record.protocol = QStringLiteral("ASCII");
            create(record);
        }
        for (const QString& device : keys())
            connectRow(device);
        manager()->selectDevice(row(znd()));
        QCOMPARE(AppContext::instance().currentDeviceName(), znd());
    }
    void endLine()
    {
        m_pages.reset();
        endWindow();
        if (m_com)
            AppContext::instance().serialPortMgr()->closePort(portName());
    }
    // What a row leaves behind cleared: the ZND's faults, a download still
    // on the line, the boxes recorded.
    void startRow(int endMs)
    {
        QVERIFY(setFault(znd(), "none"));
        QTRY_VERIFY_WITH_TIMEOUT(noDownloadOnLine(), endMs);
        m_prompts->clear();
    }
    bool setFault(const QString& device, const QString& fault)
    {
        return m_ups->command(QStringLiteral("slave %1 fault %2").arg(slaveOf(device)).arg(fault)).startsWith("ok");
    }
    // The first registers the device's requests of the kind asked for, from
    // log line `fromLine` on.
    QList<int> startsOf(const QString& device, PageDownload kind, int fromLine) const
    {
        QList<int> starts;
        for (const UpsSimulator::LogLine& line : requestsOf(*m_ups, slaveOf(device), funcCodeOf(kind), fromLine))
            starts << line.field("start");
        return starts;
    }
    // The ZND's download of the kind, started again on its open page, ends
    // within `ms` complete and equal to `clean`, asks for each block or
    // record once from log line `restart` on (of `records` history or SCode
    // records), shows no ending text and no box.
    void checkRestarted(PageDownload kind, const QStringList& clean, int restart, int records, int ms)
    {
        QVERIFY(waitInEventLoop([&] { return m_pages->idle(kind); }, ms));
        const QStringList stored = storedDownload(znd(), kind);
        QVERIFY2(!stored.isEmpty(), qPrintable("the download did not end complete: "
                                               + m_pages->endingLabel(kind)->text() + " "
                                               + m_prompts->texts().join('|')));
        QVERIFY2(stored == clean, qPrintable(QStringLiteral("%1 of %2 blocks or records differ from a clean download")
                                                 .arg(differingParts(stored, clean))
                                                 .arg(clean.size())));
        QCOMPARE(startsOf(znd(), kind, restart), wholeDownload(kind, records));
        QVERIFY(m_pages->endingLabel(kind)->text().isEmpty());
        QVERIFY2(m_prompts->texts().isEmpty(), qPrintable(m_prompts->texts().join('|')));
    }
    // What a clean download of the kind by the ZND stored, run from its page
    // once (within `ms`) and kept; empty when it did not end complete.
    QStringList cleanDownload(PageDownload kind, int ms)
    {
        if (!m_clean.contains(kind)) {
            if (!download(kind, ms))
                return {};
            m_clean.insert(kind, storedDownload(znd(), kind));
            m_pages->frameButton(kind)->click();
        }
        return m_clean.value(kind);
    }
    // The kind's download started again on its open page, checked as
    // checkRestarted does, then the page closed.
    void startAgainAndCheck(PageDownload kind, const QStringList& clean, int records, int ms)
    {
        const int restart = m_ups->log().size();
        m_pages->startButton(kind)->click();
        QVERIFY(!m_pages->idle(kind));
        checkRestarted(kind, clean, restart, records, ms);
        m_pages->frameButton(kind)->click();
    }
    // Runs the kind's download from its page until the page is idle again
    // (at most `ms`); false when it could not be started or did not end.
    bool download(PageDownload kind, int ms)
    {
        if (!m_pages->open(kind) || !m_pages->idle(kind))
            return false;
        m_pages->startButton(kind)->click();
        return waitInEventLoop([&] { return m_pages->idle(kind); }, ms);
    }
};
