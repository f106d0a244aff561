// The password and lock rules without a screen: the login check, the
// order of the software password change checks, the UPS password text,
// the unlock acceptance and the UPS password change.

#include "app/lockmap.h"
#include "security/passwordrules.h"

#include <QtTest>

using namespace PasswordRules;

// Declared as metatypes so addColumn and QFETCH can carry the outcome enums in data rows.
Q_DECLARE_METATYPE(PasswordRules::LoginOutcome)
Q_DECLARE_METATYPE(PasswordRules::SoftwarePwdChange)
Q_DECLARE_METATYPE(PasswordRules::UnlockOutcome)
Q_DECLARE_METATYPE(PasswordRules::UpsPwdChangeOutcome)

namespace {
// Each device name is a model followed by "_" and a number; register395Models checks only the
// model part.
const QString kZnx = "ZNX/ZEX(10-600kVA)_07001";
const QString kKv31 = "KV31(10-20kVA)_07002";
const QString kKvx = "KVX(10-40kVA)_07003";
const QString kKvd = "KVD(10-40kVA)_07004";
const QString kKpd = "KPD(30-40kVA)_07005";
const QString kLock7c1 = "63550"; // complement of 0x07C1
} // namespace

class TestPasswordRules : public QObject
{
    Q_OBJECT
private slots:
    void login_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<LoginOutcome>("outcome");
        // Every row compares against a stored digest; "dcba" passing against "abcd" shows that the
        // digest ignores the order of the letters.
        const QString abcd = passwordDigestText("abcd");
        QTest::newRow("empty") << "" << abcd << LoginOutcome::Empty;
        QTest::newRow("right") << "abcd" << abcd << LoginOutcome::Right;
        QTest::newRow("same letters in another order") << "dcba" << abcd << LoginOutcome::Right;
        QTest::newRow("wrong") << "abce" << abcd << LoginOutcome::Wrong;
        // A character outside Latin-1 counts as '?', so it matches the digest of "?".
        QTest::newRow("non-Latin-1 counts as ?") << QString::fromUtf8("中") << passwordDigestText("?")
                                                 << LoginOutcome::Right;
        // With nothing stored, any typed text is Wrong, while an empty entry is Empty either way,
        // so emptiness is checked first.
        QTest::newRow("nothing stored") << "abcd" << "" << LoginOutcome::Wrong;
        QTest::newRow("empty against nothing stored") << "" << "" << LoginOutcome::Empty;
    }
    void login()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(LoginOutcome, outcome);
        QCOMPARE(checkLogin(typed, stored), outcome);
    }

    void softwarePwdChange_data()
    {
        QTest::addColumn<QString>("oldPwd");
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<SoftwarePwdChange>("outcome");
        QTest::addColumn<QString>("message");
        // Stored: "abcd".
        QTest::newRow("all empty") << "" << "" << "" << SoftwarePwdChange::Empty << "输入为空";
        QTest::newRow("old empty") << "" << "x" << "x" << SoftwarePwdChange::Empty << "输入为空";
        QTest::newRow("confirmation empty, old wrong") << "zz" << "x" << "" << SoftwarePwdChange::Empty << "输入为空";
        QTest::newRow("old wrong before a mismatch") << "zz" << "x" << "y" << SoftwarePwdChange::OldWrong
                                                     << "旧密码错误";
        QTest::newRow("mismatch") << "abcd" << "x" << "y" << SoftwarePwdChange::Mismatch << "密码一致";
        QTest::newRow("stored") << "abcd" << "new one" << "new one" << SoftwarePwdChange::Store << "设置成功";
        QTest::newRow("old typed in another order") << "dcba" << "n" << "n" << SoftwarePwdChange::Store
                                                    << "设置成功";
        // Store takes the old password again and any characters or length, so nothing but the old
        // password and the match is checked.
        QTest::newRow("old password again") << "abcd" << "abcd" << "abcd" << SoftwarePwdChange::Store << "设置成功";
        QTest::newRow("any characters and length") << "abcd" << QString::fromUtf8("中文 密码 0123456789abcdef")
                                                   << QString::fromUtf8("中文 密码 0123456789abcdef")
                                                   << SoftwarePwdChange::Store << "设置成功";
    }
    void softwarePwdChange()
    {
        QFETCH(QString, oldPwd);
        QFETCH(QString, newPwd);
        QFETCH(QString, confirm);
        QFETCH(SoftwarePwdChange, outcome);
        QFETCH(QString, message);
        const SoftwarePwdChange got = checkSoftwarePwdChange(oldPwd, newPwd, confirm, passwordDigestText("abcd"));
        QCOMPARE(got, outcome);
        // For Store the second argument chooses the text: true gives "设置成功", false gives "设置失败".
        QCOMPARE(softwarePwdMessage(got, true), message);
        if (got == SoftwarePwdChange::Store)
            QCOMPARE(softwarePwdMessage(got, false), QString("设置失败"));
    }

    void upsPasswordText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        // One to four hexadecimal digits in either case are accepted, a leading zero counting
        // among the four; a "0x" prefix, a sign, a blank or a fifth digit is refused.
        QTest::newRow("lower case") << "7c1" << true << 0x7c1;
        QTest::newRow("upper case") << "7C1" << true << 0x7c1;
        QTest::newRow("leading zero") << "07c1" << true << 0x7c1;
        QTest::newRow("four digits") << "ffff" << true << 0xffff;
        QTest::newRow("zero") << "0" << true << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("five digits") << "12345" << false << 0;
        QTest::newRow("not hexadecimal") << "12g4" << false << 0;
        QTest::newRow("0x prefix") << "0x12" << false << 0;
        QTest::newRow("sign") << "-1" << false << 0;
        QTest::newRow("blank") << " 12" << false << 0;
    }
    void upsPasswordText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        // 4321 matches no row's value, so the failure branch proves parseUpsPassword leaves its
        // output untouched when it refuses.
        quint16 parsed = 4321;
        QCOMPARE(parseUpsPassword(text, parsed), ok);
        if (ok)
            QCOMPARE(int(parsed), value);
        else
            QCOMPARE(parsed, quint16(4321));
    }

    void lockValueOfPassword()
    {
        // The lock value is the 16-bit complement written in decimal: 0x7c1 is 1985 and 65535 −
        // 1985 = 63550; 0xffff gives 0 and 0 gives 65535.
        QCOMPARE(lockValueText(0x7c1), kLock7c1);
        QCOMPARE(lockValueText(0xffff), QString("0"));
        QCOMPARE(lockValueText(0), QString("65535"));
    }

    void unlock_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("lockValue");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("conn");
        QTest::addColumn<UnlockOutcome>("outcome");
        QTest::addColumn<bool>("emitUnlock");
        QTest::addColumn<bool>("write395");
        using U = UnlockOutcome;
        // State "2" marks a locked device and "1" an unlocked one; a locked device of a
        // register-395 model with the right password is Accepted, signalled and written.
        QTest::newRow("empty") << "" << kZnx << kLock7c1 << "2" << "CONN" << U::Empty << false << false;
        QTest::newRow("ZNX locked") << "7C1" << kZnx << kLock7c1 << "2" << "CONN" << U::Accepted << true << true;
        QTest::newRow("KVX locked") << "7c1" << kKvx << kLock7c1 << "2" << "CONN" << U::Accepted << true << true;
        QTest::newRow("KVD locked") << "7c1" << kKvd << kLock7c1 << "2" << "CONN" << U::Accepted << true << true;
        QTest::newRow("KPD locked") << "7c1" << kKpd << kLock7c1 << "2" << "CONN" << U::Accepted << true << true;
        // KV31 is accepted and signalled but never written through register 395; "07c1" still
        // counts as four digits.
        QTest::newRow("KV31 locked, leading zero") << "07c1" << kKv31 << kLock7c1 << "2" << "CONN" << U::Accepted
                                                   << true << false;
        // An unlocked device with the right password is Accepted with nothing to emit or write.
        QTest::newRow("already unlocked") << "7c1" << kZnx << kLock7c1 << "1" << "CONN" << U::Accepted << false
                                          << false;
        QTest::newRow("wrong") << "7c2" << kZnx << kLock7c1 << "2" << "CONN" << U::Wrong << false << false;
        // "ffff" has complement 0, equal to the lock value "0", yet it is Wrong, and so is "0", so
        // a lock value of 0 accepts no password; state "1" here still gives Wrong, so the password
        // is checked before the already-unlocked case.
        QTest::newRow("lock value 0, all bits set") << "ffff" << kZnx << "0" << "1" << "CONN" << U::Wrong << false
                                                    << false;
        QTest::newRow("lock value 0, zero") << "0" << kZnx << "0" << "1" << "CONN" << U::Wrong << false << false;
        // An empty lock value or a missing state record refuses any password.
        QTest::newRow("no lock value yet") << "7c1" << kZnx << "" << "1" << "CONN" << U::Wrong << false << false;
        QTest::newRow("no record") << "7c1" << kZnx << "" << "" << "CONN" << U::Wrong << false << false;
        QTest::newRow("more than four digits") << "007c1" << kZnx << kLock7c1 << "2" << "CONN" << U::Wrong << false
                                               << false;
        // For ZNX, UNCONN and TIMEOUT both count as not connected, but only while locked: an
        // unlocked ZNX is accepted offline, and KV31 is accepted and signalled even when not
        // connected.
        QTest::newRow("ZNX not connected") << "7c1" << kZnx << kLock7c1 << "2" << "UNCONN" << U::NotConnected
                                           << false << false;
        QTest::newRow("ZNX timed out") << "7c1" << kZnx << kLock7c1 << "2" << "TIMEOUT" << U::NotConnected << false
                                       << false;
        QTest::newRow("ZNX not connected, already unlocked") << "7c1" << kZnx << kLock7c1 << "1" << "UNCONN"
                                                             << U::Accepted << false << false;
        QTest::newRow("KV31 not connected") << "7c1" << kKv31 << kLock7c1 << "2" << "UNCONN" << U::Accepted << true
                                            << false;
    }
    void unlock()
    {
        QFETCH(QString, typed);
        QFETCH(QString, device);
        QFETCH(QString, lockValue);
        QFETCH(QString, state);
        QFETCH(QString, conn);
        QFETCH(UnlockOutcome, outcome);
        QFETCH(bool, emitUnlock);
        QFETCH(bool, write395);
        const UnlockDecision d = decideUnlock(typed, device, lockValue, state, conn);
        QCOMPARE(d.outcome, outcome);
        QCOMPARE(d.emitUnlock, emitUnlock);
        QCOMPARE(d.write395, write395);
        if (write395)
            QCOMPARE(d.password, quint16(0x7c1)); // the password itself, not its complement
    }

    void upsPasswordChange_data()
    {
        QTest::addColumn<QString>("newPwd");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("conn");
        QTest::addColumn<UpsPwdChangeOutcome>("outcome");
        QTest::addColumn<int>("complement");
        using P = UpsPwdChangeOutcome;
        // "confirmation empty" has state "2" yet gives Empty, so both fields are checked before
        // the lock state.
        QTest::newRow("new empty") << "" << "1a2b" << kZnx << "1" << "CONN" << P::Empty << 0;
        QTest::newRow("confirmation empty") << "1a2b" << "" << kZnx << "2" << "CONN" << P::Empty << 0;
        QTest::newRow("differ") << "1a2b" << "1a2c" << kZnx << "1" << "CONN" << P::Mismatch << 0;
        // The texts are compared as typed: "1a2b" and "1A2B" name the same number but are a
        // Mismatch.
        QTest::newRow("differ in case only") << "1a2b" << "1A2B" << kZnx << "1" << "CONN" << P::Mismatch << 0;
        // "1a2b" is 6699 and 65535 − 6699 = 58836, the complement that is written; "ffff" likewise
        // writes 0.
        QTest::newRow("written") << "1a2b" << "1a2b" << kZnx << "1" << "CONN" << P::Write << 58836;
        QTest::newRow("all bits set writes 0") << "ffff" << "ffff" << kKv31 << "1" << "CONN" << P::Write << 0;
        QTest::newRow("locked") << "1a2b" << "1a2b" << kZnx << "2" << "CONN" << P::Locked << 0;
        QTest::newRow("no record") << "1a2b" << "1a2b" << kZnx << "" << "CONN" << P::NoRecord << 0;
        // An empty device gives NoRecord though its conn is also empty, so the record is checked
        // before the connection; "CREATE" counts as not connected.
        QTest::newRow("no device") << "1a2b" << "1a2b" << "" << "1" << "" << P::NoRecord << 0;
        QTest::newRow("not connected") << "1a2b" << "1a2b" << kZnx << "1" << "UNCONN" << P::NotConnected << 0;
        QTest::newRow("never connected") << "1a2b" << "1a2b" << kZnx << "1" << "CREATE" << P::NotConnected << 0;
        // Matching texts that parseUpsPassword refuses give Invalid.
        QTest::newRow("not hexadecimal") << "xyz" << "xyz" << kZnx << "1" << "CONN" << P::Invalid << 0;
        QTest::newRow("five digits") << "12345" << "12345" << kZnx << "1" << "CONN" << P::Invalid << 0;
    }
    void upsPasswordChange()
    {
        QFETCH(QString, newPwd);
        QFETCH(QString, confirm);
        QFETCH(QString, device);
        QFETCH(QString, state);
        QFETCH(QString, conn);
        QFETCH(UpsPwdChangeOutcome, outcome);
        QFETCH(int, complement);
        const UpsPwdChangeDecision d = decideUpsPwdChange(newPwd, confirm, device, state, conn);
        QCOMPARE(d.outcome, outcome);
        if (outcome == UpsPwdChangeOutcome::Write)
            QCOMPARE(int(d.complement), complement);
    }

    void register395Models()
    {
        // The model must match exactly: lower case, a missing size range or an empty name is
        // refused, and KV31 and ZND do not use register 395.
        for (const char* model : {"ZNX/ZEX(10-600kVA)", "KVX(10-40kVA)", "KVD(10-40kVA)", "KPD(30-40kVA)"})
            QVERIFY2(unlocksThroughRegister395(model), model);
        for (const char* model : {"KV31(10-20kVA)", "ZND(60-1200kVA)", "znx/zex(10-600kVA)", "KVX", ""})
            QVERIFY2(!unlocksThroughRegister395(model), model);
    }
};

QTEST_GUILESS_MAIN(TestPasswordRules)
#include "tst_passwordrules.moc"
