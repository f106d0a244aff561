// The user-manual page offscreen with the built dictionary: nine notes in
// key order, read-only, and the same after language switches; a note the
// dictionary lacks leaves an empty paragraph.

#include "maintenance/helperwgt.h"

#include "app/textdictionary.h"
#include "pagesupport.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

QStringList paragraphs(const QTextEdit* view)
{
    QStringList list;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        list << block.text();
    return list;
}

QStringList notes()
{
    QStringList list;
    for (const char* key : HelperWgt::kNoteKeys)
        list << dictText(key);
    return list;
}

} // namespace

class TestHelperWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        QVERIFY(installLanguageFile(0));
    }

    void nineNotes()
    {
        HelperWgt page;
        QCOMPARE(page.size(), QSize(650, 520));
        QTextEdit* view = page.textView();
        QCOMPARE(view->objectName(), QString("InfoLineEdit"));
        QVERIFY(view->isReadOnly());
        QVERIFY(view->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(view->document()->metaInformation(QTextDocument::DocumentTitle), QString("软件使用说明"));
        const QStringList shown = paragraphs(view);
        QCOMPARE(shown.size(), 9);
        QCOMPARE(shown, notes());
        // Language 0 shows each note's own Chinese text, not its key.
        QVERIFY(shown.first().startsWith(QString("一、")));
        QVERIFY(shown.last().startsWith(QString("九、")));
        for (const QString& note : shown)
            QVERIFY(note.size() > 40);
        // The view opens at the first note.
        QCOMPARE(view->textCursor().position(), 0);
    }

    void languageSwitches()
    {
        HelperWgt page;
        for (int language : {1, 0, 1}) {
            loadTextDictionary(language);
            RetranslateEvent retranslate;
            QVERIFY(QCoreApplication::sendEvent(&page, &retranslate));
            const QStringList shown = paragraphs(page.textView());
            QCOMPARE(shown.size(), 9);
            QCOMPARE(shown, notes());
            QCOMPARE(shown.first().startsWith("1. "), language == 1);
            QCOMPARE(page.textView()->document()->metaInformation(QTextDocument::DocumentTitle),
                     dictText("软件使用说明"));
        }
        loadTextDictionary(0);
    }

    // A missing note is an empty paragraph in its place.
    void missingNote()
    {
        TextDictionary.remove(QString("说明三"));
        HelperWgt page;
        const QStringList shown = paragraphs(page.textView());
        QCOMPARE(shown.size(), 9);
        QCOMPARE(shown.at(2), QString());
        QVERIFY(!shown.at(1).isEmpty());
        QVERIFY(!shown.at(3).isEmpty());
        loadTextDictionary(0);
    }

    void okHides()
    {
        HelperWgt page;
        page.show();
        page.OkBtnClicked();
        QVERIFY(!page.isVisible());
    }
};

QTEST_MAIN(TestHelperWgt)
#include "tst_helperwgt.moc"
