/*
 * Decides password outcomes for login, software password change, UPS unlock and UPS password
 * change from the texts the pages pass in, touching no device or file. Software passwords are
 * compared as digests from passwordDigestText. UPS passwords are one to four hex digits whose
 * 16-bit complement, as decimal text, is the lock value. The two decide functions check their
 * inputs in a fixed order and return the first failing case, or what to emit or write.
 */
#include "security/passwordrules.h"

#include "app/lockmap.h"
#include "model/devicelistrole.h"
#include "model/modelnames.h"

#include <QRegularExpression>

namespace PasswordRules {

LoginOutcome checkLogin(const QString& typed, const QString& storedDigest)
{
    // An empty field is reported before hashing, so an empty text is never compared with the
    // stored digest.
    if (typed.isEmpty())
        return LoginOutcome::Empty;
    return passwordDigestText(typed) == storedDigest ? LoginOutcome::Right : LoginOutcome::Wrong;
}

SoftwarePwdChange checkSoftwarePwdChange(const QString& oldPwd, const QString& newPwd, const QString& confirm,
                                         const QString& storedDigest)
{
    // The first failing check wins: a wrong old password with differing new and confirmation texts
    // gives OldWrong, not Mismatch.
    if (newPwd.isEmpty() || confirm.isEmpty() || oldPwd.isEmpty())
        return SoftwarePwdChange::Empty;
    if (passwordDigestText(oldPwd) != storedDigest)
        return SoftwarePwdChange::OldWrong;
    if (newPwd != confirm)
        return SoftwarePwdChange::Mismatch;
    return SoftwarePwdChange::Store;
}

QString softwarePwdMessage(SoftwarePwdChange outcome, bool stored)
{
    // stored is read only for Store, choosing between the two result texts.
    switch (outcome) {
    case SoftwarePwdChange::Empty:
        return QStringLiteral("输入为空");
    case SoftwarePwdChange::OldWrong:
        return QStringLiteral("旧密码错误");
    case SoftwarePwdChange::Mismatch:
        return QStringLiteral("密码一致");
    case SoftwarePwdChange::Store:
        break;
    }
    return stored ? QStringLiteral("设置成功") : QStringLiteral("设置失败");
}

bool parseUpsPassword(const QString& text, quint16& value)
{
    // The anchored pattern allows at most four digits, so the value fits 16 bits: "1a2B" reads as
    // 0x1A2B, 6699, and "0001" and "1" give the same value.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{1,4}$"));
    if (!hex.match(text).hasMatch())
        return false;
    bool ok = false;
    const uint read = text.toUInt(&ok, 16);
    if (!ok)
        return false;
    value = quint16(read);
    return true;
}

QString lockValueText(quint16 password)
{
    // Password 1 gives 0xFFFE, text "65534"; password "FFFF" gives "0", which decideUnlock
    // refuses.
    return QString::number(quint16(~password));
}

bool unlocksThroughRegister395(const QString& model)
{
    // Exact, case-sensitive comparison with the model derived from the device name.
    return model == ModelNames::kZnxZex || model == ModelNames::kKvx || model == ModelNames::kKvd
        || model == ModelNames::kKpd;
}

UnlockDecision decideUnlock(const QString& typed, const QString& deviceName, const QString& lockValue,
                            const QString& state, const QString& connState)
{
    UnlockDecision d;
    if (typed.isEmpty()) {
        d.outcome = UnlockOutcome::Empty;
        return d;
    }
    quint16 v = 0;
    // A stored lock value of 0 (no password) never matches.
    if (!parseUpsPassword(typed, v) || lockValue != lockValueText(v) || lockValue.toInt() == 0) {
        d.outcome = UnlockOutcome::Wrong;
        return d;
    }
    // password is set only once the typed value has matched the lock value.
    d.password = v;
    // A device already unlocked skips the connection check and is accepted with nothing emitted or
    // written: state "1" and not connected gives Accepted with emitUnlock false.
    const bool wasUnlocked = state == QLatin1String("1");
    const bool register395 = unlocksThroughRegister395(ModelNames::modelOf(deviceName));
    // The register-395 write of a device that is not connected would be
    // dropped while the page reported success.
    if (!wasUnlocked && register395 && connState != DeviceConnState::Conn) {
        d.outcome = UnlockOutcome::NotConnected;
        return d;
    }
    d.outcome = UnlockOutcome::Accepted;
    d.emitUnlock = !wasUnlocked;
    // write395 is true only when emitUnlock is.
    d.write395 = d.emitUnlock && register395;
    return d;
}

UpsPwdChangeDecision decideUpsPwdChange(const QString& newPwd, const QString& confirm, const QString& deviceName,
                                        const QString& state, const QString& connState)
{
    UpsPwdChangeDecision d;
    if (newPwd.isEmpty() || confirm.isEmpty()) {
        d.outcome = UpsPwdChangeOutcome::Empty;
        return d;
    }
    if (newPwd != confirm) {
        d.outcome = UpsPwdChangeOutcome::Mismatch;
        return d;
    }
    if (state == QLatin1String("2")) {
        d.outcome = UpsPwdChangeOutcome::Locked;
        return d;
    }
    // Any state other than "1" or "2", an empty one included, counts as no lock record.
    if (state != QLatin1String("1") || deviceName.isEmpty()) {
        d.outcome = UpsPwdChangeOutcome::NoRecord;
        return d;
    }
    quint16 v = 0;
    // confirm equals newPwd here, so either text gives the same value.
    if (!parseUpsPassword(confirm, v)) {
        d.outcome = UpsPwdChangeOutcome::Invalid;
        return d;
    }
    // A write to a device that is not connected would be dropped while the
    // page reported it done.
    if (connState != DeviceConnState::Conn) {
        d.outcome = UpsPwdChangeOutcome::NotConnected;
        return d;
    }
    d.outcome = UpsPwdChangeOutcome::Write;
    // The same complement lockValueText turns into text: "1" writes 65534.
    d.complement = quint16(~v);
    return d;
}

} // namespace PasswordRules
