// Changes an INI file over and over until it is killed, for the tests of
// changes that die midway: each change sets RES/ROUND and the DEVNAME of
// 200 groups COM<n>_1 to the change's number, so a file holding one whole
// change has them all alike. Says "changing" once before the first change.
//
//   inichanger <file>

#include "app/iniedit.h"
#include "app/inifile.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::puts("changing");
    std::fflush(stdout);
    for (int round = 1;; ++round) {
        const QString value = QString::number(round);
        IniFile::change(path, IniFile::Mode::ChangeExisting, [&](IniEdit& text) {
            text.setValue(QStringLiteral("RES/ROUND"), value);
            for (int group = 0; group < 200; ++group)
                text.setValue(QStringLiteral("COM%1_1/DEVNAME").arg(group), value);
        });
    }
}
