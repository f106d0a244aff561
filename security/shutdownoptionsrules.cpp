/*
 * Holds the widget-free checks and conversions behind the shutdown options page. They cover the
 * whole-text patterns of the time edits, the mapping from stored values to combo indices and the
 * number parsing. refusalOf tests the page's input in a fixed order and returns the dictionary
 * source of the first refusal it finds.
 */
#include "security/shutdownoptionsrules.h"

#include <QRegularExpression>

namespace {

// Numbers of two to five digits, with no leading zero, up to 32767: 10-9999, 10000-29999,
// 30000-31999, 32000-32699, 32700-32759 and 32760-32767. The single digits come from the prefix
// that each pattern adds in front.
const QString kUpTo32767 = QStringLiteral("[1-9][0-9]{1,3}|[12][0-9]{4}|3[01][0-9]{3}|32[0-6][0-9]{2}|327[0-5][0-9]|3276[0-7]");

bool matchesWhole(const QString& pattern, const QString& text)
{
    // anchoredPattern wraps the whole alternation, so every alternative must cover the whole text.
    // For example, "0123" matches none of them.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

} // namespace

QString ShutdownOptionsRules::minutesPattern()
{
    return QStringLiteral("[0-9]|") + kUpTo32767;
}

QString ShutdownOptionsRules::upsSecondsPattern()
{
    return QStringLiteral("[5-9]|") + kUpTo32767;
}

bool ShutdownOptionsRules::isMinutesText(const QString& text)
{
    return matchesWhole(minutesPattern(), text);
}

bool ShutdownOptionsRules::isUpsSecondsText(const QString& text)
{
    return matchesWhole(upsSecondsPattern(), text);
}

QString ShutdownOptionsRules::shownUpsSeconds(const QString& stored)
{
    return stored == QLatin1String("0") ? QStringLiteral("5") : stored;
}

int ShutdownOptionsRules::batteryMinutesIndex(int stored)
{
    return stored >= 0 && stored <= 10 ? stored : 0;
}

int ShutdownOptionsRules::programMinutesIndex(int stored)
{
    return stored >= 1 && stored <= 30 ? stored - 1 : 0;
}

int ShutdownOptionsRules::numberOf(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // A non-numeric text, or one too large for int, gives 0, just as an empty text does.
    return ok ? value : 0;
}

QString ShutdownOptionsRules::refusalOf(const PageInput& in)
{
    if (in.runProgram) {
        const int runMinutes = numberOf(in.programMinutes);
        // Example: mains minutes "3" with program minutes "5" gives 3 < 5, so the input is
        // refused.
        if (numberOf(in.mainsMinutes) < runMinutes || numberOf(in.batteryMinutes) < runMinutes)
            return QStringLiteral("程序执行时间设置错误");
    }
    if (in.upsDelayOnMains) {
        if (!isUpsSecondsText(in.mainsSeconds))
            return QStringLiteral("关机时间设置错误");
        // An empty edit falls back to the stored minutes, because OK leaves TIMEA as stored when
        // the edit is empty.
        const QString minutes = in.mainsMinutes.isEmpty() ? in.storedMainsMinutes : in.mainsMinutes;
        // Worked: 1092 minutes and 15 seconds give 65520 + 15 = 65535, which is accepted; 16
        // seconds give 65536, which is refused.
        if (qint64(numberOf(minutes)) * 60 + numberOf(in.mainsSeconds) > 65535)
            return QStringLiteral("关机时间设置错误");
    }
    if (in.upsDelayOnBattery && !isUpsSecondsText(in.batterySeconds))
        return QStringLiteral("关机时间设置错误");
    return QString();
}
