/*
 * Enciphers a text: it derives sub-keys from MD5 of the key and puts a ten-digit expiry and a
 * 16-character MD5 check in front of the UTF-8 text. It RC4-enciphers that under a key mixed with
 * a two-byte salt and returns the salt in hex followed by unpadded Base64. The shorter overload
 * takes salt and time from currentVariables, and an empty key falls back to the program default.
 */
#include "link/paramcipher.h"

#include "app/programdefaults.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>

// The low-level RC4 calls are deprecated in OpenSSL 3 but still part of
// libcrypto; the EVP form would need the legacy provider loaded globally.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rc4.h>

namespace {

// The salt is derived from this number: the last four hexadecimal digits of
// the MD5 digest of its decimal text.
constexpr qint64 kSaltSource = 582301746;
constexpr int kExpiryLength = 10;
constexpr int kCheckLength = 16;

QByteArray md5(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    RC4_KEY state;
    RC4_set_key(&state, key.size(), reinterpret_cast<const unsigned char*>(key.constData()));
    QByteArray out(data.size(), '\0');
    RC4(&state, static_cast<size_t>(data.size()), reinterpret_cast<const unsigned char*>(data.constData()),
        reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

} // namespace

QString ParamCipher::encode(const QString& text, const QString& key, int expirySeconds)
{
    return encode(text, key, expirySeconds, currentVariables());
}

QString ParamCipher::encode(const QString& text, const QString& key, int expirySeconds,
                            const Variables& variables)
{
    const QString usedKey = key.isEmpty() ? defaultKey() : key;
    if (usedKey.isEmpty()) {
        qWarning().noquote() << "--->ParamCipher: no key, nothing enciphered";
        return {};
    }
    if (variables.salt.size() != 2) {
        qWarning().noquote() << "--->ParamCipher: the salt must be two bytes, nothing enciphered";
        return {};
    }

    const QByteArray keyDigest = md5(usedKey.toUtf8()).toHex();
    const QByteArray subKeyA = md5(keyDigest.left(16)).toHex();
    const QByteArray subKeyB = md5(keyDigest.right(16)).toHex();
    const QByteArray saltHex = variables.salt.toHex();
    // The stream key is 64 hex characters, subKeyA followed by the hex MD5 of subKeyA with the
    // salt's hex, so a different salt gives a different keystream.
    const QByteArray streamKey = subKeyA + md5(subKeyA + saltHex).toHex();

    // A zero or negative expiry writes ten zeros; otherwise it writes the expiry moment in
    // seconds, cut to ten digits.
    const QByteArray expiry = expirySeconds <= 0
        ? QByteArray(kExpiryLength, '0')
        : QByteArray::number(variables.nowSeconds + expirySeconds).left(kExpiryLength);
    const QByteArray body = text.toUtf8();
    // The first 16 hex characters of MD5 over the text and subKeyB, keyed apart from the stream
    // key.
    const QByteArray check = md5(body + subKeyB).toHex().left(kCheckLength);

    const QByteArray cipher = rc4(streamKey, expiry + check + body);
    // Four clear hex characters of salt, then the cipher in Base64 without trailing '='.
    return QString::fromLatin1(saltHex + cipher.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

ParamCipher::Variables ParamCipher::currentVariables()
{
    // Computed once on the first call; the last four hex digits give exactly the two bytes that
    // encode requires.
    static const QByteArray salt =
        QByteArray::fromHex(md5(QByteArray::number(kSaltSource)).toHex().right(4));
    return {salt, QDateTime::currentSecsSinceEpoch()};
}

QString ParamCipher::settingsEditKey()
{
    return ProgramDefaults::value(QStringLiteral("Card/ParamKey"));
}

QString ParamCipher::defaultKey()
{
    return ProgramDefaults::value(QStringLiteral("Card/DefaultValueKey"));
}
