#pragma once

#include <QString>

// The rules behind the settings login, the software password change, the
// UPS unlock and the UPS password change. Plain functions over texts: the
// pages gather what the operator typed and the device's lock record, ask
// here what to do, and show or emit the outcome. No function here logs a
// password, a digest or a lock value.
namespace PasswordRules {

// ---- software password (digests as stored in "softwarePassword.ini")

enum class LoginOutcome {
    Empty,  // nothing typed: "请输入密码"
    Wrong,  // digest differs from the stored one: "密码错误"
    Right,  // the dialog ends with 1
};
LoginOutcome checkLogin(const QString& typed, const QString& storedDigest);

enum class SoftwarePwdChange {
    Empty,       // a field is empty: "输入为空"
    OldWrong,    // the old password's digest is not the stored one: "旧密码错误"
    Mismatch,    // new password and confirmation differ: key "密码一致"
    Store,       // store the new password's digest
};
// Checks in this order: empty fields, old password, confirmation.
SoftwarePwdChange checkSoftwarePwdChange(const QString& oldPwd, const QString& newPwd, const QString& confirm,
                                         const QString& storedDigest);

// The dictionary source text of a change outcome; for Store, the text of
// the write's result.
QString softwarePwdMessage(SoftwarePwdChange outcome, bool stored = false);

// ---- UPS password (one to four hexadecimal digits)

// True and the 16-bit value when text is one to four hexadecimal digits
// (either case, leading zeros allowed).
bool parseUpsPassword(const QString& text, quint16& value);

// The lock value a password leaves in the device: its complement, as the
// unsigned decimal text the lock record keeps.
QString lockValueText(quint16 password);

// The four models that also take the typed password in register 395 on an
// unlock.
bool unlocksThroughRegister395(const QString& model);

enum class UnlockOutcome {
    Empty,        // field empty: "输入为空"
    Wrong,        // no match, lock value 0 or none: "密码错误"
    NotConnected, // a register-395 model that is not connected: "设置失败", nothing changes
    Accepted,     // state "1", "设置成功"; emit only when emitUnlock
};
struct UnlockDecision {
    UnlockOutcome outcome = UnlockOutcome::Wrong;
    quint16 password = 0;    // the typed value (Accepted, NotConnected)
    bool emitUnlock = false; // the device was not unlocked before: schedule its relock
    bool write395 = false;   // and write the password to register 395
};
// typed: the field's text; lockValue, state: the device's lock record;
// connState: its device-list state.
UnlockDecision decideUnlock(const QString& typed, const QString& deviceName, const QString& lockValue,
                            const QString& state, const QString& connState);

enum class UpsPwdChangeOutcome {
    Empty,        // a field empty: "输入为空"
    Mismatch,     // the two texts differ: key "密码一致"
    Locked,       // state "2": "请输入正确密码"
    Invalid,      // not one to four hexadecimal digits: "请输入正确密码", nothing written
    NoRecord,     // no lock record or no device: nothing shown, nothing written
    NotConnected, // unlocked but not connected: "设置失败", nothing written, state kept
    Write,        // write the complement to register 390, state "2"
};
struct UpsPwdChangeDecision {
    UpsPwdChangeOutcome outcome = UpsPwdChangeOutcome::NoRecord;
    quint16 complement = 0; // the value written to register 390 (Write)
};
UpsPwdChangeDecision decideUpsPwdChange(const QString& newPwd, const QString& confirm, const QString& deviceName,
                                        const QString& state, const QString& connState);

} // namespace PasswordRules
