// The INI text parser against QSettings itself: each text is written to a
// file of its own and read back by QSettings (IniFormat), and every key
// QSettings names must have the value it gives (value(key).toString()),
// with the same top-level groups. The texts are hand-written files with
// their quirks, and files QSettings wrote itself for awkward values.

#include "app/initext.h"

#include "testsupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// What QSettings reports for one file: each key with its value as a string, and its top-level
// groups; the parser's result is held to exactly this.
struct SettingsView {
    IniText::Values values;
    QStringList groups;
};

// Builds a new QSettings on the path in IniFormat, so the path must be fresh from freshPath, or
// the answer may come from an earlier reading of the same path.
SettingsView readBySettings(const QString& path)
{
    return {settingsValues(path), QSettings(path, QSettings::IniFormat).childGroups()};
}

} // namespace

// Each file written lives in m_dir until the test object is destroyed, so no slot cleans up after
// itself.
class TestIniText : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Only grows and is never reset, so freshPath gives text1.ini, text2.ini, and so on, unique
    // across all slots and data rows.
    int m_files = 0;

    // A path never used before in this run: QSettings keeps what it read
    // of a path.
    QString freshPath() { return m_dir.filePath(QStringLiteral("text%1.ini").arg(++m_files)); }

    // Writes the bytes unchanged to a new file for QSettings to read, then parses the same bytes
    // in memory; both the whole key map and the group list from IniText::childGroups must match.
    void compareWithSettings(const QByteArray& text)
    {
        const QString path = freshPath();
        QVERIFY(writeWholeFile(path, text));
        const SettingsView expected = readBySettings(path);
        const IniText::Values values = IniText::parse(text);
        QCOMPARE(values, expected.values);
        QCOMPARE(IniText::childGroups(values), expected.groups);
    }

