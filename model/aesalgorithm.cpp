#include "model/aesalgorithm.h"

#include "app/programdefaults.h"

#include <QDebug>
#include <QFile>

// The block cipher itself, without the library's algorithm fetching: its
// EVP layer sets up providers and reads its configuration at the first use,
// which costs several milliseconds and megabytes for a few small files.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>

namespace {

constexpr int kBlock = 16;

// One pass of AES-128-ECB over whole blocks (the caller pads and unpads).
QByteArray runBlocks(const QByteArray& data, const QByteArray& key, bool encrypt)
{
    if (data.size() % kBlock != 0)
        return {};
    AES_KEY schedule;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const int made = encrypt ? AES_set_encrypt_key(keyBytes, 128, &schedule)
                             : AES_set_decrypt_key(keyBytes, 128, &schedule);
    if (made != 0)
        return {};
    QByteArray out(data.size(), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    for (int at = 0; at < data.size(); at += kBlock) {
        if (encrypt)
            AES_encrypt(in + at, outBytes + at, &schedule);
        else
            AES_decrypt(in + at, outBytes + at, &schedule);
    }
    OPENSSL_cleanse(&schedule, sizeof schedule);
    return out;
}

// Why `key` cannot serve as an AES-128 key, or an empty text when it can.
QString keyProblem(const QByteArray& key, const char* operation)
{
    if (key.size() == kBlock && !key.contains('\0'))
        return {};
    return QStringLiteral("--->AesAlgorithm::%1: key length must be 16, it is %2")
        .arg(QLatin1String(operation))
        .arg(qstrnlen(key.constData(), uint(key.size())));
}

bool keyIsUsable(const QByteArray& key, const char* operation)
{
    const QString problem = keyProblem(key, operation);
    if (problem.isEmpty())
        return true;
    qDebug().noquote() << problem;
    return false;
}

} // namespace

QByteArray AesAlgorithm::decryptBytes(const QByteArray& cipherText, const QByteArray& key)
{
    QString error;
    QByteArray plain = decryptBytes(cipherText, key, &error);
    if (!error.isEmpty())
        qDebug().noquote() << error;
    return plain;
}

namespace {

// Why the bytes cannot be deciphered before any block is: their length or
// the key; an empty text when they can be tried.
QString cipherTextProblem(const QByteArray& cipherText, const QByteArray& key)
{
    if (cipherText.isEmpty() || cipherText.size() % kBlock != 0)
        return QStringLiteral("--->密文字符长度必须为16的倍数！现在的长度为%1").arg(cipherText.size());
    return keyProblem(key, "Decrypt");
}

// The length of the PKCS#7 pad ending the deciphered bytes (the last byte n,
// 1 to 16, and n bytes of value n), or 0 when there is none.
int padLength(const QByteArray& plain)
{
    const int n = static_cast<unsigned char>(plain.at(plain.size() - 1));
    bool padOk = n >= 1 && n <= kBlock && n <= plain.size();
    for (int i = plain.size() - n; padOk && i < plain.size(); ++i)
        padOk = static_cast<unsigned char>(plain.at(i)) == n;
    return padOk ? n : 0;
}

const char* const kCipherFailed = "--->AesAlgorithm::Decrypt: the cipher failed";
const char* const kInvalidPad = "--->AesAlgorithm::Decrypt: invalid pad, wrong key or damaged file";

} // namespace

bool AesAlgorithm::checkBytes(const QByteArray& cipherText, const QByteArray& key, QString* error)
{
    // The pad lies in the last block, and ECB deciphers each block alone.
    QString problem = cipherTextProblem(cipherText, key);
    if (problem.isEmpty()) {
        const QByteArray last = runBlocks(cipherText.right(kBlock), key, false);
        if (last.size() != kBlock)
            problem = QString::fromLatin1(kCipherFailed);
        else if (padLength(last) == 0)
            problem = QString::fromLatin1(kInvalidPad);
    }
    if (error)
        *error = problem;
    return problem.isEmpty();
}

QByteArray AesAlgorithm::decryptBytes(const QByteArray& cipherText, const QByteArray& key, QString* error)
{
    QString problem = cipherTextProblem(cipherText, key);
    QByteArray plain;
    if (problem.isEmpty()) {
        plain = runBlocks(cipherText, key, false);
        if (plain.size() != cipherText.size())
            problem = QString::fromLatin1(kCipherFailed);
    }
    if (problem.isEmpty()) {
        if (const int n = padLength(plain))
            plain.chop(n);
        else
            problem = QString::fromLatin1(kInvalidPad);
    }
    if (error)
        *error = problem;
    if (!problem.isEmpty())
        return {};

    // The content is a zero-terminated UTF-8 text.
    return QString::fromUtf8(plain.constData(), int(qstrnlen(plain.constData(), uint(plain.size())))).toUtf8();
}

QByteArray AesAlgorithm::encryptBytes(const QByteArray& plainText, const QByteArray& key)
{
    if (!keyIsUsable(key, "Encrypt"))
        return {};
    const int n = kBlock - plainText.size() % kBlock;
    QByteArray padded = plainText;
    padded.append(QByteArray(n, static_cast<char>(n)));
    return runBlocks(padded, key, true);
}

QByteArray AesAlgorithm::Decrypt(const QString& path, const QByteArray& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "\n--->AesAlgorithm::Decrypt: open input file error";
        return {};
    }
    const QByteArray data = file.readAll();
    file.close();
    return decryptBytes(data, key);
}

QByteArray AesAlgorithm::Decrypt(const QString& path)
{
    return Decrypt(path, programKey());
}

bool AesAlgorithm::Encrypt(const QString& inputPath, const QString& outputPath, const QByteArray& key)
{
    QFile input(inputPath);
    if (!input.open(QIODevice::ReadOnly)) {
        qDebug() << "\n--->AesAlgorithm::Encrypt: open input file error";
        return false;
    }
    const QByteArray plain = input.readAll();
    input.close();
    const QByteArray cipher = encryptBytes(plain, key);
    if (cipher.isEmpty())
        return false;
    QFile output(outputPath);
    if (!output.open(QIODevice::WriteOnly)) {
        qDebug() << "\n--->AesAlgorithm::Encrypt: open output file error";
        return false;
    }
    return output.write(cipher) == cipher.size();
}

QByteArray AesAlgorithm::programKey()
{
    return QByteArray::fromHex(ProgramDefaults::value(QStringLiteral("Cipher/FileKey")).toLatin1());
}

