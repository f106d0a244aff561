// The single-instance guard: one holder per temporary folder, the lock
// handed over on release, a dead holder's lock taken over, a living
// holder's lock kept however old it is.

#include "app/singleinstance.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <utime.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;

    // A lock file as an instance that is gone would leave it: the pid of a
    // process that has ended.
    static void writeLockOfEndedProcess(const QString& path)
    {
        QProcess ended;
        ended.start(QStringLiteral("/bin/true"), QStringList());
        QVERIFY(ended.waitForStarted(5000));
        const qint64 pid = ended.processId();
        QVERIFY(pid > 0);
        QVERIFY(ended.waitForFinished(5000));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // QLockFile's text: pid, program name, host name.
        file.write(QByteArray::number(pid) + "\nupsmonitor\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", m_tmp.path().toUtf8());
        QCOMPARE(SingleInstanceGuard::markerPath(), m_tmp.path() + "/EYMH.lock");
    }

    void oneHolderAtATime()
    {
        SingleInstanceGuard first;
        QCOMPARE(first.acquire(), SingleInstanceGuard::Result::Passed);
        QVERIFY(QFile::exists(SingleInstanceGuard::markerPath()));
        {
            SingleInstanceGuard second;
            QCOMPARE(second.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
        }
        // The turned-away guard took nothing with it.
        QVERIFY(QFile::exists(SingleInstanceGuard::markerPath()));

        // Released (a restart): the next instance passes.
        first.releaseMarker();
        QVERIFY(!QFile::exists(SingleInstanceGuard::markerPath()));
        SingleInstanceGuard restarted;
        QCOMPARE(restarted.acquire(), SingleInstanceGuard::Result::Passed);
        QCOMPARE(SingleInstanceGuard::current(), &restarted);
    }

    void deadHolderIsTakenOver()
    {
        writeLockOfEndedProcess(SingleInstanceGuard::markerPath());
        SingleInstanceGuard guard;
        QCOMPARE(guard.acquire(), SingleInstanceGuard::Result::Passed);
    }

    // An hour-old lock of a living instance still turns the next one away.
    void oldLockOfLivingHolderIsKept()
    {
        SingleInstanceGuard holder;
        QCOMPARE(holder.acquire(), SingleInstanceGuard::Result::Passed);
        const QByteArray path = QFile::encodeName(SingleInstanceGuard::markerPath());
        const time_t hourAgo = QDateTime::currentDateTime().addSecs(-3600).toSecsSinceEpoch();
        const utimbuf times{hourAgo, hourAgo};
        QCOMPARE(::utime(path.constData(), &times), 0);
        SingleInstanceGuard late;
        QCOMPARE(late.acquire(), SingleInstanceGuard::Result::AlreadyRunning);
    }

    // Another temporary folder is another host-wide scope.
    void otherFolderIsIndependent()
    {
        SingleInstanceGuard here;
        QCOMPARE(here.acquire(), SingleInstanceGuard::Result::Passed);
        QTemporaryDir other;
        qputenv("TMPDIR", other.path().toUtf8());
        SingleInstanceGuard there;
        QCOMPARE(there.acquire(), SingleInstanceGuard::Result::Passed);
        qputenv("TMPDIR", m_tmp.path().toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
