#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The keyed text cipher of the card's settings edit: the JSON document of
// setting ids and values travels in the form field "params" as
//   hex(salt) + Base64(RC4(expiry + check + text)) without "=",
// the RC4 key and the check text coming from MD5 digests of the key. The card
// deciphers it; the program only enciphers.
class ParamCipher
{
public:
    // What a call takes from outside besides its arguments.
    struct Variables {
        QByteArray salt;       // two bytes, sent in clear as the first four characters
        qint64 nowSeconds = 0; // current time, seconds since 1970-01-01 00:00 UTC
    };

    // Enciphers `text` (as UTF-8) under `key`, or under the default key when
    // `key` is empty. With `expirySeconds` > 0 the card refuses the text once
    // that many seconds have passed; 0 or less: no expiry. An empty result
    // means no key was available (nothing must be sent then).
    static QString encode(const QString& text, const QString& key, int expirySeconds);
    // The same with the salt and the time given (tests).
    static QString encode(const QString& text, const QString& key, int expirySeconds,
                          const Variables& variables);

    // The program's salt (the same in every call) and the current time.
    static Variables currentVariables();
    // The key of the settings edit ("Card/ParamKey" of the defaults file).
    static QString settingsEditKey();
    // The key used for an empty key ("Card/DefaultValueKey").
    static QString defaultKey();
};
