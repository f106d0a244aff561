/*
 * Turns the reasons recorded by file reads and option-file changes into dictionary texts for
 * message boxes. A read problem is matched first against the reader's own reasons, then by the
 * system error number. A write refusal is matched by its error number, and any other number gets a
 * generic text.
 */
#include "app/filewords.h"

#include "app/fileversion.h"
#include "app/prompt.h"
#include "app/textdictionary.h"

#include <cerrno>

QString unreadFileWords(const QString& problem, int systemError)
{
    // The reader's own reasons come first, because openPlain records error 0 for them.
    switch (FileVersion::problemOf(problem)) {
    case FileVersion::NotPlainFile:
        return dictText("不是普通文件");
    case FileVersion::TooLarge:
        return dictText("文件过大");
    default:
        break;
    }
    switch (systemError) {
    case EACCES:
    case EPERM:
        return dictText("没有读取权限");
    case EIO:
        return dictText("读取出错");
    default:
        return dictText("无法读取");
    }
}

QString refusedChangeWords(const IniFile::Refusal& refusal)
{
    switch (refusal.stage) {
    case IniFile::Refusal::None:
        return QString();
    case IniFile::Refusal::Missing:
        return dictText("文件不存在");
    case IniFile::Refusal::NotRead:
        return unreadFileWords(refusal.problem, refusal.systemError);
    case IniFile::Refusal::NotWritten:
        break;
    }
    switch (refusal.systemError) {
    case EACCES:
    case EPERM:
        return dictText("没有写入权限");
    case ENOSPC:
    case EDQUOT:
        return dictText("磁盘空间不足");
    case EROFS:
        return dictText("文件系统只读");
    case EFBIG:
        return dictText("文件过大");
    case EIO:
        return dictText("写入出错");
    default:
        return dictText("无法写入");
    }
}

QString refusedChangeText(const IniFile::Refusal& refusal)
{
    if (!refusal.refused())
        return QString();
    // Gives two lines: the heading, then the refused file's quoted path with its reason, e.g.
    // ENOSPC gives the disk-space text.
    return dictText("设置未能保存：") + QLatin1Char('\n')
        + dictText("“%1”：%2").arg(refusal.path, refusedChangeWords(refusal));
}

bool tellRefusedChange(const IniFile::Refusal& refusal, QWidget* parent)
{
    const QString text = refusedChangeText(refusal);
    if (text.isEmpty())
        return false;
    showPromptBox(text, parent);
    return true;
}
