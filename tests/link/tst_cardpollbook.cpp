// The rules of the background card jobs: the request of each job by card
// kind and counter, the job states, and the failure count that gives a
// card device up.

#include "configsupport.h"
#include "link/cardpollbook.h"

#include <QtTest>

#include <limits>

namespace {

const QString kDevice = QStringLiteral("SNMP(Auto)_192.168.1.20");

// What tells the requests apart: kind, path, and the form fields that are
// not "action" (their count, and the group or id fields in full).
QString describe(const IModbusTaskMgr::Task& task)
{
    if (!task)
        return QStringLiteral("none");
    QStringList fields;
    int indexFields = 0;
    for (auto it = task->params.cbegin(); it != task->params.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("params[")))
            ++indexFields;
        else if (it.key().startsWith(QLatin1String("groupList[")))
            fields << it.key().mid(10).chopped(1);
    }
    QString text = QStringLiteral("%1 %2").arg(task->funcCode).arg(QUrl(task->url).path());
    if (indexFields)
        text += QStringLiteral(" ids:%1").arg(indexFields);
    if (!fields.isEmpty())
        text += QStringLiteral(" groups:") + fields.join(QLatin1Char(','));
    return text;
}

const QString kLogin = QStringLiteral("13 /api/login/index");
const QString kDevices = QStringLiteral("1 /api/system/deviceMgt");
const QString kAbout = QStringLiteral("11 /api/about/index");
const QString kSixGroups = QStringLiteral("5 /api/device/ups groups:旁路状态,电池状态,系统信息,负载状态,输入状态,输出状态");
const QString kSingleGroups = QStringLiteral("5 /api/device/ups groups:单项数据,系统信息");
const QString kThreeGroups = QStringLiteral("5 /api/device/ups groups:三项数据,状态信息,系统信息");
const QString kHomeLong = QStringLiteral("7 /api/home/index ids:149");
const QString kHomeShort = QStringLiteral("7 /api/home/index ids:117");
const QString kHomeSingle = QStringLiteral("14 /api/home/index ids:4");
const QString kHomeThree = QStringLiteral("15 /api/home/index ids:7");
const QString kAlarms = QStringLiteral("16 /api/alarm/curalarm");

} // namespace

class TestCardPollBook : public QObject
{
    Q_OBJECT

private slots:
    void init() { useProgramKey(); }

    // The six requests of each card kind; a kind not reported yet (99) or
    // one the table does not know gets the device list every time. The
    // counter counts modulo 6 as an unsigned number.
    void requestTable_data()
    {
        QTest::addColumn<int>("cardKind");
        QTest::addColumn<QStringList>("requests"); // counters 0 to 5
        QTest::newRow("kind 0") << 0 << QStringList{kLogin, kDevices, kAbout, kSixGroups, kHomeLong, kAlarms};
        QTest::newRow("kind 1") << 1 << QStringList{kLogin, kDevices, kAbout, kSixGroups, kHomeShort, kAlarms};
        QTest::newRow("kind 2") << 2 << QStringList{kLogin, kDevices, kAbout, kSingleGroups, kHomeSingle, kAlarms};
        QTest::newRow("kind 3") << 3 << QStringList{kLogin, kDevices, kAbout, kThreeGroups, kHomeThree, kAlarms};
        const QStringList deviceListOnly = {kDevices, kDevices, kDevices, kDevices, kDevices, kDevices};
        QTest::newRow("kind 99") << 99 << deviceListOnly;
        QTest::newRow("kind 4") << 4 << deviceListOnly;
        QTest::newRow("kind 7") << 7 << deviceListOnly;
        QTest::newRow("kind -1") << -1 << deviceListOnly;
        QTest::newRow("kind 255") << 255 << deviceListOnly;
    }
    void requestTable()
    {
        QFETCH(int, cardKind);
        QFETCH(QStringList, requests);
        IModbusTaskMgr builder;
        builder.setDeviceName(kDevice);
        builder.setHostAddress(QStringLiteral("192.168.1.20"));
        for (int counter = 0; counter < 12; ++counter) {
            const IModbusTaskMgr::Task task = CardPollBook::request(builder, cardKind, counter);
            QVERIFY(task);
            QCOMPARE(task->deviceName, kDevice);
            QVERIFY(task->url.startsWith(QLatin1String("http://192.168.1.20")));
            QCOMPARE(describe(task), requests.at(counter % 6));
        }
        // counters beyond int's range of 6-cycles, taken unsigned
        QCOMPARE(describe(CardPollBook::request(builder, cardKind, -1)), requests.at(3)); // 4294967295 % 6
        QCOMPARE(describe(CardPollBook::request(builder, cardKind, std::numeric_limits<int>::max())),
                 requests.at(1)); // 2147483647 % 6
        QCOMPARE(describe(CardPollBook::request(builder, cardKind, std::numeric_limits<int>::min())),
                 requests.at(2)); // 2147483648 % 6
    }

