// The page navigator: which page numbers its labels show for a block
// size, a page count and a current page (as a rule and on the widget),
// clicks, the page edit, clamping, the signal and the language change.

#include "app/textdictionary.h"
#include "widgets/extendpagenavigator.h"
#include "widgets/pagenavigatorrules.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The shown page labels as one text per block container ("1 2 3"), the
// hidden ones left out.
struct ShownLabels {
    // Holds exactly three entries, one per block, with an empty string for a block that has no
    // visible label.
    QStringList blocks;
    // Whether the marker between the first and middle blocks is visible; rightGap does the same
    // for the middle and last blocks.
    bool leftGap = false;
    bool rightGap = false;
    // The texts of visible labels marked as the current page; the tests expect exactly one.
    QStringList current;
};

// shownLabels reads this list by index as three runs of blockSize labels, so it expects 3 ×
// blockSize labels in block order.
QList<QLabel*> pageLabels(const ExtendPagenavigator& navigator)
{
    return navigator.findChildren<QLabel*>(QStringLiteral("PageLabel"));
}

// Returns null when no label has that object name.
QLabel* part(const ExtendPagenavigator& navigator, const char* name)
{
    return navigator.findChild<QLabel*>(QLatin1String(name));
}

QLineEdit* pageEdit(const ExtendPagenavigator& navigator)
{
    return navigator.findChild<QLineEdit*>(QStringLiteral("PageEdit"));
}

// Block k covers label indexes k·b to k·b + b − 1; with b = 3, labels 3, 4 and 5 form the middle
// block. A label counts as current when its currentPage property reads as the text true.
ShownLabels shownLabels(const ExtendPagenavigator& navigator)
{
    ShownLabels shown;
    const QList<QLabel*> labels = pageLabels(navigator);
    const int b = navigator.blockSize();
    for (int block = 0; block < 3; ++block) {
        QStringList texts;
        for (int i = block * b; i < (block + 1) * b; ++i) {
            QLabel* label = labels.at(i);
            if (label->isHidden())
                continue;
            texts << label->text();
            if (label->property("currentPage").toString() == QLatin1String("true"))
                shown.current << label->text();
        }
        shown.blocks << texts.join(' ');
    }
    shown.leftGap = !part(navigator, "LeftGap")->isHidden();
    shown.rightGap = !part(navigator, "RightGap")->isHidden();
    return shown;
}

// Builds the same summary from the pure layout rule, so the rule and the widget are checked
// against one table.
ShownLabels shownLabels(const PageLabelLayout& layout, int blockSize)
{
    ShownLabels shown;
    for (int block = 0; block < 3; ++block) {
        QStringList texts;
        for (int i = block * blockSize; i < (block + 1) * blockSize; ++i) {
            if (!layout.visible.at(i))
                continue;
            texts << layout.texts.at(i);
            if (layout.current.at(i))
                shown.current << layout.texts.at(i);
        }
        shown.blocks << texts.join(' ');
    }
    shown.leftGap = layout.leftGap;
    shown.rightGap = layout.rightGap;
    return shown;
}

// Returns the first visible label whose text is that page number, or null when that page is not
// shown.
QLabel* labelOfPage(const ExtendPagenavigator& navigator, int page)
{
    for (QLabel* label : pageLabels(navigator)) {
        if (!label->isHidden() && label->text() == QString::number(page))
            return label;
    }
    return nullptr;
}

} // namespace

