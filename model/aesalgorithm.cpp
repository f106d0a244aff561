/*
 * Enciphers and deciphers files and byte arrays with AES-128 in ECB mode through OpenSSL, doing
 * PKCS#7 padding itself. runBlocks is the one cipher pass every path uses, and keyProblem is the
 * one key check. Each entry point has a variant that returns its problem in a QString and one that
 * prints it. Files are read through FileVersion and written through WholeFile. Deciphered content
 * is treated as text and cut at its first NUL.
 */
#include "model/aesalgorithm.h"

#include "app/fileversion.h"
#include "app/programdefaults.h"
#include "app/wholefile.h"

#include <QDebug>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr int kBlock = 16;

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// One pass of AES-128-ECB over whole blocks, without OpenSSL's own padding.
QByteArray runBlocks(const QByteArray& data, const QByteArray& key, bool encrypt)
{
    // The deleter frees the context on every return path.
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return {};
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1)
        return {};
    // With OpenSSL's padding off, input must be whole blocks; callers add and strip the PKCS#7
    // bytes themselves.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // One spare block covers the most EVP_CipherUpdate may write for this input.
    QByteArray out(data.size() + kBlock, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(data.constData()),
                         data.size()) != 1)
        return {};
    // With padding off, Final adds nothing for whole-block input and fails otherwise.
    if (EVP_CipherFinal_ex(ctx.get(), outBytes + written, &tail) != 1)
        return {};
    out.resize(written + tail);
    return out;
}

// Why `key` cannot serve as an AES-128 key, or an empty text when it can.
QString keyProblem(const QByteArray& key, const char* operation)
{
    // The key must be exactly 16 bytes with no NUL; the reported length counts up to the first
    // NUL, so a 16-byte key with NUL at index 5 reports 5.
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

QByteArray AesAlgorithm::decryptBytes(const QByteArray& cipherText, const QByteArray& key, QString* error)
{
    QString problem;
    // The ciphertext is checked before the key, so its problem is the one reported when both are
    // wrong.
    if (cipherText.isEmpty() || cipherText.size() % kBlock != 0)
        problem = QStringLiteral("--->密文字符长度必须为16的倍数！现在的长度为%1").arg(cipherText.size());
    else
        problem = keyProblem(key, "Decrypt");

    QByteArray plain;
    if (problem.isEmpty()) {
        plain = runBlocks(cipherText, key, false);
        // A size mismatch also catches runBlocks' empty result after a failed OpenSSL call.
        if (plain.size() != cipherText.size())
            problem = QStringLiteral("--->AesAlgorithm::Decrypt: the cipher failed");
    }
    if (problem.isEmpty()) {
        // PKCS#7: the last byte n (1 to 16) and n bytes of value n.
        const int n = static_cast<unsigned char>(plain.at(plain.size() - 1));
        bool padOk = n >= 1 && n <= kBlock;
        for (int i = plain.size() - n; padOk && i < plain.size(); ++i)
            padOk = static_cast<unsigned char>(plain.at(i)) == n;
        if (padOk)
            plain.chop(n);
        else
            problem = QStringLiteral("--->AesAlgorithm::Decrypt: invalid pad, wrong key or damaged file");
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
    // There is always at least one pad byte: a 32-byte input gets 16 bytes of value 16, a 30-byte
    // input gets 2 bytes of value 2.
    const int n = kBlock - plainText.size() % kBlock;
    QByteArray padded = plainText;
    padded.append(QByteArray(n, static_cast<char>(n)));
    return runBlocks(padded, key, true);
}

QByteArray AesAlgorithm::Decrypt(const QString& path, const QByteArray& key)
{
    QString error;
    const QByteArray plain = Decrypt(path, key, &error);
    // The prefix is removed because the printed line adds its own.
    if (error.startsWith(QLatin1String("--->")))
        error.remove(0, 4);
    if (!error.isEmpty())
        qDebug().noquote() << QStringLiteral("\n--->AesAlgorithm::Decrypt: %1: %2").arg(path, error);
    return plain;
}

QByteArray AesAlgorithm::Decrypt(const QString& path, const QByteArray& key, QString* error)
{
    // Only a plain file is read (a named pipe would hold the reader).
    QByteArray bytes;
    QString problem;
    const FileVersion version = FileVersion::read(path, bytes, &problem);
    // A missing file replaces whatever problem the reader gave.
    if (!version.exists())
        problem = QStringLiteral("no such file");
    QByteArray plain;
    // Only a file read whole is deciphered; in other states the reader's problem stands.
    if (version.state() == FileVersion::Read)
        plain = decryptBytes(bytes, key, &problem);
    if (error)
        *error = problem;
    // Any problem yields an empty array, even when some plain bytes were produced.
    return problem.isEmpty() ? plain : QByteArray();
}

bool AesAlgorithm::isUsableKey(const QByteArray& key)
{
    // The same check that decryptBytes applies, so true here means a decrypt will not refuse the
    // key.
    return keyProblem(key, "Decrypt").isEmpty();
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
    // The output whole or not at all: a build that stops half way, or a
    // full disk, leaves no cut file that reads as enciphered.
    const WholeFile::Result written = WholeFile::write(outputPath, cipher);
    if (!written.written()) {
        qDebug().noquote() << QStringLiteral("\n--->AesAlgorithm::Encrypt: %1 not written (%2)")
                                  .arg(outputPath, written.problem);
        return false;
    }
    return true;
}

QByteArray AesAlgorithm::programKey()
{
    // The setting holds the key as hex text; the decoded bytes still have to pass the key check of
    // each call.
    return QByteArray::fromHex(ProgramDefaults::value(QStringLiteral("Cipher/FileKey")).toLatin1());
}

void AesAlgorithm::prepare()
{
    // Creates and initializes a context, then discards it; the result of the call is not checked.
    CipherContext ctx(EVP_CIPHER_CTX_new());
    const unsigned char key[kBlock] = {};
    if (ctx)
        EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, 0);
}
