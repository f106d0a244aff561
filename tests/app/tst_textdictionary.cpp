/*
 * Tests that load the text dictionary from language.json beside the executable, pick one
 * language's texts by index, list the language names, switch Qt's translator between languages 0
 * and 1, draw every built text in the program's font, and fill the language page's check boxes.
 * Each test writes its fixture with writeJson, calls loadTextDictionary or loadTranslator, then
 * checks dictText, TextDictionary, languageNameList or widgets. cleanup removes the file after
 * every test, so each test starts without one. The dictionary and the name list are shared state
 * that later loads may keep or replace, which emptyOrMissingFileKeepsDictionary checks step by
 * step.
 */
#include "app/languagesetting.h"
#include "app/textdictionary.h"
#include "configsupport.h"
#include "pagesupport.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainterPath>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtTest>

// The dictionary reads "language.json" next to the executable; the tests
// write their fixtures there and restore nothing else.
class TestTextDictionary : public QObject
{
    Q_OBJECT

    QString jsonPath() const { return QCoreApplication::applicationDirPath() + "/language.json"; }
    void writeJson(const QByteArray& text) { QVERIFY(writeWholeFile(jsonPath(), text)); }

    // Two value arrays, one per language; each entry pairs a key "str" with its text "lang". The
    // first array's texts equal their keys, the second gives English. The key "双" appears twice so
    // a test can see which entry wins.
    static QByteArray twoLanguages()
    {
        return R"({"types":[1,3],"values":[
            [{"str":"零","lang":"零"},{"str":"中文","lang":"中文"},{"str":"确定","lang":"确定"},{"str":"英文","lang":"英文"},{"str":"双","lang":"一"},{"str":"双","lang":"二"}],
            [{"str":"零","lang":"zero"},{"str":"中文","lang":"Chinese"},{"str":"确定","lang":"OK"},{"str":"英文","lang":"English"},{"str":"双","lang":"one"},{"str":"双","lang":"two"}]
        ]})";
    }