class TestPageNavigator : public QObject
{
    Q_OBJECT
private:
    void layoutTable()
    {
        // Shared by layoutRule and labels, so the rule and the widget must agree on every row.
        QTest::addColumn<int>("blockSize");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("current");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<bool>("leftGap");
        QTest::addColumn<bool>("rightGap");

        const QStringList none = {"", "", ""};
        // Beyond three blocks, the first and last blocks hold the first and last b pages. The
        // middle block holds b pages centred on the current one, starting no lower than page b + 1
        // and ending no higher than pages − b, and a gap shows wherever pages between two blocks
        // are hidden. Here b = 5, 30 pages, page 15: the middle block is 13..17, and pages 6..12
        // and 18..25 are hidden behind the gaps.
        QTest::newRow("block 5, 30 pages, middle") << 5 << 30 << 15
                                                   << QStringList{"1 2 3 4 5", "13 14 15 16 17", "26 27 28 29 30"}
                                                   << true << true;
        QTest::newRow("block 3, 12 pages, near the end")
            << 3 << 12 << 11 << QStringList{"1 2 3", "7 8 9", "10 11 12"} << true << false;
        // A navigator with one page shows only label 1 and leaves the other blocks empty.
        QTest::newRow("new navigator") << 3 << 1 << 1 << QStringList{"1", "", ""} << false << false;
        // Up to 3 × blockSize pages, every page is shown in order, filling the blocks from the
        // left, with no gaps.
        QTest::newRow("7 pages fit") << 3 << 7 << 4 << QStringList{"1 2 3", "4 5 6", "7"} << false << false;
        QTest::newRow("9 pages fit exactly")
            << 3 << 9 << 9 << QStringList{"1 2 3", "4 5 6", "7 8 9"} << false << false;
        // Past that, the middle block never starts before page b + 1: page 1 of 10 gets 4 5 6, and
        // the hidden page 7 brings the right gap.
        QTest::newRow("10 pages, first page")
            << 3 << 10 << 1 << QStringList{"1 2 3", "4 5 6", "8 9 10"} << false << true;
        QTest::newRow("near the start, last such page")
            << 3 << 20 << 5 << QStringList{"1 2 3", "4 5 6", "18 19 20"} << false << true;
        // Pages 5 and 6 form the lower boundary. Page 5 still gets 4 5 6 right after the first
        // block, while page 6 centres to 5 6 7 and hides page 4, so the left gap appears.
        QTest::newRow("middle, first such page")
            << 3 << 20 << 6 << QStringList{"1 2 3", "5 6 7", "18 19 20"} << true << true;
        QTest::newRow("20 pages, page 10")
            << 3 << 20 << 10 << QStringList{"1 2 3", "9 10 11", "18 19 20"} << true << true;
        // Pages 15 and 16 form the upper boundary: 14 15 16 leaves page 17 hidden, while 15 16 17
        // reaches the last block. Later pages keep 15 16 17, as the last-page row shows.
        QTest::newRow("middle, last such page")
            << 3 << 20 << 15 << QStringList{"1 2 3", "14 15 16", "18 19 20"} << true << true;
        QTest::newRow("near the end, first such page")
            << 3 << 20 << 16 << QStringList{"1 2 3", "15 16 17", "18 19 20"} << true << false;
        QTest::newRow("last page") << 3 << 20 << 20 << QStringList{"1 2 3", "15 16 17", "18 19 20"} << true
                                   << false;
        QTest::newRow("block 5, page in the first block")
            << 5 << 30 << 2 << QStringList{"1 2 3 4 5", "6 7 8 9 10", "26 27 28 29 30"} << false << true;
        // For block 7 and page 50, the middle block 47..53 has three pages on each side of 50.
        QTest::newRow("block 7, 100 pages, page 50")
            << 7 << 100 << 50
            << QStringList{"1 2 3 4 5 6 7", "47 48 49 50 51 52 53", "94 95 96 97 98 99 100"} << true << true;
    }

private slots:
    void init()
    {
        // Clears the translation table before each test so entries made in retranslates do not
        // leak into other tests.
        TextDictionary.clear();
    }

    void layoutRule_data() { layoutTable(); }
    void layoutRule()
    {
        QFETCH(int, blockSize);
        QFETCH(int, pages);
        QFETCH(int, current);
        QFETCH(QStringList, blocks);
        QFETCH(bool, leftGap);
        QFETCH(bool, rightGap);
        // pageLabelLayout is called directly, without a widget; its visible, texts and current
        // lists are indexed the same way as the labels.
        const ShownLabels shown = shownLabels(pageLabelLayout(blockSize, pages, current), blockSize);
        QCOMPARE(shown.blocks, blocks);
        QCOMPARE(shown.leftGap, leftGap);
        QCOMPARE(shown.rightGap, rightGap);
        QCOMPARE(shown.current, QStringList{QString::number(current)});
    }

    void labels_data() { layoutTable(); }
    void labels()
    {
        QFETCH(int, blockSize);
        QFETCH(int, pages);
        QFETCH(int, current);
        QFETCH(QStringList, blocks);
        QFETCH(bool, leftGap);
        QFETCH(bool, rightGap);
        ExtendPagenavigator navigator(blockSize);
        QSignalSpy changed(&navigator, &ExtendPagenavigator::sigCurPageChanged);
        navigator.setMaxPage(pages);
        navigator.setCurrentPage(current);
        QCOMPARE(navigator.getCurrentPage(), current);
        const ShownLabels shown = shownLabels(navigator);
        QCOMPARE(shown.blocks, blocks);
        QCOMPARE(shown.leftGap, leftGap);
        QCOMPARE(shown.rightGap, rightGap);
        QCOMPARE(shown.current, QStringList{QString::number(current)});
        QVERIFY(changed.isEmpty()); // the owner's own moves are not announced
        // Every page label and both arrows carry the dynamic property page with the text true.
        for (QLabel* label : pageLabels(navigator))
            QCOMPARE(label->property("page").toString(), QStringLiteral("true"));
        QCOMPARE(part(navigator, "PreviousPage")->property("page").toString(), QStringLiteral("true"));
        QCOMPARE(part(navigator, "NextPage")->property("page").toString(), QStringLiteral("true"));
    }

