/*
 * Turns frame files into DOM documents and explains to the user why some could not be used.
 * readEncipheredFrameXml reads a file, checks the program key, deciphers and parses, in that
 * order, and stops at the first step that fails. Each failure becomes an UnusableFile, which
 * blamedIniFile points at an INI file instead when the defaults or edition file is at fault.
 * unusableFilesText later folds the collected values into one message.
 */
#include "frame/framexml.h"

#include "app/filewords.h"
#include "app/fileversion.h"
#include "app/inifile.h"
#include "app/programdefaults.h"
#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "model/aesalgorithm.h"

#include <QDomDocument>

bool parseFrameXml(const QByteArray& bytes, QDomDocument& document)
{
    // The text ends at the first NUL or at the end of the array, whichever comes first. For the
    // bytes "<a/>", NUL, "junk" the length is 4, so the trailing bytes never reach the parser.
    const int length = static_cast<int>(qstrnlen(bytes.constData(), static_cast<uint>(bytes.size())));
    const QString text = QString::fromUtf8(bytes.constData(), length);
    return document.setContent(text);
}

bool frameFlag(const QDomElement& element, const QString& attribute)
{
    // The text is parsed in base 10, and a failed parse gives 0. So "1" and "-3" set the flag,
    // while "0", "", "yes" and "0x1" do not.
    return element.attribute(attribute).toInt(nullptr, 10) != 0;
}

namespace {

bool fail(UnusableFile* unusable, const UnusableFile& why)
{
    // The reason is written only when the caller asked for one; the constant false lets callers
    // return the result directly.
    if (unusable)
        *unusable = why;
    return false;
}

// What kept the file at `path` from being read: missing or unreadable.
UnusableFile unread(const QString& path, const FileVersion& version)
{
    if (version.state() == FileVersion::Missing)
        return {path, UnusableFile::Missing, QStringLiteral("no such file")};
    return {path, UnusableFile::Unreadable, version.problem(), version.systemError()};
}

// An INI file of the program, blamed for `fault` when it was read.
UnusableFile blamedIniFile(const QString& path, UnusableFile::Fault fault, const QString& problem)
{
    // The INI file is read again so that a file which is itself missing or unreadable is reported
    // as such, not as the given fault.
    const IniFile::Reading reading = IniFile::read(path);
    if (reading.version.state() != FileVersion::Read)
        return unread(path, reading.version);
    return {path, fault, problem};
}

} // namespace

UnusableFile unusableEditionFile()
{
    return blamedIniFile(settingsFolder() + QStringLiteral("/connProtocol.ini"), UnusableFile::NoEdition,
                         QStringLiteral("no edition"));
}

bool readEncipheredFrameXml(const QString& path, QDomDocument& document, UnusableFile* unusable)
{
    // Only a plain file is read (a named pipe would hold the reader).
    QByteArray bytes;
    QString problem;
    const FileVersion version = FileVersion::read(path, bytes, &problem);
    if (version.state() != FileVersion::Read)
        return fail(unusable, unread(path, version));
    const QByteArray key = AesAlgorithm::programKey();
    if (!AesAlgorithm::isUsableKey(key))
        return fail(unusable, blamedIniFile(ProgramDefaults::path(), UnusableFile::NoKey,
                                            QStringLiteral("no usable Cipher/FileKey")));
    const QByteArray plain = AesAlgorithm::decryptBytes(bytes, key, &problem);
    if (!problem.isEmpty())
        return fail(unusable, {path, UnusableFile::Damaged, problem});
    if (!parseFrameXml(plain, document))
        return fail(unusable, {path, UnusableFile::Damaged, QStringLiteral("not XML")});
    return true;
}

QString unusableFilesText(const QList<UnusableFile>& files)
{
    QStringList lines;
    for (const UnusableFile& file : files) {
        QString why;
        switch (file.fault) {
        case UnusableFile::Missing:
            why = dictText("文件不存在");
            break;
        case UnusableFile::NoKey:
            why = dictText("没有可用的文件密钥");
            break;
        case UnusableFile::NoEdition:
            why = dictText("未指定产品版本");
            break;
        case UnusableFile::Damaged:
            why = dictText("文件内容无法使用");
            break;
        case UnusableFile::Unreadable:
            why = unreadFileWords(file.problem, file.systemError);
            break;
        }
        // Identical lines are kept once. When the menu and dock files both meet an unusable key,
        // both blame the defaults file with NoKey, and the user sees a single line.
        const QString line = dictText("“%1”：%2").arg(file.path, why);
        if (!lines.contains(line))
            lines << line;
    }
    if (lines.isEmpty())
        return {};
    lines.prepend(dictText("下列文件无法使用，主窗口缺少菜单或设备列表："));
    lines.append(dictText("请恢复这些文件后重新启动本程序。"));
    return lines.join(QLatin1Char('\n'));
}
