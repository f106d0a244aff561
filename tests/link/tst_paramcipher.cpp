// The card's parameter cipher: known answers worked out step by step outside
// the program (MD5 digests with md5sum, the RC4 stream with a second
// implementation), properties of the result, and round trips through the
// card simulator's own decoder (tools/cardsim/paramcipher.py).

#include "app/programdefaults.h"
#include "link/paramcipher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The settings edit document of one register as the program writes it.
const QString kEditDocument = QStringLiteral("{\n    \"id\": [\n        \"20031\"\n    ],\n"
                                             "    \"sn\": \"QX2401A00123\",\n    \"val\": [\n"
                                             "        \"230\"\n    ]\n}\n");
// Used as the explicit key in the known answers, and compared with settingsEditKey() as the
// program reads it.
const QString kSettingsKey = QStringLiteral("Qolm5817");
// keysAndSaltOfTheProgram checks that encode with an empty key gives the same result as encode
// with this key.
const QString kDefaultKey = QStringLiteral("QX_VAL");

// Builds the salt and clock pair that encode takes last. The hex must give exactly two bytes,
// because noKeyNoCipher shows that three bytes give an empty result.
ParamCipher::Variables variables(const char* saltHex, qint64 now = 0)
{
    return {QByteArray::fromHex(saltHex), now};
}

// What the card's decoder made of a cipher text.
struct CardReading {
    // True only when the decoder exited with status 0 and its JSON said ok.
    bool ok = false;
    QString text;
    // The expiry as the decoder prints it, ten zeros when none was set.
    QString expiry;
    QString salt;
    QString error;
};

// Runs the simulator's decode command with the cipher on standard input and reads one JSON object
// from standard output. If the process fails to start or exits with a nonzero status, only error
// is filled in.
CardReading cardDecode(const QString& cipher, const QStringList& options)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(UPS_SOURCE_ROOT) + "/tools/cardsim/paramcipher.py", "decode"} + options);
    CardReading reading;
    if (!p.waitForStarted(10000)) {
        reading.error = QStringLiteral("python3 did not start");
        return reading;
    }
    // Latin-1 is enough, because a cipher holds only hex digits and base64 characters, as
    // resultShape checks.
    p.write(cipher.toLatin1());
    // Closing the write channel ends the decoder's input so that it can finish.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        reading.error = QString::fromUtf8(p.readAllStandardError());
        return reading;
    }
    // Output that is not valid JSON parses to an empty object, so every field falls back to false
    // or empty.
    const QJsonObject answer = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    reading.ok = answer.value("ok").toBool();
    reading.text = answer.value("text").toString();
    reading.expiry = answer.value("expiry").toString();
    reading.salt = answer.value("salt").toString();
    reading.error = answer.value("error").toString();
    return reading;
}

} // namespace

