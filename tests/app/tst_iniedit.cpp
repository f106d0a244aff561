// Changes of INI texts against QSettings itself: a key and a value come out
// as QSettings writes them; a text edited by hand (notes, a byte order mark,
// stray lines, other line breaks) takes changes, and QSettings then reads
// every value as set and the others as before, while the hand-written
// lines stay; random changes of random files give what QSettings gives.

#include "app/iniedit.h"
#include "app/initext.h"

#include "testsupport.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Values = QMap<QString, QString>;

// One change the tests make: set `key` to `value`, or, with `remove`, drop `key` and (as applyTo
// models it) every key under it. A row writes {"S/k", "2"} for a set and {"COM1_1", {}, true} for
// a removal.
struct Change {
    QString key;
    QString value; // empty with `remove`
    // Left false by the two-member brace form, so only an explicit third member makes a change a
    // removal.
    bool remove = false;
};

} // namespace

// Lets QList<Change> be a QTest data column that handEdited can fetch with QFETCH.
Q_DECLARE_METATYPE(QList<Change>)

class TestIniEdit : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Numbers the fresh paths; it is increased before use, so the first path is text1.ini and no
    // two calls share a file.
    int m_files = 0;

    // A path never used before in this run: QSettings keeps what it read
    // of a path.
    QString freshPath() { return m_dir.filePath(QStringLiteral("text%1.ini").arg(++m_files)); }

    // Writes `text` to a fresh file and gives its path, or an empty string when the write failed.
    QString fileWith(const QByteArray& text)
    {
        const QString path = freshPath();
        return writeWholeFile(path, text) ? path : QString();
    }

    // Every value QSettings reads of a text.
    Values readBySettings(const QByteArray& text) { return settingsValues(fileWith(text)); }

    // The changes made through an IniEdit or QSettings.
    template <typename Editor> static void apply(const QList<Change>& changes, Editor& editor)
    {
        // The changes go in list order, which matters: in "removed and set again", A is removed
        // and then A/k is set, so A/k must end up present with 3.
        for (const Change& change : changes) {
            if (change.remove)
                editor.remove(change.key);
            else
                editor.setValue(change.key, change.value);
        }
    }

    // Builds an IniEdit on `text`, makes the changes through it and returns the bytes it would
    // write.
    static QByteArray edit(const QByteArray& text, const QList<Change>& changes)
    {
        IniEdit edit(text);
        apply(changes, edit);
        return edit.text();
    }

    // The changes as QSettings makes them: a key removed with every key
    // under it.
    static void applyTo(const QList<Change>& changes, Values& values)
    {
        // Works out the values QSettings should read after the changes, starting from what it read
        // before. Removing "COM1_1" drops "COM1_1/DEVNAME" and "COM1_1/PORT" but keeps
        // "COM1_10/x", since the match needs the key itself or the key followed by '/'.
        for (const Change& change : changes) {
            if (!change.remove) {
                values.insert(change.key, change.value);
                continue;
            }
            // keys() returns a separate list, so removing entries from `values` inside this loop
            // does not disturb the iteration.
            for (const QString& key : values.keys()) {
                if (key == change.key || key.startsWith(change.key + '/'))
                    values.remove(key);
            }
        }
    }

