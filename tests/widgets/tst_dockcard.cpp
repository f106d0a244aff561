// The dock card the monitoring pages build their tables and curves in.

#include "app/textdictionary.h"
#include "pagesupport.h"
#include "widgets/dockcard.h"

#include <QDockWidget>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

class TestDockCard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initProgramResources(); }
    // Clearing the dictionary before every test keeps translations inserted by one test from
    // reaching the next.
    void init() { TextDictionary.clear(); }

    void buildsTheCard()
    {
        TextDictionary.insert("整机状态", "System status");
        QWidget page;
        // The table is created without a parent; makeDockCard reparents it into the card's content
        // widget, so the page ends up owning it.
        auto* table = new QTableWidget;
        // The title is given as a dictionary key, and the button shows its translation.
        const DockCard card = makeDockCard(&page, ":/eZEV/Table.png", table, "整机状态");

        QVERIFY(card.dock);
        QCOMPARE(card.dock->parentWidget(), &page);
        // With no features and no allowed area, the card cannot be moved, floated or closed.
        QCOMPARE(card.dock->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(card.dock->allowedAreas(), Qt::NoDockWidgetArea);
        QVERIFY(card.dock->testAttribute(Qt::WA_TranslucentBackground));

        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(card.dock->graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->offset(), QPointF(0, 0));
        QCOMPARE(shadow->color(), QColor("#444444"));
        QCOMPARE(shadow->blurRadius(), 15.0);

        // The dock's own title bar is replaced by the returned button, so card.titleBtn and
        // titleBarWidget() are the same object.
        QCOMPARE(card.dock->titleBarWidget(), card.titleBtn);
        QCOMPARE(card.titleBtn->objectName(), QStringLiteral("ExtendDockTitleBtn"));
        QCOMPARE(card.titleBtn->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QCOMPARE(card.titleBtn->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(card.titleBtn->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(card.titleBtn->iconSize(), QSize(30, 30));
        QVERIFY(!card.titleBtn->icon().isNull());
        QCOMPARE(card.titleBtn->text(), QStringLiteral("System status"));

        QCOMPARE(card.dock->widget(), card.content);
        QCOMPARE(card.content->objectName(), QStringLiteral("DockContentWgt"));
        QCOMPARE(card.content->layout(), card.contentLayout);
        QCOMPARE(card.contentLayout->spacing(), 0);
        QCOMPARE(card.contentLayout->contentsMargins(), QMargins(0, 0, 0, 0));
        // The content widget goes in the top-left grid cell, with no spacing or margins around it.
        QCOMPARE(card.contentLayout->itemAtPosition(0, 0)->widget(), table);
        QCOMPARE(table->parentWidget(), card.content);
    }

    void titleLaterAndAgain()
    {
        QWidget page;
        // Without content or a title, the card has an icon but an empty grid and an empty button
        // text.
        const DockCard card = makeDockCard(&page, ":/eZEV/LinePic.png");
        QVERIFY(card.titleBtn->text().isEmpty()); // pages name their cards once they show data
        QCOMPARE(card.contentLayout->count(), 0);
        QVERIFY(!card.titleBtn->icon().isNull());

        TextDictionary.insert("旁路", "Bypass");
        setDockCardTitle(card, "旁路");
        QCOMPARE(card.titleBtn->text(), QStringLiteral("Bypass"));
        // Overwriting the entry and calling setDockCardTitle again shows that each call looks the
        // key up anew.
        TextDictionary.insert("旁路", "旁路");
        setDockCardTitle(card, "旁路");
        QCOMPARE(card.titleBtn->text(), QStringLiteral("旁路"));
    }

    void theHalvesAlone()
    {
        QWidget manager;
        QDockWidget dock(&manager);
        // makeDockTitleBtn installs the button as the dock's title bar even when the title is
        // empty.
        QToolButton* button = makeDockTitleBtn(&dock, ":/eZEV/Table.png", QString());
        QCOMPARE(dock.titleBarWidget(), button);
        QCOMPARE(button->objectName(), QStringLiteral("ExtendDockTitleBtn"));
        // addCardShadow also works on a plain widget that is not a dock.
        addCardShadow(&manager);
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(manager.graphicsEffect());
        QVERIFY(shadow);
        QCOMPARE(shadow->blurRadius(), 15.0);
    }
};

QTEST_MAIN(TestDockCard)
#include "tst_dockcard.moc"