private slots:
    // Runs after every test function, so a fixture never leaks into the next test.
    void cleanup() { QFile::remove(jsonPath()); }

    void secondLanguage()
    {
        writeJson(twoLanguages());
        // Index 1 selects the second values array, so the lookups below return the English texts.
        loadTextDictionary(1);
        QCOMPARE(dictText("确定"), QString("OK"));
        // "零" is entry 0 of the array, and it reads empty even though the fixture gives it "zero".
        QCOMPARE(dictText("零"), QString()); // entry 0 reads empty
        QCOMPARE(dictText("没有"), QString());
        QVERIFY(!TextDictionary.contains("没有")); // a lookup adds nothing
        // Two entries share the key "双"; the later one, "two", replaces "one".
        QCOMPARE(dictText("双"), QString("two")); // later entry wins
        QCOMPARE(languageFilePath, jsonPath());
    }

    void languageNames()
    {
        writeJson(twoLanguages());
        loadTextDictionary(0);
        // Each name pairs a language index with a text chosen by "types": with types [1,3], entry
        // 1 of array 0 gives "中文" and entry 3 of array 1 gives "English".
        QCOMPARE(languageNameList.size(), 2);
        QCOMPARE(languageNameList[0], qMakePair(0, QString("中文")));
        QCOMPARE(languageNameList[1], qMakePair(1, QString("English")));
        QCOMPARE(dictText("确定"), QString("确定"));
    }

    void typesPickEntries()
    {
        // With types [0,3], entry 0 of array 0 names language 0 ("a0") and entry 3 of array 1
        // names language 1 ("b3"); the empty objects only fill positions 1 and 2.
        writeJson(R"({"types":[0,3],"values":[[{"lang":"a0"},{"lang":"a1"}],[{"lang":"b0"},{},{},{"lang":"b3"}]]})");
        loadTextDictionary(0);
        QCOMPARE(languageNameList.value(0).second, QString("a0"));
        QCOMPARE(languageNameList.value(1).second, QString("b3"));
    }

    void emptyOrMissingFileKeepsDictionary()
    {
        writeJson(twoLanguages());
        loadTextDictionary(1);
        // A file with no languages leaves the English dictionary loaded by index 1 in place.
        writeJson(R"({"types":[],"values":[]})");
        loadTextDictionary(0);
        QCOMPARE(dictText("确定"), QString("OK"));
        QFile::remove(jsonPath());
        loadTextDictionary(0);
        QCOMPARE(dictText("确定"), QString("OK"));
        // A missing file keeps the texts but leaves no language names.
        QVERIFY(languageNameList.isEmpty());
        writeJson("not json");
        loadTextDictionary(0);
        QCOMPARE(dictText("确定"), QString("OK"));
    }

    void indexBeyondFileEmptiesDictionary()
    {
        writeJson(twoLanguages());
        loadTextDictionary(1);
        // The file now has only one values array, so index 1 lies beyond it and the dictionary is
        // emptied instead of kept.
        writeJson(R"({"types":[0],"values":[[{"str":"a","lang":"a"},{"str":"确定","lang":"确定"}]]})");
        loadTextDictionary(1);
        QVERIFY(TextDictionary.isEmpty());
    }

    void translatorForLanguageZero()
    {
        // Language 0 gives Qt's own texts in Chinese; language 1 leaves Qt's source texts.
        loadTranslator(0);
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), QString("复制(&C)"));
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "Copy &Link Location"), QString("复制链接位置(&L)"));
        loadTranslator(1);
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), QString("&Copy"));
    }

    // Qt's own dialogs speak the language shown: Chinese for language 0,
    // English for language 1, also when the language changes while a
    // dialog is open.
    void qtDialogsFollowTheLanguage()
    {
        loadTranslator(0);
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::Directory);
        auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
        QVERIFY(lookIn);
        QCOMPARE(lookIn->text(), QString::fromUtf8("查找范围："));
        QCOMPARE(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->text(),
                 QString::fromUtf8("选择(&C)"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QString::fromUtf8("确定"));
        // The program's own edit-menu texts stay in force.
        QCOMPARE(QCoreApplication::translate("QLineEdit", "Select All"), QString::fromUtf8("选择全部"));

        loadTranslator(1);
        // The language change reaches the open dialog only through the event loop, so its label is
        // read after processing events.
        QCoreApplication::processEvents(); // the dialog's language change
        QCOMPARE(lookIn->text(), QString("Look in:"));
        QFileDialog english(nullptr, QString(), QDir::tempPath());
        english.setOption(QFileDialog::DontUseNativeDialog);
        english.setFileMode(QFileDialog::Directory);
        QCOMPARE(english.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open)->text(),
                 QString("&Choose"));
        loadTranslator(0);
        QCoreApplication::processEvents();
        QCOMPARE(lookIn->text(), QString::fromUtf8("查找范围："));
        // Leaves language 1 loaded when the test ends.
        loadTranslator(1);
    }

    // Every text of the built dictionary, in both languages, draws whole in
    // the program's font: no character of it falls on an empty glyph of the
    // font, which would show as a blank gap.
    void everyShownTextIsDrawable()
    {
        // The program's font must be set first, since the raw font below is taken from the
        // application font.
        QVERIFY(useProgramFont());
        const QRawFont font = QRawFont::fromFont(QApplication::font());
        QVERIFY(font.isValid());
        LanguageTables tables;
        QVERIFY(tables.load());
        QStringList blank;
        for (int language = 0; language < 2; ++language) {
            for (const QString& text : tables.languages[language]) {
                for (const QChar c : text) {
                    // Spaces have no outline, and a surrogate half cannot be looked up on its own,
                    // so both are skipped.
                    if (c.isSpace() || c.isSurrogate())
                        continue;
                    const QVector<quint32> glyphs = font.glyphIndexesForString(QString(c));
                    // Only characters that map to a nonzero glyph whose outline is empty are
                    // counted as blank.
                    if (!glyphs.isEmpty() && glyphs.first() != 0 && font.pathForGlyph(glyphs.first()).isEmpty())
                        blank << QStringLiteral("language %1: \"%2\" (U+%3)").arg(language).arg(text).arg(c.unicode(), 4, 16, QLatin1Char('0'));
                }
            }
        }
        QVERIFY2(blank.isEmpty(), qPrintable(blank.join("\n")));
    }

    void retranslateEventType() { QCOMPARE(int(RetranslateEvent().type()), 1012); }

    // The language page offers only the languages the file names.
    void languagePageBoxes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<bool>>("enabled");
        // Rows: the one-language file leaves the second box unnamed and disabled; in the last row
        // entry 1 of array 1 has a key but no "lang", so language 1 has no name either.
        QTest::newRow("two languages") << twoLanguages() << QStringList{"中文", "English"} << QList<bool>{true, true};
        QTest::newRow("one language") << QByteArray(R"({"types":[1],"values":[[{"str":"零"},{"str":"中文","lang":"中文"}]]})")
                                      << QStringList{"中文", ""} << QList<bool>{true, false};
        QTest::newRow("second without a name")
            << QByteArray(R"({"types":[0,1],"values":[[{"lang":"中文"}],[{"lang":"x"},{"str":"英文"}]]})")
            << QStringList{"中文", ""} << QList<bool>{true, false};
    }
    void languagePageBoxes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, names);
        QFETCH(QList<bool>, enabled);
        writeJson(json);
        loadTextDictionary(0);
        LanguageSetting page;
        const QList<QCheckBox*> boxes = page.findChildren<QCheckBox*>();
        // The page must hold exactly two boxes, checked in child order against names and enabled.
        QCOMPARE(boxes.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(boxes[i]->text(), names[i]);
            QCOMPARE(boxes[i]->isEnabled(), enabled[i]);
        }
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Registers the upsresources resource after the application exists and before any test runs.
    Q_INIT_RESOURCE(upsresources);
    TestTextDictionary test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_textdictionary.moc"
