#pragma once

#include <QString>

// Rules of the PC-shutdown options page (no widgets).
namespace ShutdownOptionsRules {

// Whole-text patterns of the time edits: 0-32767 minutes, 5-32767 seconds,
// decimal without leading zeros.
QString minutesPattern();
QString upsSecondsPattern();
bool isMinutesText(const QString& text);
bool isUpsSecondsText(const QString& text);

// What the page shows for stored values.
QString shownUpsSeconds(const QString& stored);     // "0" shows as "5"
int batteryMinutesIndex(int stored);                 // item of "0".."10"; else item 0
int programMinutesIndex(int stored);                 // item of "1".."30"; else item 0

// A decimal number of a text; an empty or non-numeric text counts as 0.
int numberOf(const QString& text);

// What OK is about to store.
struct PageInput {
    bool runProgram = false; // READEN box checked and a program shown
    QString mainsMinutes;    // TIMEA edit
    QString storedMainsMinutes;
    bool upsDelayOnMains = false; // CMBOXA box
    QString mainsSeconds;         // TIMEB edit
    QString batteryMinutes;       // TIMEC combo
    bool upsDelayOnBattery = false; // CMBOXC box
    QString batterySeconds;         // TIMED edit
    QString programMinutes;         // TIMEE combo
};

// The dictionary source of the refusal, or "" when OK may store:
// - "程序执行时间设置错误": with a program to run, TIMEA or TIMEC below TIMEE;
// - "关机时间设置错误": a checked UPS box whose seconds are empty or outside
//   5-32767, or with CMBOXA checked TIMEA x 60 + TIMEB above 65535 (TIMEA
//   as it will be stored: the edit's text, the stored one when empty).
QString refusalOf(const PageInput& input);

} // namespace ShutdownOptionsRules