    // A request the builder refuses (a host that is no address or name)
    // gives no request.
    void refusedRequest()
    {
        IModbusTaskMgr builder;
        builder.setDeviceName(kDevice);
        builder.setHostAddress(QStringLiteral("192.168.1.20/api/login/index?"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not sent"));
        QVERIFY(!CardPollBook::request(builder, 1, 0));
    }

    // First sight gives a state and no job; a running job blocks the next;
    // each end advances the counter, wrapping to 0 past the largest int.
    void jobStates()
    {
        CardPollBook book;
        QVERIFY(!book.hasState(kDevice));
        QCOMPARE(book.admit(kDevice), CardPollBook::Admission::FirstSight);
        QVERIFY(book.hasState(kDevice));
        QCOMPARE(book.jobState(kDevice).counter, 0);
        QCOMPARE(book.admit(kDevice), CardPollBook::Admission::Ready);
        book.jobStarted(kDevice);
        QCOMPARE(book.admit(kDevice), CardPollBook::Admission::Running);
        QCOMPARE(book.runningCount(), 1);
        book.jobEnded(kDevice);
        QCOMPARE(book.admit(kDevice), CardPollBook::Admission::Ready);
        QCOMPARE(book.jobState(kDevice).counter, 1);
        QCOMPARE(book.runningCount(), 0);

        // the end of a job of an unknown device changes nothing
        book.jobEnded(QStringLiteral("unknown"));
        QVERIFY(!book.hasState(QStringLiteral("unknown")));

        // wrap-around
        for (int i = 0; i < 4; ++i)
            book.jobEnded(kDevice);
        QCOMPARE(book.jobState(kDevice).counter, 5);
        QCOMPARE(CardPollBook::nextCounter(std::numeric_limits<int>::max() - 1), std::numeric_limits<int>::max());
        QCOMPARE(CardPollBook::nextCounter(std::numeric_limits<int>::max()), 0);

        book.jobStarted(kDevice);
        book.admit(QStringLiteral("other"));
        book.jobStarted(QStringLiteral("other"));
        QCOMPARE(book.runningCount(), 2);
        book.clearRunning();
        QCOMPARE(book.runningCount(), 0);
        QCOMPARE(book.jobState(kDevice).counter, 5);
    }

    // Outcomes in a row and their verdicts: F a failed job, L a job whose
    // device left the live list (kind 255), N an answer that is not JSON
    // (it decodes to nothing and counts as a failure), G a JSON answer.
    void failureCount_data()
    {
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QString>("verdicts");
        QTest::addColumn<int>("failuresAfter");
        QTest::newRow("three failures") << "F F F" << "failed failed giveup" << 0;
        QTest::newRow("give-up starts again") << "F F F F F F" << "failed failed giveup failed failed giveup" << 0;
        QTest::newRow("a good answer resets") << "F F G F F" << "failed failed decode failed failed" << 2;
        QTest::newRow("not JSON counts") << "F N F F" << "failed notjson giveup failed" << 1;
        QTest::newRow("not JSON only") << "N N N N" << "notjson notjson giveup notjson" << 1;
        QTest::newRow("not JSON first") << "N G N F" << "notjson decode notjson failed" << 2;
        QTest::newRow("left the list not counted") << "F L L F L" << "failed notcounted notcounted failed notcounted" << 2;
        QTest::newRow("only left the list") << "L L L L" << "notcounted notcounted notcounted notcounted" << 0;
        QTest::newRow("mixed") << "F N L G F L N F" << "failed notjson notcounted decode failed notcounted notjson giveup"
                               << 0;
    }
    void failureCount()
    {
        QFETCH(QString, outcomes);
        QFETCH(QString, verdicts);
        QFETCH(int, failuresAfter);
        CardPollBook book;
        book.admit(kDevice);
        QStringList got;
        for (const QString& o : outcomes.split(QLatin1Char(' '))) {
            CardPollBook::Verdict v = CardPollBook::Verdict::Failed;
            QString error;
            if (o == "F")
                v = book.record(kDevice, false, 11, connectionError(), &error);
            else if (o == "L")
                v = book.record(kDevice, false, 255, QString(), &error);
            else if (o == "N")
                v = book.record(kDevice, true, 11, QStringLiteral("<b>Fatal error</b>: Uncaught Error"), &error);
            else
                v = book.record(kDevice, true, 11, QStringLiteral("{\"code\":0,\"data\":{}}"), &error);
            got << name(v);
            QCOMPARE(error.isEmpty(), o != "N");
        }
        QCOMPARE(got.join(QLatin1Char(' ')), verdicts);
        QCOMPARE(book.failures(kDevice), failuresAfter);
    }

    // Devices are counted apart; a JSON array decodes to nothing, so it
    // counts as a failure, but a file download's text does not.
    void devicesCountedApart()
    {
        CardPollBook book;
        const QString other = QStringLiteral("SNMP(Auto)_192.168.1.21");
        QCOMPARE(book.record(kDevice, false, 1, QString()), CardPollBook::Verdict::Failed);
        QCOMPARE(book.record(other, false, 1, QString()), CardPollBook::Verdict::Failed);
        QCOMPARE(book.record(kDevice, false, 1, QString()), CardPollBook::Verdict::Failed);
        QString why;
        QCOMPARE(book.record(other, true, 1, QStringLiteral("[1,2]"), &why), CardPollBook::Verdict::NotJson);
        QCOMPARE(why, QStringLiteral("not a JSON object"));
        QCOMPARE(book.failures(other), 2);
        QCOMPARE(book.record(kDevice, false, 1, QString()), CardPollBook::Verdict::GiveUp);
        QCOMPARE(book.record(other, true, 9, QStringLiteral("No.,Value\r\n1,2\r\n")), CardPollBook::Verdict::Decode);
        QCOMPARE(book.failures(other), 0);
    }

private:
    static QString connectionError() { return QStringLiteral("Connection Error"); }
    static QString name(CardPollBook::Verdict v)
    {
        switch (v) {
        case CardPollBook::Verdict::Decode:
            return QStringLiteral("decode");
        case CardPollBook::Verdict::NotJson:
            return QStringLiteral("notjson");
        case CardPollBook::Verdict::Failed:
            return QStringLiteral("failed");
        case CardPollBook::Verdict::GiveUp:
            return QStringLiteral("giveup");
        case CardPollBook::Verdict::NotCounted:
            return QStringLiteral("notcounted");
        }
        return QString();
    }
};

QTEST_GUILESS_MAIN(TestCardPollBook)
#include "tst_cardpollbook.moc"
