/*
 * Checks the message bus through Qt's meta-object system: that CMessageBus declares exactly the
 * listed signals in their declaration order and no other methods of its own, that the types those
 * signals carry are known by name after a bus is built, that a signal emitted from a worker thread
 * reaches a receiver in this thread through the event loop, and that a query signal passing a
 * reference is answered before emit returns. Each test builds its own bus, so no state passes
 * between them.
 */
#include "app/messagebus.h"

#include <QMetaMethod>
#include <QtTest>

class TestMessageBus : public QObject
{
    Q_OBJECT
private slots:
    // Order is checked as well as the set, because a signal's index in the meta-object follows its
    // place in the class; adding, removing or moving any signal fails this test until the list
    // below is changed to match. Signatures are written as moc normalises them, with no spaces
    // inside templates, as in "QMap<QString,QString>".
    void signalsInTheirOrder()
    {
        const QStringList expected = {
            "sigTotalSystem()",
            "sigCodeMaintenance()",
            "sigFaultDebugging()",
            "sigUPSData()",
            "sigDeviceStatus()",
            "sigCreateSurveyDevice(EXmlParser::DeviceBaseInfo&)",
            "sigSelSurvelilItemChanged(QString,bool)",
            "sigGetModbusTaskResult(ModbusProtocal::ModbTaskStruct&)",
            "sigVisualDataParser(QString,QVector<uint16>&)",
            "sigGetUpsDevZEVVer(QString)",
            "sigStatusDataParser(QString,QString)",
            "sigQLCFlowStatusDataParser(QString)",
            "sigDeviceConnSucc(QString)",
            "sigWgtOkBtnEnable(QString,FRAMELESSWGTTYPE)",
            "sigWgtOkBtnDisenable(QString,FRAMELESSWGTTYPE)",
            "sigWgtCancleBtnEnable(QString,FRAMELESSWGTTYPE)",
            "sigOnlineModuleDataParser(QString,int)",
            "sigDevVertifyDataParser(QString,int,int,int)",
            "sigGetOverViewWgtcurrentIndex(int&)",
            "sigGetModuintDataWgtModID(int&)",
            "sigModuleDataParser(QString)",
            "sigGetHistoryRecorDataFromDB(QString)",
            "sigGetScodeRecordDataFromDB(QString)",
            "sigHistoryRecordDownload(QString,int)",
            "sigHistoryRecordDownloadFinish(QString,int)",
            "sigSNMPHistoryRecordDownload(QString,QString,QString)",
            "sigSnmpLogSkipPageInfoDownload(QString,int,QString,QString)",
            "sigSNMPDownloadHistoryFiles(QString,QString,QString)",
            "sigSNMPHistoryRecordDownloadFinish(QList<QStringList>,int,int,int)",
            "sigSNMPDownloadHistoryFilesFinish(QString)",
            "sigSNMPCurrentAlarmsDownload(QString)",
            "sigSNMPCurrentAlarmDownloadFinish(QList<QStringList>)",
            "sigSNMPHistoryAlarmsDownload(QString,QString,QString,QStringList)",
            "sigSNMPHistoryAlarmsDownloadFinish(QList<QStringList>,int,int,int)",
            "sigSNMPHistoryAlarmsSkipPageInfoDownload(QString,int)",
            "sigSNMPDownloadHistAlarmsFiles(QString,QString,QString,QStringList)",
            "sigSNMPDownloadHisAlarmsFilesFinish(QString)",
            "sigSNMPSettingUps(QString,QMap<QString,QString>)",
            "sigSNMPSeriesNumberParser(QString,int)",
            "sigSNMPUseProtoValParser(QString,int)",
            "sigScodeRecordDownload(QString,int)",
            "sigScodeRecordDownloadFinish(QString,int)",
            "sigScodeDataParser(int,QString,EXmlParser::DeviceScodeData)",
            "sigSingleScodePsrser(QString,QString)",
            "sigSettingDataParser(QString)",
            "sigChangedSettingData(QString,EXmlParser::WriteReginfoListType)",
            "sigSendCommandContorl(QString,int,uint16)",
            "sigTriggerControlParser(QString)",
            "sigSysOperateParser(QString,QString)",
            "sigSysConfig321_329(QString,QStringList)",
            "sigBattSetGetRateVlotVal(QString,QStringList)",
            "sigSendtriggerControl(QString,QString,QString)",
            "sigSendVertifyInfo(QString,QString,QString)",
            "sigAlarmInfo(QString,QStringList,QString)",
            "sigDeviceEquipAndTransParser(QString)",
            "sigMainStatusData(QString,QString,QString,QVector<uint16>&)",
            "sigGetUsedAddressInfo(QStringList&)",
            "sigGetDevNameInfo(QStringList&)",
            "sigGetDevItemByName(QString,QListWidgetItem*&)",
            "sigFlowChartClearScene()",
            "sigClickCreateDevice()",
            "sigGetVertifyModuleID(QString)",
            "sigOnceDevDataPoll()",
            "sigOverViewUpData(QString)",
            "sigqAppquit()",
            "sigGetFaultWave(QString,int,QString)",
            "sigGetFaultMark(QString,int,QString)",
            "sigGetFaultDebug(QString,int)",
            "sigClearFaultLine(QString)",
            "sigFaultDebugDataFinish(QString,QList<int>&)",
            "sigFaultWaveDataFinish(QString,EXmlParser::DeviceBaseInfo,EXmlParser::FaultWaveInfo)",
            "sigFaultDataProcess(QString,int,int)",
            "sigGetFaultWaveDebuggingDataFromDB(QString&)",
            "sigClearFaultWaveFinish(QString)",
            "sigSettingRegInfo(QString,int,int)",
            "sigUnlockUpsPwd(QString,int,uint16)",
            "sigUpsUnclockParser(QString,uint16)",
            "sigAddUpsUnclock(QString)",
        };
        // Keeps the hard-coded 78 used by the loop in step with the list, so expected[i] never
        // reads past its end.
        QCOMPARE(expected.size(), 78);
        const QMetaObject& meta = CMessageBus::staticMetaObject;
        // methodOffset skips the methods inherited from QObject, so only what CMessageBus itself
        // declares is counted and compared.
        QCOMPARE(meta.methodCount() - meta.methodOffset(), 78);
        for (int i = 0; i < 78; ++i) {
            const QMetaMethod method = meta.method(meta.methodOffset() + i);
            QCOMPARE(method.methodType(), QMetaMethod::Signal);
            QCOMPARE(QString::fromLatin1(method.methodSignature()), expected[i]);
        }
    }