private slots:
    // One key in a new text: the very bytes QSettings writes for it.
    void writtenAsSettingsWritesThem_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Values that QSettings must quote or escape: commas, leading and trailing spaces, ';',
        // '=', quotes, backslashes, line breaks, control characters, a NUL, a leading '@',
        // non-ASCII text and empty or blank strings.
        const QStringList awkward = {"plain", "a,b", " lead", "trail ", "semi;colon", "equals=sign", "quote\"d",
                                     "back\\slash", "two\nlines", "cr\rtab\t", "@at", "@@two", "中文", "é", "",
                                     "  ", "\"quoted\"", QString(QChar(0x1F)) + "ctl", "\x7f" "del", "x\\ny",
                                     QString(QChar(0x1)) + "abc", QString("nul") + QChar(0) + "1f",
                                     "\a\b\f\v", "机房一号", "say \"hi\"", "emoji \U0001F600", "/dev/ttyUSB0"};
        // Rows are named by index because several values hold line breaks or control characters
        // that would make poor row names.
        for (int i = 0; i < awkward.size(); ++i)
            QTest::addRow("value %d", i) << "Group/key" << awkward.at(i);
        // Keys that test naming rules: spaces, '=', non-ASCII names, nested groups, a top-level
        // key, "general" against "General", a literal '%', and ';', '.' and '-' in a group name.
        const QStringList keys = {"Group/key with spaces", "Group/a=b", "Group/中文键", "中文组/k", "Group/deep/er",
                                  "top", "general/k", "General/k", "Group/%41", "Group/é", "semi;colon/k",
                                  "COM_1.2-x/DEVNAME"};
        for (const QString& key : keys)
            QTest::newRow(qPrintable("key " + key)) << key << "1";
    }
    void writtenAsSettingsWritesThem()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // A path never used, so QSettings starts from an empty file.
        const QString path = freshPath();
        {
            // The inner scope destroys the QSettings, which writes the file before it is read
            // below.
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(key, value);
        }
        // An IniEdit on an empty text, so its output holds only what this one setValue adds.
        IniEdit edit({});
        edit.setValue(key, value);
        // Byte-for-byte comparison: a different quoting, header or line break fails even if both
        // read back the same.
        QCOMPARE(edit.text(), readWholeFile(path));
    }

    void numbers()
    {
        IniEdit edit({});
        // setValue also takes integers; the expected text shows them as plain decimal, with the
        // group header written once for both keys.
        edit.setValue("S/n", -42);
        edit.setValue("S/z", 0);
        QCOMPARE(edit.text(), QByteArray("[S]\nn=-42\nz=0\n"));
    }

    // A text edited by hand takes the changes; QSettings reads the changed
    // keys as set and every other key as before; the lines a user wrote
    // that no change touched stay as they were.
    void handEdited_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<Change>>("changes");
        QTest::addColumn<QStringList>("kept"); // lines that must stay

        // Shared by the two byte-order-mark rows, which differ only in their line breaks.
        const QList<Change> language = {{"user_Info/languageId", "1"}};
        QTest::newRow("# note") << QByteArray("# edition: serial for now\n[CONN]\nPROTOCOL=1\n")
                                << QList<Change>{{"CONN/PROTOCOL", "2"}}
                                << QStringList{"# edition: serial for now"};
        QTest::newRow("byte order mark")
            << QByteArray("\xEF\xBB\xBF[user_Info]\nlanguageId=0\nSYSTEMTRAYEN=0\n") << language << QStringList();
        // The kept line ends in '\r' because handEdited splits the result on '\n' alone, so each
        // CRLF line keeps its carriage return.
        QTest::newRow("mark and CRLF")
            << QByteArray("\xEF\xBB\xBF[user_Info]\r\nlanguageId=0\r\nSYSTEMTRAYEN=1\r\n") << language
            << QStringList{"SYSTEMTRAYEN=1\r"};
        QTest::newRow("stray line") << QByteArray("[COMPORTS]\nmapped by hand\n1=/dev/ttyUSB0\n")
                                    << QList<Change>{{"COMPORTS/2", "/dev/ttyS1"}}
                                    << QStringList{"mapped by hand", "1=/dev/ttyUSB0"};
        QTest::newRow("comments everywhere")
            << QByteArray("; top\n[S]\n; before\nk=old ; after\n  ; indented\nj=2\n")
            << QList<Change>{{"S/k", "new"}, {"S/n", "3"}}
            << QStringList{"; top", "; before", "  ; indented", "j=2"};
        QTest::newRow("no final line break") << QByteArray("[S]\nk=1") << QList<Change>{{"S/j", "2"}}
                                             << QStringList{"k=1"};
        // Section S appears twice; only j=0 must survive untouched, whichever copy the edit
        // changes.
        QTest::newRow("key twice") << QByteArray("[S]\nk=1\nj=0\n[S]\nk=2\n") << QList<Change>{{"S/k", "3"}}
                                   << QStringList{"j=0"};
        QTest::newRow("key in the top level")
            << QByteArray("S\\k=1\n[S]\nj=2\n") << QList<Change>{{"S/k", "3"}, {"S/i", "4"}} << QStringList{"j=2"};
        QTest::newRow("value over lines")
            << QByteArray("[S]\nk=\"first\nsecond\"\nl=a \\\n  b\nm=1\n")
            << QList<Change>{{"S/k", "one"}, {"S/l", "two"}} << QStringList{"m=1"};
        // The kept lines require [s] and k=1 to stay as they are, so S/k must land in a section of
        // its own rather than in the lowercase one.
        QTest::newRow("section of another case") << QByteArray("[s]\nk=1\n") << QList<Change>{{"S/k", "2"}}
                                                 << QStringList{"[s]", "k=1"};
        QTest::newRow("top-level keys") << QByteArray("a=1\n[S]\nk=1\n") << QList<Change>{{"b", "2"}, {"a", "3"}}
                                        << QStringList{"[S]", "k=1"};
        QTest::newRow("General section") << QByteArray("[General]\na=1\n[S]\nk=1\n") << QList<Change>{{"b", "2"}}
                                         << QStringList{"k=1"};
        QTest::newRow("empty") << QByteArray() << QList<Change>{{"S/k", "1"}, {"T/k", "2"}} << QStringList();
        QTest::newRow("mark before a key")
            << QByteArray("\xEF\xBB\xBF  k=1\n[S]\nj=2\n") << QList<Change>{{"k", "2"}, {"S/j", "3"}}
            << QStringList{"[S]"};
        QTest::newRow("note open in quotes at the end")
            << QByteArray("[S]\nk=1\n# say \"hi") << QList<Change>{{"T/x", "1"}, {"S/j", "2"}}
            << QStringList{"k=1"};
        QTest::newRow("value open in quotes at the end")
            << QByteArray("[S]\nk=\"a b") << QList<Change>{{"T/x", "1"}} << QStringList();
        QTest::newRow("backslash at the end")
            << QByteArray("[S]\nk=1\n# logs in C:\\temp\\") << QList<Change>{{"T/x", "1"}}
            << QStringList{"k=1"};
        QTest::newRow("value with a backslash at the end")
            << QByteArray("[S]\nk=C:\\temp\\") << QList<Change>{{"S/j", "1"}, {"T/x", "2"}} << QStringList();
        QTest::newRow("escaped line break at the end")
            << QByteArray("[S]\r\nk=a \\\r\n") << QList<Change>{{"T/x", "1"}, {"S/k", "b"}} << QStringList();
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QList<Change>{{"S/k", "1"}} << QStringList();
        QTest::newRow("notes only") << QByteArray("# nothing yet\n") << QList<Change>{{"S/k", "1"}}
                                    << QStringList{"# nothing yet"};
        // COM1_1 appears twice, once holding a note; removing it must take both copies, while
        // COM2_1 and its key stay.
        QTest::newRow("groups removed")
            << QByteArray("[RES]\nRESEN=0\n\n[COM1_1]\nDEVNAME=a\n# my lab UPS\nRESCONNEN=1\n\n[COM2_1]\nDEVNAME=b\n"
                          "\n[COM1_1]\nPORT=3\n")
            << QList<Change>{{"COM1_1", {}, true}, {"RES/RESEN", "1"}} << QStringList{"[COM2_1]", "DEVNAME=b"};
        QTest::newRow("key removed, group stays")
            << QByteArray("[S]\nk=1\nj=2\n") << QList<Change>{{"S/k", {}, true}} << QStringList{"[S]", "j=2"};
        QTest::newRow("removed and set again")
            << QByteArray("[A]\nk=1\n[B]\nk=2\n") << QList<Change>{{"A", {}, true}, {"A/k", "3"}}
            << QStringList{"[B]", "k=2"};
        // Taking sizeof minus one drops only the closing terminator, so the NUL inside the text
        // reaches the QByteArray; building from a plain char pointer would stop at the first NUL.
        static const char withNul[] = "[S]\nk=a\0b\n\x01junk\n";
        QTest::newRow("NUL and control bytes")
            << QByteArray(withNul, sizeof withNul - 1) << QList<Change>{{"S/j", QString("x") + QChar(0) + "1"}}
            << QStringList();
    }
    void handEdited()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<Change>, changes);
        QFETCH(QStringList, kept);

        // The expected values are those QSettings reads of the original text, with the changes
        // modelled by applyTo.
        Values expected = readBySettings(text);
        applyTo(changes, expected);
        IniEdit edit(text);
        apply(changes, edit);
        const QByteArray result = edit.text();
        // The edited text is checked by QSettings and by IniText::parse alike, so both must agree
        // with the model.
        QCOMPARE(readBySettings(result), expected);
        QCOMPARE(IniText::parse(result), expected);
        const QStringList lines = QString::fromUtf8(result).split('\n');
        for (const QString& line : kept)
            QVERIFY2(lines.contains(line), qPrintable(line + " missing in:\n" + QString::fromUtf8(result)));
        // A text that began with a byte order mark must still begin with one after the edit.
        if (text.startsWith("\xEF\xBB\xBF"))
            QVERIFY(result.startsWith("\xEF\xBB\xBF"));
        // No stray line was made a key, no section header left without keys.
        QCOMPARE(edit.childGroups(), IniText::childGroups(expected));
    }

    // A group removed goes with its header; what stays reads as before.
    void removedGroupLeavesNoHeader()
    {
        IniEdit edit("[RES]\nRESEN=0\n\n[COM1_1]\nDEVNAME=a\n\n[COM2_1]\nDEVNAME=b\n");
        edit.remove("COM1_1");
        QCOMPARE(edit.text(), QByteArray("[RES]\nRESEN=0\n\n[COM2_1]\nDEVNAME=b\n"));
        // After COM2_1 goes too, the new group follows RES with the same blank line between groups
        // that the original text had.
        edit.remove("COM2_1");
        edit.setValue("COM3_1/DEVNAME", "c");
        QCOMPARE(edit.text(), QByteArray("[RES]\nRESEN=0\n\n[COM3_1]\nDEVNAME=c\n"));
        // The expected list is in alphabetical order, not in text order.
        QCOMPARE(edit.childGroups(), QStringList({"COM3_1", "RES"}));
    }

    // Random changes of random files QSettings wrote, with note lines put in
    // as a user would: QSettings reads our result as it reads its own.
    void randomChangesAgainstSettings()
    {
        // A fixed seed makes each round repeat exactly, so a failure can be replayed from its
        // round number.
        QRandomGenerator random(20261217);
        const QStringList groups = {"RES", "COM1_1", "COM2_3", "user_Info", "中文组", "a b"};
        const QStringList names = {"k", "DEVNAME", "PORT", "x y", "键", "deep/er"};
        const QStringList texts = {"0", "1", "机房一号", "say \"hi\"", "a,b", " lead", "@at", "semi;c", "", "\\",
                                   "two\nlines", "/dev/ttyUSB0", "x=y"};
        auto pick = [&random](const QStringList& list) { return list.at(int(random.bounded(list.size()))); };
        // Each round uses a fresh path, because QSettings keeps what it once read of a path.
        for (int round = 0; round < 150; ++round) {
            const QString base = freshPath();
            {
                QSettings settings(base, QSettings::IniFormat);
                // From 0 to 11 keys; zero gives an empty file, which still takes the changes.
                const int keys = int(random.bounded(12));
                for (int i = 0; i < keys; ++i)
                    settings.setValue(pick(groups) + '/' + pick(names), pick(texts));
            }
            QList<QByteArray> lines = readWholeFile(base).split('\n');
            // Up to two note lines at random places, the end included, since the bound is one past
            // the last index.
            for (int notes = int(random.bounded(3)); notes > 0; --notes)
                lines.insert(int(random.bounded(lines.size() + 1)), "# note");
            QByteArray text = lines.join('\n');
            // One text in four gets a byte order mark, which turns off the comparison with
            // QSettings below.
            if (random.bounded(4) == 0)
                text.prepend("\xEF\xBB\xBF");

            QList<Change> changes;
            // From one to five changes per round, one in four being a removal of a whole group.
            for (int n = int(random.bounded(1, 6)); n > 0; --n) {
                if (random.bounded(4) == 0)
                    changes.append({pick(groups), {}, true});
                else
                    changes.append({pick(groups) + '/' + pick(names), pick(texts)});
            }
            Values expected = readBySettings(text);
            applyTo(changes, expected);
            const QByteArray edited = edit(text, changes);
            const Values ours = readBySettings(edited);
            QCOMPARE(IniText::parse(edited), ours);
            // QSettings itself, but for a text with a byte order mark: its
            // change writes such a text's other characters as UTF-8 without
            // the mark, which it then reads as Latin-1.
            Values theirs = expected;
            // For a text with a mark, `theirs` stays `expected`, so only our result is checked
            // against the model.
            if (!text.startsWith("\xEF\xBB\xBF")) {
                const QString bySettings = fileWith(text);
                {
                    QSettings settings(bySettings, QSettings::IniFormat);
                    apply(changes, settings);
                }
                theirs = readBySettings(readWholeFile(bySettings));
            }
            if (ours != expected || theirs != expected) {
                QStringList differences;
                const QString none = "<none>";
                for (const QString& key : (ours.keys() + theirs.keys() + expected.keys())) {
                    const QStringList three = {ours.value(key, none), theirs.value(key, none),
                                               expected.value(key, none)};
                    if (three.at(0) != three.at(2) || three.at(1) != three.at(2))
                        differences << key + ": " + three.join(" / ");
                }
                differences.removeDuplicates();
                QFAIL(qPrintable(QString("round %1, ours / QSettings' / expected:\n%2\n%3\n---\n%4")
                                     .arg(round)
                                     .arg(differences.join('\n'), QString::fromUtf8(text),
                                          QString::fromUtf8(edited))));
            }
        }
    }
};

// Runs the tests under a QCoreApplication, since none of them needs a GUI.
QTEST_GUILESS_MAIN(TestIniEdit)
#include "tst_iniedit.moc"
