/*
 * Checks how the program's prompts behave: the title recorded for a shown prompt box, the size of
 * the styled information box against its title and button text, and delivery of retranslate events
 * to a widget and its child. The box test swaps in the program's real boxes and puts the earlier
 * prompt handler back afterwards.
 */
#include "app/promptboxes.h"
#include "app/retranslate.h"
#include "app/textdictionary.h"
#include "pagesupport.h"
#include "testsupport.h"

#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QtTest>

namespace {

// Counts each RetranslateEvent it receives and still passes every event to QLabel, so the label's
// normal handling is kept.
class RetranslateCounter : public QLabel
{
public:
    int count = 0;
    bool event(QEvent* e) override
    {
        if (e->type() == RetranslateEvent::EventType)
            ++count;
        return QLabel::event(e);
    }
};

} // namespace

class TestPrompt : public QObject
{
    Q_OBJECT
private slots:
    void promptBoxTitleIsNeverTranslated()
    {
        PromptRecorder recorder;
        showPromptBox(dictText("创建设备"));
        showPromptBox("text");
        QCOMPARE(recorder.prompts().size(), 2);
        // Only the second prompt's title and text are compared, against the fixed title "PROMPT".
        QCOMPARE(recorder.prompts()[1], qMakePair(QString("PROMPT"), QString("text")));
    }

    // The program's box: wide enough for its title beside the frame's icon
    // and buttons, and its button shows its whole text.
    void boxShowsTitleAndButtonWhole_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("prompt, short text") << "PROMPT" << "OK";
        QTest::newRow("prompt, Chinese text") << "PROMPT" << "创建设备";
        QTest::newRow("long title") << "A considerably longer window title" << "x";
    }
    void boxShowsTitleAndButtonWhole()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        initProgramResources();
        qApp->setStyleSheet(QString::fromLatin1(readWholeFile(QStringLiteral(UPS_BIN_DIR) + "/Config/QSS/stylesheet.qss")));
        // Clearing the handler and installing the program's boxes makes showInformationBox open a
        // real QMessageBox; the earlier handler is put back near the end.
        const PromptHandler previous = setPromptHandler(nullptr);
        installPromptBoxes();
        bool seen = false;
        whenModalShows<QMessageBox>([&](QMessageBox* box) {
            seen = true;
            QCOMPARE(box->windowTitle(), title);
            // The 150 extra pixels leave room for the frame's icon and buttons beside the title.
            QVERIFY2(box->width() >= box->fontMetrics().horizontalAdvance(title) + 150,
                     qPrintable(QString::number(box->width())));
            const QList<QAbstractButton*> buttons = box->buttons();
            QCOMPARE(buttons.size(), 1);
            for (QAbstractButton* b : buttons)
                QVERIFY2(b->width() >= b->sizeHint().width() && b->width() >= b->fontMetrics().horizontalAdvance(b->text()),
                         qPrintable(b->text()));
            // Accepting closes the modal box so that showInformationBox returns; `seen` proves the
            // callback ran.
            box->accept();
        });
        showInformationBox(title, text);
        QVERIFY(seen);
        setPromptHandler(previous);
        qApp->setStyleSheet(QString());
    }

    void retranslateReachesEveryWidget()
    {
        RetranslateCounter top;
        auto* child = new RetranslateCounter;
        // Parenting the child shows that the events reach widgets below the top one too.
        child->setParent(&top);
        postRetranslateEvents();
        QCOMPARE(top.count, 0); // posted, not sent
        QCoreApplication::processEvents();
        QCOMPARE(top.count, 1);
        QCOMPARE(child->count, 1);
    }
};

QTEST_MAIN(TestPrompt)
#include "tst_prompt.moc"