class TestParamCipher : public QObject
{
    Q_OBJECT

private slots:
    // Every test reads its keys and salt from the built defaults file; noKeyNoCipher points this
    // elsewhere, and the next init puts it back.
    void init() { ProgramDefaults::setPath(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini"); }

    void knownAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expiry");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<qint64>("now");
        // Each row fixes the salt and the clock, so the expected cipher text is exact.
        QTest::addColumn<QString>("expected");
        // K = md5("Qolm5817") = 92c0b513d9189b81c1efbeafcb11c6e5,
        // A = 85ecf1a7716cfd8d3d26086dfb3eda55, B = 54ca7de3f9fd70fa815de0ab83aadfdb
        QTest::newRow("empty text, program salt")
            << QString() << kSettingsKey << 0 << QByteArray::fromHex("7de7") << qint64(0)
            << QStringLiteral("7de7tFO3JN78OzMPADrLTRdCxpWRO0ldNKy1x1M");
        QTest::newRow("settings edit document")
            << kEditDocument << kSettingsKey << 0 << QByteArray::fromHex("5ac3") << qint64(0)
            << QStringLiteral("5ac3jmbrN/RsLoefvhxC7eiOTxr5ODKK6QngycdP9mWO+EIUwGztO2zEtQKEC4+lIbVT/CW4IyQ6W44n7bZdRR8"
                              "D+W+HhaXVw8o0dnw6LhJzvI+8D+mJORpxZFg0Os8rr4RXTekPKDAPbFKoFa8TAH8Z+xShfq7f1qLdNgYDrA");
        // Same text and salt with another key: only the part after the salt prefix changes.
        QTest::newRow("default key")
            << kEditDocument << kDefaultKey << 0 << QByteArray::fromHex("5ac3") << qint64(0)
            << QStringLiteral("5ac3qCYBTREUVozQldKTh0M6Uhl4StH9/H4BhO3PPRk4vGTc+aV1a0Sd+tFXRJKICVHEXNbffIn5k3fasIODEN4"
                              "jpJhjyu/LsT6U6Oov8rP0WNe1Gx5dpsTFfgrM6nyFblYt9wAAZ84pt75xdRNRbuuqV03zPNO+Oj3P8kdVUg");
        // expiry text "1700003600"; the text is taken as UTF-8
        QTest::newRow("expiry and non-ASCII text")
            << QString::fromUtf8("温度 230.5") << kSettingsKey << 3600 << QByteArray::fromHex("0000")
            << qint64(1700000000) << QStringLiteral("0000rykNpRUw5Iup/SriMO5RQjRZ33NkbQov+JzlFZLXj+jKJ8Oujyw");
    }
    void knownAnswers()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(int, expiry);
        QFETCH(QByteArray, salt);
        QFETCH(qint64, now);
        QFETCH(QString, expected);
        // The result starts with the salt as four hex digits, followed by the enciphered
        // remainder.
        QCOMPARE(ParamCipher::encode(text, key, expiry, {salt, now}), expected);
    }

    void keysAndSaltOfTheProgram()
    {
        QCOMPARE(ParamCipher::settingsEditKey(), kSettingsKey);
        QCOMPARE(ParamCipher::defaultKey(), kDefaultKey);
        // currentVariables takes the salt from the program's defaults and the time from the system
        // clock.
        QCOMPARE(ParamCipher::currentVariables().salt.toHex(), QByteArray("7de7"));
        QVERIFY(qAbs(ParamCipher::currentVariables().nowSeconds - QDateTime::currentSecsSinceEpoch()) <= 1);
        // without expiry the result depends only on text and key
        QCOMPARE(ParamCipher::encode(QString(), ParamCipher::settingsEditKey(), 0),
                 QStringLiteral("7de7tFO3JN78OzMPADrLTRdCxpWRO0ldNKy1x1M"));
        // An empty key falls back to the default key, both with explicit variables and with the
        // program's own.
        QCOMPARE(ParamCipher::encode(kEditDocument, QString(), 0, variables("5ac3")),
                 ParamCipher::encode(kEditDocument, kDefaultKey, 0, variables("5ac3")));
        QCOMPARE(ParamCipher::encode(kEditDocument, QString(), 0), ParamCipher::encode(kEditDocument, kDefaultKey, 0));
    }

    void resultShape()
    {
        // Four lower-case hex digits of salt, then base64 characters with no padding.
        const QRegularExpression shape(QStringLiteral("^[0-9a-f]{4}[A-Za-z0-9+/]*$"));
        for (int size : {0, 1, 2, 3, 100, 1000}) {
            const QString text(size, QLatin1Char('x'));
            const QString cipher = ParamCipher::encode(text, kSettingsKey, 0, variables("ff01"));
            QVERIFY2(shape.match(cipher).hasMatch(), qPrintable(cipher));
            QVERIFY(cipher.startsWith(QLatin1String("ff01")));
            // Unpadded base64 takes ceil(4n/3) characters, which (4n+2)/3 computes. For size 0, n
            // is 26, so 4 + 106/3 gives 39.
            const int plain = 26 + size; // expiry, check text, text
            QCOMPARE(cipher.size(), 4 + (plain * 4 + 2) / 3);
        }
        // 39 is the size-0 case above, using the program's own salt.
        QCOMPARE(ParamCipher::encode(QString(), kSettingsKey, 0).size(), 39);
    }