private slots:
    // Rows give only raw bytes and no expected values: QSettings decides what each quirk means,
    // and the parser must agree.
    void handWritten_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("sections")
            << QByteArray("[Card]\nHttpPort=8081\nLoginUser=admin\n[Software]\nDefaultPassword=x\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank lines only") << QByteArray("\n\n  \t\n");
        // Keys before any section, [General] in two cases and a percent-escaped General; which of
        // them count as top level is left to QSettings.
        QTest::newRow("top level and General") << QByteArray("a=1\n[General]\nb=2\n[general]\nc=3\n[%General]\nd=4\n");
        QTest::newRow("blanks around") << QByteArray("  [ Sec ]  \n  key  =  value with  spaces  \n\tk2\t=\tv\t\n");
        QTest::newRow("comments")
            << QByteArray("; first\n[S]\n;x=1\nk=v ; trailing\n  ; indented=2\nj=\"in ; quotes\"\n");
        QTest::newRow("quotes") << QByteArray("[S]\nq=\"  spaced  \"\nr=\"a=b\"\nhalf=\"open\nnext=1\n");
        QTest::newRow("lists") << QByteArray("[S]\nlist=a, b, c\nquoted=\"a,b\"\nmixed=\"a\",b\ntrail=a,\n");
        // C-style escapes, an octal escape past one byte (\777), a bare \x, and hex runs of
        // differing lengths.
        QTest::newRow("escapes") << QByteArray("[S]\ne=one\\ntwo\\tthree\\\\four\\\"five\\x41\\101\\x4e2d\\q\\?\\'\n"
                                               "hexend=\\x41\nocthigh=\\777\nbare=\\x\nlong=\\x12345z\n");
        // A backslash at a line's end joins it to the next line, after both LF and CRLF.
        QTest::newRow("line joined") << QByteArray("[S]\nlong=first \\\n  second\ncr=a\\\r\nb\nnext=1\n");
        // Percent forms in keys, both well-formed (%41, %U4e2d) and broken (%zz, a trailing %, a
        // short %U12).
        QTest::newRow("key escapes") << QByteArray("[S]\nsub\\key=1\n%41b=2\n%U4e2dx=3\nbad%zz=4\nend%=5\n%U12=6\n");
        QTest::newRow("section escapes") << QByteArray("[a%2fb]\nk=1\n[c\\d]\nk=2\n[e f]\nk=3\n");
        QTest::newRow("@ forms") << QByteArray("[S]\nb=@ByteArray(caf\xc3\xa9)\nnul=@ByteArray(a\\0b)\ns=@String(@x)\n"
                                               "at=@@literal\nr=@Rect(1 2 3 4)\nrbad=@Rect(1 2)\nsz=@Size(1 2)\n"
                                               "p=@Point(1 2)\ni=@Invalid()\nunknown=@Foo(x)\nopen=@Rect(1 2 3 4\n"
                                               "list=@@a,b\n");
        QTest::newRow("CRLF") << QByteArray("[S]\r\nk=v\r\nk2 = v2 \r\n\r\n[T]\r\nx=1\r\n");
        QTest::newRow("CR only") << QByteArray("[S]\rk=v\rk2=v2\r");
        QTest::newRow("UTF-8 with mark")
            << QByteArray("\xEF\xBB\xBF[S]\nname=\xe4\xb8\xad\xe6\x96\x87\nk\xc3\xa9y=1\n");
        QTest::newRow("UTF-8 mark, top-level keys") << QByteArray("\xEF\xBB\xBFk=\xe4\xb8\xad\nj=2\n");
        QTest::newRow("Latin-1 without mark") << QByteArray("[S]\nname=\xe4\xb8\xad\n");
        QTest::newRow("repeated keys and sections") << QByteArray("[S]\nk=1\n[T]\nx=0\n[S]\nk=2\nj=3\n");
        QTest::newRow("a key in two places") << QByteArray("[a]\nb=2\n[General]\na\\b=1\n");
        QTest::newRow("case") << QByteArray("[S]\nKey=1\nkey=2\n[s]\nkey=3\n");
        QTest::newRow("section without end") << QByteArray("[S\nk=1\n[T]]\nj=2\n[U]x=3\n");
        QTest::newRow("lines without =") << QByteArray("[S]\njunk line\nk=v\n");
        // Empty keys and slashes at a group's edge give keys a caller cannot name; the parser must
        // still produce exactly the map QSettings lists.
        QTest::newRow("keys that cannot be asked for")
            << QByteArray("=top\n[S]\n=nokey\n  =x\n[a/]\nb=1\n[/c]\nd=2\n[e]\n\\f=3\ng\\=4\n");
        QTest::newRow("empty values") << QByteArray("[S]\nk=\nj=  \nq=\"\"\n");
        QTest::newRow("equals in value") << QByteArray("[S]\nk=a=b=c\n");
        QTest::newRow("no final line end") << QByteArray("[S]\nk=last");
        QTest::newRow("nested groups") << QByteArray("[A]\nB\\C=1\n[A%2FD]\nE=2\n[G]\n");
        // sizeof counts the literal's final NUL, so minus one keeps the embedded NULs and drops
        // only that one; a QByteArray built from the pointer alone would stop at the first NUL.
        static const char withNul[] = "[S]\nk=a\0b\n[T\0U]\nj=1\n";
        QTest::newRow("NUL bytes") << QByteArray(withNul, sizeof withNul - 1);
    }
    void handWritten()
    {
        QFETCH(QByteArray, text);
        compareWithSettings(text);
    }

    // QSettings writes every awkward value so that it reads it back; the
    // parser reads the same.
    void writtenBySettings()
    {
        const QString path = freshPath();
        // Values with separators, quotes, escapes, a leading @, non-ASCII text, a control
        // character, and empty or blank strings.
        const QStringList awkward = {"a,b", " lead", "trail ", "semi;colon", "equals=sign", "quote\"d", "back\\slash",
                                     "two\nlines", "@at", "@@two", "中文", "tab\there", "", "  ", "\"quoted\"",
                                     QString(QChar(0x1F)) + "ctl", "é", "x\\ny"};
        {
            // Scoped, so the settings are synced and released before the file is read back below.
            QSettings settings(path, QSettings::IniFormat);
            for (int i = 0; i < awkward.size(); ++i)
                settings.setValue(QStringLiteral("Group/value%1").arg(i), awkward.at(i));
            settings.setValue("Group/number", 42);
            settings.setValue("Group/bytes", QByteArray("raw\xff"));
            settings.setValue("key with spaces/and=equals", "1");
            settings.setValue("中文组/中文键", "值");
            settings.setValue("top", "level");
            settings.setValue("a/b/c", "deep");
            settings.sync();
            QCOMPARE(settings.status(), QSettings::NoError);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const IniText::Values values = IniText::parse(text);
        // The parser alone must return each awkward string exactly as it was set, not merely agree
        // with QSettings.
        for (int i = 0; i < awkward.size(); ++i)
            QCOMPARE(values.value(QStringLiteral("Group/value%1").arg(i)), awkward.at(i));
        QCOMPARE(values.value("中文组/中文键"), QString("值"));
        // The same text is then checked against QSettings on a new path, not on the one just
        // written.
        compareWithSettings(text);
    }

    // The program's own defaults file, as the build lays it.
    void builtDefaults()
    {
        // UPS_BIN_DIR comes from the build; the slot fails if the build did not lay
        // Config/defaults.ini there.
        QFile file(QStringLiteral(UPS_BIN_DIR) + "/Config/defaults.ini");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        compareWithSettings(text);
        // Beyond agreeing with QSettings, the defaults must give Cipher/FileKey a non-empty value.
        QVERIFY(!IniText::parse(text).value("Cipher/FileKey").isEmpty());
    }

    // Binary data of Qt's types gives no text (QSettings would build any
    // Qt type from it, lists of any length among them).
    void binaryFormsGiveNoText()
    {
        // Serialized @Variant and @DateTime payloads; a plain key follows to show parsing carries
        // on past them.
        const IniText::Values values =
            IniText::parse("[S]\nv=@Variant(\\0\\0\\0\\n\\0\\0\\0\\x2\\0x)\nd=@DateTime(\\0\\0\\0\\x10)\nk=1\n");
        QCOMPARE(values.value("S/v"), QString());
        QCOMPARE(values.value("S/d"), QString());
        QCOMPARE(values.value("S/k"), QString("1"));
        // Both binary keys stay in the map with empty values, next to S/k.
        QCOMPARE(values.keys(), QStringList({"S/d", "S/k", "S/v"}));
    }
};

// Runs the slots under a QCoreApplication; the moc include after it is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestIniText)
#include "tst_initext.moc"
