// The setting row form in a real window on an X display: focus moving
// between its line editors keeps and restores their texts, typing goes
// through the validators, and the wheel over a combo box changes nothing.
// Needs DISPLAY (./test.sh starts Xvfb); skipped without one.

#include "rowformsupport.h"

#include "app/textdictionary.h"
#include "pagesupport.h"

#include <QApplication>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest>

using namespace EXmlParser;

class TestSettingRowsFormXvfb : public QObject
{
    Q_OBJECT
    HookedRowsForm* form = nullptr;
    QList<SettingInfo> items;

    QLineEdit* editAt(int row) const { return qobject_cast<QLineEdit*>(form->table()->cellWidget(row, 2)); }

    // Moves the keyboard focus to the editor, as a click would.
    static bool focus(QWidget* w)
    {
        w->setFocus(Qt::MouseFocusReason);
        return QTest::qWaitFor([w] { return w->hasFocus(); }, 5000);
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display (./test.sh starts Xvfb)");
        QVERIFY(installLanguageFile(0));
    }

    void init()
    {
        form = new HookedRowsForm;
        items = {lineItem("volt", "220", "^[0-9]{3}$"), lineItem("count", "50", "^[0-9]{1,3}$"),
                 lineItem("range", "3"),
                 rowItem("combo", "ComboBox", "1", {"a", "b", "c"}, {"0", "1", "2"})};
        form->buildItems(items);
        form->loadValues(items);
        form->resize(600, 300);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
    }
    void cleanup()
    {
        delete form;
        form = nullptr;
    }

    void focusWithoutTypingRestoresTheText()
    {
        QVERIFY(focus(editAt(0)));
        QCOMPARE(editAt(0)->text(), QString());
        QCOMPARE(editAt(0)->property("Contents").toString(), QString("220"));
        QVERIFY(focus(editAt(1)));
        QCOMPARE(editAt(0)->text(), QString("220"));
        QVERIFY(focus(editAt(0)));
        QList<SettingInfo> changed;
        form->collectChangedItems(items, changed);
        QVERIFY(changed.isEmpty());
    }

    void typedTextThroughTheValidator()
    {
        // Incomplete for its pattern: rolled back.
        QVERIFY(focus(editAt(0)));
        QTest::keyClicks(editAt(0), "23");
        QVERIFY(focus(editAt(1)));
        QCOMPARE(editAt(0)->text(), QString("220"));
        // Letters never get in; digits do. "050" against "50" is a change.
        QTest::keyClicks(editAt(1), "0x5y0");
        QCOMPARE(editAt(1)->text(), QString("050"));
        QVERIFY(focus(editAt(0)));
        QCOMPARE(editAt(1)->text(), QString("050"));
        QList<SettingInfo> changed;
        form->collectChangedItems(items, changed);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).value, QString("050"));
    }

    void rangeRuleInPlaceOfTheValidator()
    {
        QVERIFY(focus(editAt(2)));
        QTest::keyClicks(editAt(2), "11");
        QVERIFY(focus(editAt(0)));
        QCOMPARE(editAt(2)->text(), QString("3"));
        QVERIFY(focus(editAt(2)));
        QTest::keyClicks(editAt(2), "7");
        QVERIFY(focus(editAt(0)));
        QCOMPARE(editAt(2)->text(), QString("7"));
    }

    void wheelOverAComboChangesNothing()
    {
        auto* combo = qobject_cast<QComboBox*>(form->table()->cellWidget(3, 2));
        QVERIFY(combo && combo->isVisible());
        const QPoint at = combo->rect().center();
        for (int delta : {-120, -120, 120, 120, 120}) {
            QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &wheel);
        }
        QCOMPARE(combo->currentIndex(), 1);
    }
};

UPS_TEST_MAIN_ON_DISPLAY(TestSettingRowsFormXvfb)
#include "tst_settingrowsform_xvfb.moc"
