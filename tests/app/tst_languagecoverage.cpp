// Every source text that the code passes to the dictionary must be present
// in the built "language.json" for both languages: a missing text shows
// as an empty label.

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class TestLanguageCoverage : public QObject
{
    Q_OBJECT
private slots:
    void everyDictionaryTextIsTranslated()
    {
        QFile file(QStringLiteral(UPS_BIN_DIR) + "/language.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonArray values = root.value("values").toArray();
        QCOMPARE(values.size(), 2);
        QHash<QString, QString> languages[2];
        for (int i = 0; i < 2; ++i) {
            const QJsonArray entries = values.at(i).toArray();
            for (int k = 1; k < entries.size(); ++k) {
                const QJsonObject e = entries.at(k).toObject();
                languages[i].insert(e.value("str").toString(), e.value("lang").toString());
            }
        }
        for (auto it = languages[0].cbegin(); it != languages[0].cend(); ++it)
            QCOMPARE(it.value(), it.key()); // language 0 shows the source texts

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
            if (languages[0].value(text).isEmpty() || languages[1].value(text).isEmpty())
                missing << text;
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable("not in language.json: " + missing.join(" | ")));
    }
};

QTEST_GUILESS_MAIN(TestLanguageCoverage)
#include "tst_languagecoverage.moc"