    void expiryFollowsTheClock()
    {
        // The expiry is the clock plus the given seconds, so the same clock repeats the cipher and
        // one second later changes it.
        const auto first = ParamCipher::encode(kEditDocument, kSettingsKey, 60, variables("5ac3", 1700000000));
        QCOMPARE(ParamCipher::encode(kEditDocument, kSettingsKey, 60, variables("5ac3", 1700000000)), first);
        QVERIFY(ParamCipher::encode(kEditDocument, kSettingsKey, 60, variables("5ac3", 1700000001)) != first);
        // A negative expiry ignores the clock entirely and matches expiry 0 at any time.
        QCOMPARE(ParamCipher::encode(kEditDocument, kSettingsKey, -5, variables("5ac3", 1700000001)),
                 ParamCipher::encode(kEditDocument, kSettingsKey, 0, variables("5ac3", 42)));
    }

    void cardDeciphers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("settings edit") << kEditDocument << kSettingsKey;
        QTest::newRow("empty text") << QString() << kSettingsKey;
        QTest::newRow("empty key") << kEditDocument << QString();
        QTest::newRow("non-ASCII text and key") << QString::fromUtf8("型号 \"KVX\"\n温度=23℃") << QString::fromUtf8("k€y");
        // 700 characters run well past the 256-byte RC4 state, so the keystream indices wrap many
        // times.
        QTest::newRow("longer than the RC4 state") << QString(700, QLatin1Char('+')) + "end" << kSettingsKey;
    }
    void cardDeciphers()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        const QString cipher = ParamCipher::encode(text, key, 0);
        // The decoder is given both the key used and the default key, so the empty-key row
        // deciphers through the fallback.
        const CardReading reading = cardDecode(cipher, {"--key", key, "--default-key", kDefaultKey});
        QVERIFY2(reading.ok, qPrintable(reading.error));
        QCOMPARE(reading.text, text);
        QCOMPARE(reading.expiry, QStringLiteral("0000000000"));
        QCOMPARE(reading.salt, QStringLiteral("7de7"));
        // A key that differs in its last character must not decipher.
        QVERIFY(!cardDecode(cipher, {"--key", "Qolm5818"}).ok);
    }

    void cardHonoursTheExpiry()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString cipher = ParamCipher::encode(kEditDocument, kSettingsKey, 600);
        // --now sets the decoder's idea of the current time, so one cipher can be checked as valid
        // now and as expired 700 seconds later.
        const CardReading reading = cardDecode(cipher, {"--now", QString::number(now)});
        QVERIFY2(reading.ok, qPrintable(reading.error));
        // Allows one second, because encode reads the clock separately from now.
        QVERIFY(qAbs(reading.expiry.toLongLong() - (now + 600)) <= 1);
        const CardReading late = cardDecode(cipher, {"--now", QString::number(now + 700)});
        QVERIFY(!late.ok);
        QCOMPARE(late.error, QStringLiteral("expired"));
    }

    void noKeyNoCipher()
    {
        QTemporaryDir dir;
        // A path with no file behind it leaves no default key to fall back on.
        ProgramDefaults::setPath(dir.path() + "/none.ini");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^--->ProgramDefaults: no value for Card/DefaultValueKey"));
        QTest::ignoreMessage(QtWarningMsg, "--->ParamCipher: no key, nothing enciphered");
        QVERIFY(ParamCipher::encode(kEditDocument, QString(), 0).isEmpty());
        // a key given needs no defaults file
        QCOMPARE(ParamCipher::encode(kEditDocument, kDefaultKey, 0, variables("5ac3")).left(8), QStringLiteral("5ac3qCYB"));
        QTest::ignoreMessage(QtWarningMsg, "--->ParamCipher: the salt must be two bytes, nothing enciphered");
        // Three salt bytes are refused, and encode returns an empty result.
        QVERIFY(ParamCipher::encode(kEditDocument, kSettingsKey, 0, variables("5ac3ff")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestParamCipher)
#include "tst_paramcipher.moc"
