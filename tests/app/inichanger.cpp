// Changes INI files for the file tests, in a process of its own (killed
// midway, or run under another account).
//
//   inichanger <file>
//     Changes the file over and over until it is killed: each change sets
//     RES/ROUND and the DEVNAME of 200 groups COM<n>_1 to the change's
//     number, so a file holding one whole change has them all alike. Says
//     "changing" once before the first change.
//   inichanger --whole <file>
//     Writes the file whole (as an export is written) over and over until
//     it is killed: each version is kWholeBytes of one digit, the round's
//     last, and a line end. Says "writing" once before the first.
//   inichanger --once <file> <key> <value>
//     One change of an existing file; says "changed", or "refused <stage>
//     <errno> <problem>" and exits 1. The log goes to standard error.

#include "app/iniedit.h"
#include "app/inifile.h"
#include "app/wholefile.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int kWholeBytes = 256 * 1024;

int writeWhole(const QString& path)
{
    std::puts("writing");
    std::fflush(stdout);
    for (int round = 1;; ++round)
        WholeFile::write(path, QByteArray(kWholeBytes, char('0' + round % 10)) + '\n');
}

int changeOnce(const QString& path, const QString& key, const QString& value)
{
    IniFile::Refusal refusal;
    if (IniFile::change(
            path, IniFile::Mode::ChangeExisting, [&](IniEdit& text) { text.setValue(key, value); }, &refusal)) {
        std::puts("changed");
        return 0;
    }
    std::printf("refused %d %d %s\n", int(refusal.stage), refusal.systemError, qPrintable(refusal.problem));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 4 && arguments[0] == QLatin1String("--once"))
        return changeOnce(arguments[1], arguments[2], arguments[3]);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--whole"))
        return writeWhole(arguments[1]);
    if (arguments.size() != 1)
        return 2;
    const QString path = arguments[0];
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