    void metaTypesAreRegistered()
    {
        CMessageBus bus;
        // A queued connection can only copy an argument whose type the meta-type system knows, so
        // every listed name must resolve; QVERIFY2 reports the name that failed.
        for (const char* name : {"uint16", "FRAMELESSWGTTYPE", "QVector<uint16>", "QList<QStringList>",
                                 "EXmlParser::WriteReginfoListType", "EXmlParser::DeviceBaseInfo",
                                 "EXmlParser::FaultWaveInfo", "EXmlParser::DeviceScodeData",
                                 "ModbusProtocal::ModbTaskStruct", "QMap<QString,QString>"})
            QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    }

    void queuedDeliveryAcrossThreads()
    {
        // A decoder in a worker thread announces; the receiver lives here.
        CMessageBus bus;
        QString received;
        EXmlParser::WriteReginfoListType writes;
        // The receiver is this test object in the main thread while the emit happens in the
        // worker, so the automatic connection queues the call and the lambda runs only once the
        // main event loop handles it.
        connect(&bus, &CMessageBus::sigChangedSettingData, this,
                [&](QString device, EXmlParser::WriteReginfoListType w) {
                    received = device;
                    writes = w;
                });
        // The worker captures the bus by reference; it has finished before the bus leaves scope
        // because of the wait below.
        QThread* worker = QThread::create([&bus] {
            EXmlParser::WriteReginfo w;
            w.registerIndex = "301";
            w.registerCount = 1;
            w.values = QStringList{"16"};
            emit bus.sigChangedSettingData("KV31(10-20kVA)_01001", {w});
        });
        worker->start();
        // Waiting before the delete ensures the emit has happened; the queued call then sits
        // pending until the main thread's event loop runs.
        worker->wait();
        delete worker;
        // QTRY_COMPARE spins the event loop until the queued call has delivered the device name,
        // or fails after its default timeout.
        QTRY_COMPARE(received, QString("KV31(10-20kVA)_01001"));
        // value(0) yields a default entry if the list arrived empty, so that case fails as a
        // comparison instead of reading out of range.
        QCOMPARE(writes.value(0).values, QStringList{"16"});
    }

    void queryIsAnsweredBeforeTheEmitReturns()
    {
        CMessageBus bus;
        // Sender and receiver share a thread, so the connection is direct and the lambda runs
        // inside the emit, writing through the reference; with a queued delivery the caller would
        // still see -1.
        connect(&bus, &CMessageBus::sigGetOverViewWgtcurrentIndex, this, [](int& index) { index = 3; });
        int index = -1;
        emit bus.sigGetOverViewWgtcurrentIndex(index);
        QCOMPARE(index, 3);
    }
};

QTEST_GUILESS_MAIN(TestMessageBus)
#include "tst_messagebus.moc"