    // The navigator always has three blocks. Sizes under 3 become 3 and an even size goes up to
    // the next odd one, e.g. 4 becomes 5, giving 15 labels.
    void blockSizes_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("labels");
        QTest::newRow("0") << 0 << 9;
        QTest::newRow("2") << 2 << 9;
        QTest::newRow("3") << 3 << 9;
        QTest::newRow("4") << 4 << 15;
        QTest::newRow("5") << 5 << 15;
        QTest::newRow("6") << 6 << 21;
    }
    void blockSizes()
    {
        QFETCH(int, requested);
        QFETCH(int, labels);
        ExtendPagenavigator navigator(requested);
        QCOMPARE(pageLabels(navigator).size(), labels);
        // A new navigator has one page and stands on it.
        QCOMPARE(navigator.getMaxPage(), 1);
        QCOMPARE(navigator.getCurrentPage(), 1);
    }

    void currentLabelIsRestyled()
    {
        ExtendPagenavigator navigator(5);
        navigator.setMaxPage(30);
        navigator.setCurrentPage(15);
        QLabel* label = labelOfPage(navigator, 15);
        QVERIFY(label);
        QCOMPARE(label->property("currentPage").toString(), QStringLiteral("true"));
        QCOMPARE(label->styleSheet(), QStringLiteral("/**/"));
        QCOMPARE(labelOfPage(navigator, 14)->property("currentPage").toString(), QStringLiteral("false"));
        QVERIFY(navigator.styleSheet().contains("QLabel[currentPage=\"true\"]"));
        QVERIFY(navigator.styleSheet().contains("rgb(190,0,0)"));
    }

    void clickingPages()
    {
        ExtendPagenavigator navigator(3);
        navigator.setMaxPage(20);
        navigator.show();
        QSignalSpy changed(&navigator, &ExtendPagenavigator::sigCurPageChanged);
        QLineEdit* edit = pageEdit(navigator);
        // Typing text first lets the click below show that picking a page empties the edit.
        edit->setText("4");

        // Page 19 is visible because on page 1 of 20 the last block is 18 19 20.
        QTest::mouseClick(labelOfPage(navigator, 19), Qt::LeftButton);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.takeFirst().at(0).toInt(), 19);
        QCOMPARE(navigator.getCurrentPage(), 19);
        QVERIFY(edit->text().isEmpty());

        // Any button; the page already current says nothing.
        QTest::mouseClick(labelOfPage(navigator, 19), Qt::RightButton);
        QVERIFY(changed.isEmpty());

        QTest::mouseClick(part(navigator, "PreviousPage"), Qt::LeftButton);
        QCOMPARE(changed.takeFirst().at(0).toInt(), 18);
        QTest::mouseClick(part(navigator, "NextPage"), Qt::LeftButton);
        QTest::mouseClick(part(navigator, "NextPage"), Qt::LeftButton);
        QTest::mouseClick(part(navigator, "NextPage"), Qt::LeftButton);
        QCOMPARE(changed.size(), 2); // 19, 20, then nothing past the last page
        QCOMPARE(changed.at(1).at(0).toInt(), 20);
        QCOMPARE(navigator.getCurrentPage(), 20);

        // setCurrentPage without the flag moves quietly, and the spy is cleared so only the arrow
        // click below counts.
        navigator.setCurrentPage(1);
        changed.clear();
        // On page 1 the previous arrow neither moves nor emits.
        QTest::mouseClick(part(navigator, "PreviousPage"), Qt::LeftButton);
        QVERIFY(changed.isEmpty());
        QCOMPARE(navigator.getCurrentPage(), 1);

        // The gaps are no buttons.
        QTest::mouseClick(part(navigator, "RightGap"), Qt::LeftButton);
        QVERIFY(changed.isEmpty());
    }

    void typingAPage_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        // A press on the keypad carries KeypadModifier, so Enter is sent with it.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void typingAPage()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ExtendPagenavigator navigator(3);
        navigator.setMaxPage(20);
        navigator.show();
        QSignalSpy changed(&navigator, &ExtendPagenavigator::sigCurPageChanged);
        QLineEdit* edit = pageEdit(navigator);

        // Types the page number; the key sent next is what accepts it.
        QTest::keyClicks(edit, "7");
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.takeFirst().at(0).toInt(), 7);
        QCOMPARE(navigator.getCurrentPage(), 7);
        QCOMPARE(edit->text(), QStringLiteral("7")); // the edit keeps its text

        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(changed.isEmpty()); // already there

        // Beyond the last page: the last page.
        edit->setText("250");
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // 250 is beyond the 20 pages, so it is clamped to the last page.
        QCOMPARE(changed.takeFirst().at(0).toInt(), 20);

        // An empty edit asks for page 1.
        edit->clear();
        QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(changed.takeFirst().at(0).toInt(), 1);

        // Other keys do not move.
        edit->setText("3");
        QTest::keyClick(edit, Qt::Key_Tab);
        QVERIFY(changed.isEmpty());

        // A click on a page afterwards clears the edit.
        QTest::mouseClick(labelOfPage(navigator, 2), Qt::LeftButton);
        QVERIFY(edit->text().isEmpty());
        // Page 2 is visible because, after page 1 was chosen, the first block is 1 2 3.
        QCOMPARE(changed.takeFirst().at(0).toInt(), 2);
    }

    void editAcceptsOnlyPageNumbers()
    {
        ExtendPagenavigator navigator(3);
        navigator.show();
        QLineEdit* edit = pageEdit(navigator);
        // Letters, the minus sign and the dot are all rejected, which leaves the edit empty.
        QTest::keyClicks(edit, "a-x.");
        QVERIFY(edit->text().isEmpty());
        QTest::keyClicks(edit, "100000001");
        // The nine-digit number is not taken in full: whatever stays in the edit is at most
        // 10,000,000.
        QVERIFY(edit->text().toLongLong() <= 10000000);
        QVERIFY(edit->validator());
    }

    void setMaxPage()
    {
        ExtendPagenavigator navigator(3);
        QSignalSpy changed(&navigator, &ExtendPagenavigator::sigCurPageChanged);
        navigator.setMaxPage(12);
        // The second argument asks for the signal, so this move is announced once.
        navigator.setCurrentPage(8, true);
        QCOMPARE(changed.size(), 1);

        navigator.setMaxPage(12); // same count: stays on page 8
        QCOMPARE(navigator.getCurrentPage(), 8);

        navigator.setMaxPage(30); // another count: back to page 1, quietly
        QCOMPARE(navigator.getMaxPage(), 30);
        QCOMPARE(navigator.getCurrentPage(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(shownLabels(navigator).current, QStringList{"1"});

        // A negative count becomes one page, showing only label 1.
        navigator.setMaxPage(-4);
        QCOMPARE(navigator.getMaxPage(), 1);
        QCOMPARE(shownLabels(navigator).blocks, (QStringList{"1", "", ""}));
    }

    void setCurrentPageClamps()
    {
        ExtendPagenavigator navigator(3);
        navigator.setMaxPage(5);
        QSignalSpy changed(&navigator, &ExtendPagenavigator::sigCurPageChanged);
        // 99 is clamped to the last page, 5, and emitted as 5 because the flag is set. −3 becomes
        // page 1 with the flag clear, so nothing more is emitted.
        navigator.setCurrentPage(99, true);
        QCOMPARE(navigator.getCurrentPage(), 5);
        navigator.setCurrentPage(-3, false);
        QCOMPARE(navigator.getCurrentPage(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 5);
    }

    void retranslates()
    {
        // The prefix and suffix texts are looked up under the keys 第 and 页. The prefix gets a
        // space after it and the suffix one before it.
        TextDictionary.insert("第", "第");
        TextDictionary.insert("页", "页");
        ExtendPagenavigator navigator(3);
        QCOMPARE(part(navigator, "PagePrefix")->text(), QStringLiteral("第 "));
        QCOMPARE(part(navigator, "PageSuffix")->text(), QStringLiteral(" 页"));
        TextDictionary.insert("第", "Go to");
        TextDictionary.insert("页", "page");
        // The navigator is expected to handle the event so that sendEvent returns true, and to
        // rebuild both texts from the changed table.
        RetranslateEvent event;
        QVERIFY(QCoreApplication::sendEvent(&navigator, &event));
        QCOMPARE(part(navigator, "PagePrefix")->text(), QStringLiteral("Go to "));
        QCOMPARE(part(navigator, "PageSuffix")->text(), QStringLiteral(" page"));
    }
};

QTEST_MAIN(TestPageNavigator)
#include "tst_pagenavigator.moc"
