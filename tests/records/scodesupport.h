#pragma once

// Helpers of the SCode page tests: SCode records as the UPS sends them
// (the 72 data bytes of a function-code-106 reply) and a small SCode text
// description of one model type.

#include "model/descriptionrecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The data bytes of record n of total: module n % 16, the time
// 2024-05-0<n> 12:34:56, and group g's four code words 0x0g00 + w, except
// S1 word 2 (0x8421, the third) and A0 word 0 (0x1020).
inline QByteArray scodeReplyBytes(int n, int total)
{
    QByteArray data(72, '\0');
    data[0] = char(total);
    data[1] = char(n % 16);
    const int time[6] = {0x56, 0x34, 0x12, n % 10, 0x05, 0x24}; // s m h D M Y (BCD)
    for (int i = 0; i < 6; ++i)
        data[2 + i] = char(time[i]);
    for (int g = 0; g < 8; ++g) {
        for (int w = 0; w < 4; ++w) {
            int word = (g << 8) + w;
            if (g == 1 && w == 2)
                word = 0x8421;
            if (g == 2 && w == 0)
                word = 0x1020;
            data[8 + 8 * g + 2 * w] = char(word >> 8);
            data[9 + 8 * g + 2 * w] = char(word & 0xFF);
        }
    }
    return data;
}

// The code-word lines the tree shows for such a record.
inline QStringList scodeTreeLines()
{
    QStringList lines;
    static const char* const groups[] = {"S0", "S1", "A0", "A1", "A2", "A3", "A4", "A5"};
    for (int g = 0; g < 8; ++g) {
        QStringList words;
        for (int w = 0; w < 4; ++w) {
            int word = (g << 8) + w;
            if (g == 1 && w == 2)
                word = 0x8421;
            if (g == 2 && w == 0)
                word = 0x1020;
            words << QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
        }
        lines << QStringLiteral("  %1:%2").arg(QLatin1String(groups[g]), words.join(QLatin1Char('-')));
    }
    return lines;
}

// SCode texts of model type "FIX": S0 four fields; S1 twelve fields (rows
// 8 to 11 with five options "o1".."o5"); A0 four fields ("正常,故障" twice,
// then "正常,告警" and "正常,故障,告警"); A1 to A5 one field each.
inline QString scodeFixtureXml()
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCodeLogInfo><SCodeLogs>"
                                 "<SCodeLog deviceModelType=\"FIX\">");
    auto group = [&xml](const QString& name, const QList<QPair<QString, QString>>& fields) {
        xml += QStringLiteral("<%1Logs>").arg(name);
        for (const auto& f : fields)
            xml += QStringLiteral("<%1Log name=\"%2\" option=\"%3\"/>").arg(name, f.first, f.second);
        xml += QStringLiteral("</%1Logs>").arg(name);
    };
    const QString five = QStringLiteral("o1,o2,o3,o4,o5");
    group("S0", {{"s0f0", five}, {"s0f1", five}, {"s0f2", five}, {"s0f3", five}});
    QList<QPair<QString, QString>> s1;
    for (int i = 0; i < 12; ++i)
        s1 << qMakePair(QStringLiteral("s1f%1").arg(i), five);
    group("S1", s1);
    const QString ok = QString::fromUtf8("正常");
    const QString fault = QString::fromUtf8("故障");
    const QString warn = QString::fromUtf8("告警");
    group("A0", {{"a0f0", ok + "," + fault}, {"a0f1", ok + "," + fault}, {"a0f2", ok + "," + warn},
                 {"a0f3", ok + "," + fault + "," + warn}});
    for (const char* a : {"A1", "A2", "A3", "A4", "A5"})
        group(QString::fromLatin1(a), {{QString::fromLatin1(a).toLower() + "f0", ok + "," + fault}});
    xml += QStringLiteral("</SCodeLog></SCodeLogs></SCodeLogInfo>\n");
    return xml;
}
