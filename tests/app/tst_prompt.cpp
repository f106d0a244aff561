#include "app/retranslate.h"
#include "app/textdictionary.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

namespace {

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
        QCOMPARE(recorder.prompts()[1], qMakePair(QString("PROMPT"), QString("text")));
    }

    void retranslateReachesEveryWidget()
    {
        RetranslateCounter top;
        auto* child = new RetranslateCounter;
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
