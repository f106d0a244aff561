/*
 * Checks the free helper functions behind the lock map: password digests and the unsigned text
 * they are stored as, the per-device table of lock state and password, hexadecimal text, and how
 * signed zero values are shown. Each data-driven test feeds its row table into one comparison. The
 * lock-map functions take only a device name, so an entry made by one test stays visible to later
 * ones until it is removed.
 */
#include "app/lockmap.h"
#include "app/textutil.h"

#include <QtTest>

class TestLockMap : public QObject
{
    Q_OBJECT
private slots:
    void digest_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("digest");
        QTest::addColumn<QString>("stored");
        // The expected digests fit the bitwise complement of the sum of the text's signed Latin-1
        // bytes: 97+98+99 = 294 and ~294 = -295. The stored text is that value as an unsigned
        // 16-bit number: 65536 - 295 = 65241. Letter order does not change a sum.
        QTest::newRow("abc") << "abc" << -295 << "65241";
        QTest::newRow("order does not matter") << "cba" << -295 << "65241";
        QTest::newRow("empty") << "" << -1 << "65535";
        // 0xFF is -1 as a signed byte, so the complement is 0.
        QTest::newRow("high Latin-1 bytes count negative") << QString::fromLatin1("\xff") << 0 << "0";
        // A character outside Latin-1 counts as '?', which is 63.
        QTest::newRow("outside Latin-1 becomes ?") << QString::fromUtf8("中") << ~63 << QString::number(quint16(~63));
    }
    void digest()
    {
        QFETCH(QString, password);
        QFETCH(int, digest);
        QFETCH(QString, stored);
        QCOMPARE(passwordDigest(password), digest);
        QCOMPARE(passwordDigestText(password), stored);
    }

    // Looking up or removing an unknown device gives empty text or false, and must not create an
    // entry.
    void gettersNeverAddEntries()
    {
        QCOMPARE(getUpsLockState("never seen"), QString());
        QCOMPARE(getUpsLockPwd("never seen"), QString());
        QVERIFY(!removeUpsLockInfo("never seen"));
    }

    // Setting only the password makes an entry whose state is still empty. The second removal
    // returns false because the first one already dropped the entry.
    void entryCreatedByEitherSetter()
    {
        QVERIFY(setUpsLockPwd("dev", "4660"));
        QCOMPARE(getUpsLockState("dev"), QString());
        QVERIFY(setUpsLockState("dev", "1"));
        QCOMPARE(getUpsLockState("dev"), QString("1"));
        QCOMPARE(getUpsLockPwd("dev"), QString("4660"));
        QVERIFY(removeUpsLockInfo("dev"));
        QVERIFY(!removeUpsLockInfo("dev"));
        QCOMPARE(getUpsLockPwd("dev"), QString());
    }

    void hexString_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "0";
        QTest::newRow("255") << 255 << "FF";
        QTest::newRow("4096") << 4096 << "1000";
        QTest::newRow("10") << 10 << "A";
    }
    // Upper-case digits, with no prefix and no padding.
    void hexString()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(toHexString(value), text);
    }

    // A value that is zero shows without a sign; other texts as they are.
    void shownValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("-0.0") << "-0.0" << "0.0";
        QTest::newRow("-0") << "-0" << "0";
        QTest::newRow("-0.00") << "-0.00" << "0.00";
        QTest::newRow("-0.1") << "-0.1" << "-0.1";
        QTest::newRow("0.0") << "0.0" << "0.0";
        QTest::newRow("230.5") << "230.5" << "230.5";
        QTest::newRow("not a number") << "-abc" << "-abc";
        QTest::newRow("blank") << " " << " ";
        QTest::newRow("empty") << "" << "";
    }
    void shownValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(shownValueText(text), shown);
    }
};

QTEST_GUILESS_MAIN(TestLockMap)
#include "tst_lockmap.moc"
