// Every source text that the code passes to the dictionary must be present
// in the built "language.json" for both languages: a missing text shows
// as an empty label.

#include "configsupport.h"

#include <QDirIterator>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestLanguageCoverage : public QObject
{
    Q_OBJECT
private slots:
    void everyDictionaryTextIsTranslated()
    {
        LanguageTables tables;
        QVERIFY(tables.load());
        const auto& languages = tables.languages;
        // Language 0 shows the source texts, ℃ as °C (the program's font
        // draws no ℃), or the Chinese text that a table names in a third column.
        QHash<QString, QString> ownChinese;
        QDirIterator tablesIt(QStringLiteral(UPS_SOURCE_ROOT) + "/resources/lang", {"*.tsv"}, QDir::Files);
        while (tablesIt.hasNext()) {
            QFile table(tablesIt.next());
            QVERIFY(table.open(QIODevice::ReadOnly));
            for (const QString& line : QString::fromUtf8(table.readAll()).split('\n')) {
                const QStringList parts = line.trimmed().split('\t');
                if (parts.size() == 3 && !line.startsWith('#'))
                    ownChinese.insert(parts.at(0), parts.at(2));
            }
        }
        QCOMPARE(languages[0].value(QStringLiteral("密码一致")), QStringLiteral("两次密码不一致"));
        for (auto it = languages[0].cbegin(); it != languages[0].cend(); ++it)
            QCOMPARE(it.value(),
                     QString(ownChinese.value(it.key(), it.key())).replace(QChar(0x2103), QStringLiteral("\u00b0C")));

        const QRegularExpression call(QStringLiteral("dictText\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\"\\s*\\)"));
        const QStringList folders = {"app", "frame", "model", "link", "decode", "widgets", "monitor", "flowchart",
                                     "faultwave", "settings", "security", "host", "maintenance", "records"};
        QSet<QString> texts;
        for (const QString& folder : folders) {
            QDirIterator it(QStringLiteral(UPS_SOURCE_ROOT) + "/" + folder, {"*.cpp", "*.h"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile src(it.next());
                QVERIFY(src.open(QIODevice::ReadOnly));
                const QString code = QString::fromUtf8(src.readAll());
                auto matches = call.globalMatch(code);
                while (matches.hasNext())
                    texts.insert(matches.next().captured(1));
            }
        }
        QStringList missing;
        for (const QString& text : qAsConst(texts)) {
            if (!tables.translates(text))
                missing << text;
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("not in language.json: " + missing.join(" | ")));
    }

    // "设置" is the menu's "Settings"; buttons that write or store a value
    // show the same Chinese word under keys of their own.
    void setButtonsAreNotSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::newRow("menu") << "设置" << "Settings";
        QTest::newRow("register write") << "设置寄存器按钮" << "Set";
        QTest::newRow("tray option") << "设置选项按钮" << "Apply";
    }
    void setButtonsAreNotSettings()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        LanguageTables tables;
        QVERIFY(tables.load());
        QCOMPARE(tables.languages[0].value(key), QString("设置"));
        QCOMPARE(tables.languages[1].value(key), english);
    }
};

QTEST_GUILESS_MAIN(TestLanguageCoverage)
#include "tst_languagecoverage.moc"
