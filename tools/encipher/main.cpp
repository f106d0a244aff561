// encipher: turns a plain file into an enciphered file of Config/.
//   encipher --defaults <defaults.ini> <input> <output>
// The key is "Cipher/FileKey" of the defaults file.

#include "app/programdefaults.h"
#include "model/aesalgorithm.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5 || args.at(1) != QLatin1String("--defaults")) {
        std::fprintf(stderr, "usage: encipher --defaults <defaults.ini> <input> <output>\n");
        return 2;
    }
    ProgramDefaults::setPath(args.at(2));
    const QByteArray key = AesAlgorithm::programKey();
    if (key.size() != 16) {
        std::fprintf(stderr, "encipher: no 32-digit Cipher/FileKey in %s\n", qPrintable(args.at(2)));
        return 1;
    }
    if (!AesAlgorithm::Encrypt(args.at(3), args.at(4), key)) {
        std::fprintf(stderr, "encipher: cannot encipher %s into %s\n", qPrintable(args.at(3)), qPrintable(args.at(4)));
        return 1;
    }
    return 0;
}
