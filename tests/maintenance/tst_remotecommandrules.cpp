// The rules of the remote-command and maintenance trigger pages: the
// modules a module command row offers, the composed command values, the
// preselection from register 117 and the trigger register bits.

#include "maintenance/remotecommandrules.h"

#include <QtTest>

using namespace RemoteCommandRules;
using EXmlParser::CommandGroup;
using EXmlParser::CommandInfo;

namespace {

CommandGroup group(const QString& type, const QList<QStringList>& commands)
{
    CommandGroup g;
    g.category = "组";
    g.type = type;
    for (const QStringList& c : commands)
        g.commands << CommandInfo{c.at(0), c.at(1), c.at(2)};
    return g;
}

} // namespace

class TestRemoteCommandRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a model key, two 16-bit masks, the online module texts and the expected
    // module list, where 127 is appended whenever any module is found.
    void modules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<QStringList>("online");
        QTest::addColumn<QList<int>>("modules");
        // For ZX, low bit n gives module n+1 and high bit n gives module n+17: 0x0003 sets bits 0
        // and 1, giving 1 and 2, and high 0x0004 sets bit 2, giving 19; the online list is
        // ignored.
        QTest::newRow("ZX 3/4") << "ZX" << 0x0003 << 0x0004 << QStringList{"5"} << QList<int>{1, 2, 19, 127};
        QTest::newRow("ZX 5/1") << "ZX" << 0x0005 << 0x0001 << QStringList{} << QList<int>{1, 3, 17, 127};
        // With no mask bits set, ZX yields an empty list, without 127.
        QTest::newRow("ZX none") << "ZX" << 0 << 0 << QStringList{"1"} << QList<int>{};
        QTest::newRow("ZN bit 15, 31") << "ZN" << 0x8000 << 0x8000 << QStringList{} << QList<int>{16, 32, 127};
        QTest::newRow("ZN20") << "ZN20" << 0x0002 << 0 << QStringList{} << QList<int>{2, 127};
        // Keys other than ZX, ZN and ZN20 ignore the masks and take numbers from the online texts
        // instead.
        QTest::newRow("other key") << "ZND" << 0xFFFF << 0 << QStringList{"1", "2"} << QList<int>{1, 2, 127};
        QTest::newRow("prefixed texts") << "KV" << 0 << 0 << QStringList{"模块3", "模块4"} << QList<int>{3, 4, 127};
        // A text with no digits adds no module, so only 2 and 127 remain.
        QTest::newRow("no number left out") << "KV" << 0 << 0 << QStringList{"x", "2"} << QList<int>{2, 127};
        QTest::newRow("none online") << "KV" << 0 << 0 << QStringList{} << QList<int>{127};
    }
    void modules()
    {
        QFETCH(QString, key);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(QStringList, online);
        QFETCH(QList<int>, modules);
        QCOMPARE(commandModules(key, low, high, online), modules);
    }

    // For ModelCommand, the value is the module in the high byte and the low byte of val, and the
    // card map carries that value in decimal.
    void compose_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<QString>("val");
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("cardValue");
        const int ok = int(Compose::Ok);
        // Module 2 and val 1 give 2<<8 | 1 = 0x0201, shown to the card as "513".
        QTest::newRow("module 2") << "ModelCommand" << "353" << "1" << 2 << ok << 0x0201 << "513";
        QTest::newRow("module 3, val 2") << "ModelCommand" << "353" << "2" << 3 << ok << 0x0302 << "770";
        QTest::newRow("all modules") << "ModelCommand" << "353" << "1" << 127 << ok << 0x7F01 << "32513";
        // Val 258 is 0x0102, so only its low byte 2 survives: 1<<8 | 2 = 258.
        QTest::newRow("module low byte") << "ModelCommand" << "353" << "258" << 1 << ok << 0x0102 << "258";
        QTest::newRow("test whole") << "TestCommand" << "351" << "258" << 0 << ok << 258 << "258";
        // The register value keeps 16 bits, 65537 & 0xFFFF = 1, but the card map keeps the text
        // "65537" unchanged.
        QTest::newRow("functional 16 bits") << "FunctionalCommand" << "350" << "65537" << 0 << ok << 1 << "65537";
        QTest::newRow("card text kept") << "TestCommand" << "20081" << "1" << 0 << ok << 1 << "1";
        // Error rows hold zero and empty placeholders, since compose returns before reading them.
        QTest::newRow("unknown type") << "Other" << "350" << "1" << 0 << int(Compose::UnknownType) << 0 << "";
        QTest::newRow("register no number") << "TestCommand" << "35x" << "1" << 0 << int(Compose::NotANumber) << 0
                                            << "";
        QTest::newRow("value empty") << "FunctionalCommand" << "350" << "" << 0 << int(Compose::NotANumber) << 0
                                     << "";
        QTest::newRow("module value no number") << "ModelCommand" << "353" << "one" << 1
                                                << int(Compose::NotANumber) << 0 << "";
    }
    void compose()
    {
        QFETCH(QString, type);
        QFETCH(QString, reg);
        QFETCH(QString, val);
        QFETCH(int, module);
        QFETCH(int, result);
        QFETCH(int, value);
        QFETCH(QString, cardValue);
        Command command;
        // The group has a single command, so index 0 selects it.
        QCOMPARE(int(composeCommand(group(type, {{"命令", reg, val}}), 0, module, command)), result);
        if (result != int(Compose::Ok))
            return;
        QCOMPARE(command.registerIndex, reg.toInt());
        QCOMPARE(int(command.value), value);
        QCOMPARE(command.cardMap, (QMap<QString, QString>{{reg, cardValue}}));
    }
    // The command at the given index, not the first one of the group.
    void composeIndex()
    {
        // Two commands sharing register 350 show that the index picks the command: index 1 is "关机"
        // with value 0.
        const CommandGroup g = group("FunctionalCommand", {{"开机", "350", "1"}, {"关机", "350", "0"}});
        Command command;
        QVERIFY(composeCommand(g, 1, 0, command) == Compose::Ok);
        QCOMPARE(int(command.value), 0);
        // Index 2 is one past the end and -1 is below it, and both report NoCommand.
        QVERIFY(composeCommand(g, 2, 0, command) == Compose::NoCommand);
        QVERIFY(composeCommand(g, -1, 0, command) == Compose::NoCommand);
    }

    // 0x8000 item 0; 0x8004 nothing (bit unchanged); 0 item 1; no number nothing.
    void preselect()
    {
        // The variable last holds the previous bit-15 state; 3 matches neither state, so the first
        // value yields a choice.
        int last = 3;
        // 32768 is 0x8000 with bit 15 set: item 0 is chosen and last becomes 1.
        QCOMPARE(preselection("32768", last), 0);
        QCOMPARE(last, 1);
        // 32772 is 0x8004, and bit 15 is still set, so nothing is chosen.
        QCOMPARE(preselection("32772", last), -1);
        QCOMPARE(preselection("0", last), 1);
        QCOMPARE(preselection("4", last), -1);
        // Empty or non-numeric text chooses nothing and keeps last, which is 0 from the "0" above.
        QCOMPARE(preselection("", last), -1);
        QCOMPARE(preselection("x", last), -1);
        QCOMPARE(last, 0);
        last = 3;
        QCOMPARE(preselection("0", last), 1);
    }

    void bits_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("set");
        // 6 is 0b110, setting bits 1 and 2.
        QTest::newRow("6") << "6" << QList<int>{1, 2};
        QTest::newRow("5") << "5" << QList<int>{0, 2};
        QTest::newRow("65535") << "65535" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        QTest::newRow("0") << "0" << QList<int>{};
        QTest::newRow("empty") << "" << QList<int>{};
        QTest::newRow("no number") << "abc" << QList<int>{};
        // 16385 is 0x4001, setting bits 0 and 14.
        QTest::newRow("16385") << "16385" << QList<int>{0, 14};
        // 65537 is 0x10001; only the low 16 bits are kept, leaving bit 0.
        QTest::newRow("above 16 bits") << "65537" << QList<int>{0};
    }
    void bits()
    {
        QFETCH(QString, value);
        QFETCH(QList<int>, set);
        const QList<bool> bits = triggerBits(value);
        // Even for empty or non-numeric text, the result has exactly 16 entries.
        QCOMPARE(bits.size(), 16);
        QList<int> found;
        for (int b = 0; b < 16; ++b) {
            if (bits.at(b))
                found << b;
        }
        QCOMPARE(found, set);
        // The round trip back to text is checked only for non-empty values from 1 to 65535.
        if (value.toUInt() <= 65535 && !value.isEmpty() && value.toUInt() > 0)
            QCOMPARE(triggerValue(bits), value);
    }
    void composedValue()
    {
        QList<bool> bits;
        for (int b = 0; b < 16; ++b)
            bits << false;
        QCOMPARE(triggerValue(bits), QString("0"));
        bits[15] = true;
        QCOMPARE(triggerValue(bits), QString("32768"));
        // A list shorter than 16 entries is accepted: bits 0 and 2 give 5.
        QCOMPARE(triggerValue({true, false, true}), QString("5"));
    }
    void changed()
    {
        // The old text "1" differs from the new text "16385", so the row counts as changed.
        QVERIFY(triggerRowChanged("1", "16385"));
        // An empty old value followed by "0" counts as a change.
        QVERIFY(triggerRowChanged("", "0"));
        QVERIFY(!triggerRowChanged("1", "1"));
        // An empty new value never counts as a change in these cases.
        QVERIFY(!triggerRowChanged("1", ""));
        QVERIFY(!triggerRowChanged("", ""));
    }
};

// The rules are plain functions, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestRemoteCommandRules)
#include "tst_remotecommandrules.moc"
