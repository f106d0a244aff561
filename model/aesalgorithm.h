#pragma once

#include <QByteArray>
#include <QString>

// The file cipher of the enciphered files in Config/: AES-128 in ECB mode
// with PKCS#7 padding. Every call keeps its own cipher context, so it may
// run in any thread.
class AesAlgorithm
{
public:
    // The deciphered content of the file as UTF-8 text, or an empty result
    // (with one log line) when the file is missing, is no plain file it can
    // read (app/fileversion.h), is empty, is not a whole number of blocks,
    // carries no valid pad, or the key is not 16 bytes.
    static QByteArray Decrypt(const QString& path, const QByteArray& key);
    // The same under the program's key.
    static QByteArray Decrypt(const QString& path);
    // The same without a log line: on failure `error` says why.
    static QByteArray Decrypt(const QString& path, const QByteArray& key, QString* error);

    // Pads and enciphers the input file into the output file (replaced).
    // False, with a log line, when a file does not open or the key is bad.
    static bool Encrypt(const QString& inputPath, const QString& outputPath, const QByteArray& key);

    // The block steps on bytes in memory.
    static QByteArray decryptBytes(const QByteArray& cipherText, const QByteArray& key);
    // The same without a log line: on failure the result is empty and
    // `error` says why (it is left empty on success).
    static QByteArray decryptBytes(const QByteArray& cipherText, const QByteArray& key, QString* error);
    static QByteArray encryptBytes(const QByteArray& plainText, const QByteArray& key);

    // The program's key: "Cipher/FileKey" of the defaults file, 32 hex digits.
    static QByteArray programKey();
    // Whether the key can serve as an AES-128 key.
    static bool isUsableKey(const QByteArray& key);

    // Sets the cipher library's AES up: its first use costs far more than
    // every later one (the library reads its configuration and loads its
    // providers then). Any thread, any number of times; the start-up does it
    // in a thread of its own before the first file is deciphered.
    static void prepare();
};
