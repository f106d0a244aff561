// The rules of the calibration page: input ranges by kind, the kind of each
// row by model and register, the rows a model leaves out, the module
// chooser's entries, the computed ranges, the register values written and
// what live data enable.

#include "maintenance/calibrationrules.h"

#include <QtTest>

using namespace CalibrationRules;

// Kind is registered as a metatype so the data columns of these cases can hold it.
Q_DECLARE_METATYPE(CalibrationRules::Kind)

class TestCalibrationRules : public QObject
{
    Q_OBJECT

private slots:
    void inputs_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QStringList>("refused");
        // Fixed ranges take at most one decimal (150.25 and 150.05 refused, 300.0 taken) while the
        // ± kinds take two (2.99 and 6.00 taken, 1.234 and 2.345 refused); ends are inclusive, and
        // this row also refuses a plus sign, an exponent, an empty text and a bare minus.
        QTest::newRow("±3") << Kind::PlusMinus3 << QStringList{"-3", "0", "2.99", "3.0", ".5", "-2.5", "3", "-0"}
                            << QStringList{"3.5", "3.01", "-3.1", "1.234", "", "-", "abc", "+1", "1e0"};
        QTest::newRow("±6") << Kind::PlusMinus6 << QStringList{"-6", "5.99", "6.00"}
                            << QStringList{"6.01", "-7", "2.345"};
        QTest::newRow("100-300") << Kind::Range100To300 << QStringList{"100", "299.9", "300", "300.0"}
                                 << QStringList{"99", "300.1", "99.9", "150.25", "-100"};
        QTest::newRow("90-300") << Kind::Range90To300 << QStringList{"90", "95.5", "300"}
                                << QStringList{"89.9", "301"};
        QTest::newRow("100-1500") << Kind::Range100To1500 << QStringList{"100", "999.9", "1499.9", "1500"}
                                  << QStringList{"1500.5", "99", "2000"};
        QTest::newRow("50-400") << Kind::Range50To400 << QStringList{"50", "99", "399.9", "400"}
                                << QStringList{"49", "400.5"};
        QTest::newRow("85-300") << Kind::Range85To300 << QStringList{"85", "300", "300.0"}
                                << QStringList{"84.9"};
        QTest::newRow("100-260") << Kind::Range100To260 << QStringList{"100", "150", "150.0", "259.9", "260"}
                                 << QStringList{"99.9", "260.1"};
        QTest::newRow("70-290") << Kind::Range70To290 << QStringList{"70", "70.0", "150", "150.0", "290"}
                                << QStringList{"69.9", "290.5", "150.05"};
        QTest::newRow("none") << Kind::None << QStringList{} << QStringList{"100"};
    }
    void inputs()
    {
        QFETCH(Kind, kind);
        QFETCH(QStringList, accepted);
        QFETCH(QStringList, refused);
        CalibrationInputValidator validator(kind);
        // For accepted texts the free accepts function and the validator must agree; pos is reset
        // per text because QValidator::validate takes it by reference.
        for (QString text : accepted) {
            int pos = 0;
            QVERIFY2(accepts(kind, text), qPrintable(text));
            QCOMPARE(validator.validate(text, pos), QValidator::Acceptable);
        }
        for (QString text : refused) {
            int pos = 0;
            QVERIFY2(!accepts(kind, text), qPrintable(text));
            // Refused texts are checked against the validator only for kinds isFixed reports, and
            // then any answer but Acceptable will do.
            if (isFixed(kind))
                QVERIFY2(validator.validate(text, pos) != QValidator::Acceptable, qPrintable(text));
        }
    }

    // Typing goes through prefixes; what can never become a number is refused.
    void typing()
    {
        CalibrationInputValidator validator(Kind::Range100To300);
        int pos = 0;
        // Each of these is short of 100 or ends in a dot yet can still grow into a value from 100
        // to 300, so it stays Intermediate.
        for (QString prefix : {"", "1", "29", "299.", "3"})
            QCOMPARE(validator.validate(prefix, pos), QValidator::Intermediate);
        // None of these can become valid by more typing: a letter, a value already over 300, a
        // minus the unsigned range forbids, and a second decimal digit.
        for (QString wrong : {"a", "1000", "-1", "299.95"})
            QCOMPARE(validator.validate(wrong, pos), QValidator::Invalid);
        CalibrationInputValidator signedKind(Kind::PlusMinus3);
        // For a signed kind a lone minus, minus-dot or dot is still the start of a number.
        for (QString prefix : {"-", "-.", "."})
            QCOMPARE(signedKind.validate(prefix, pos), QValidator::Intermediate);
    }

    void placeholders()
    {
        // The dictionary is not loaded: every translation reads empty, the
        // composed 100-1500 text keeps its numbers.
        QCOMPARE(placeholder(Kind::Range100To1500), QString("100-1500"));
        QCOMPARE(placeholder(Kind::None), QString());
        QCOMPARE(placeholder(Kind::ComputedModule), QString());
    }

    void rowKinds_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("reg");
        QTest::addColumn<Kind>("kind");
        // Register 342 is the one whose kind turns on the model: ±3 for KV31 and ZND, ±6 for the
        // KVC11 family, none for the small KV11, while 343 is ±3 for any model.
        QTest::newRow("343 any") << "KV11(1-3kVA)" << "343" << Kind::PlusMinus3;
        QTest::newRow("342 KV31") << "KV31(10-20kVA)" << "342" << Kind::PlusMinus3;
        QTest::newRow("342 ZND") << "ZND(60-1200kVA)" << "342" << Kind::PlusMinus3;
        QTest::newRow("342 KVC11") << "KVC11/KPC11(1-3kVA)" << "342" << Kind::PlusMinus6;
        QTest::newRow("342 KV11 small") << "KV11(1-3kVA)" << "342" << Kind::None;
        // 348 takes 100-300 on KVD but 100-1500 on ZND and the small KV11; 404 narrows to 90-300
        // on ZND.
        QTest::newRow("348 KVD") << "KVD(10-40kVA)" << "348" << Kind::Range100To300;
        QTest::newRow("348 ZND") << "ZND(60-1200kVA)" << "348" << Kind::Range100To1500;
        QTest::newRow("348 KV11 small") << "KV11(1-3kVA)" << "348" << Kind::Range100To1500;
        QTest::newRow("404 ZN") << "ZN(10-200kVA)" << "404" << Kind::Range100To300;
        QTest::newRow("404 ZND") << "ZND(60-1200kVA)" << "404" << Kind::Range90To300;
        // On ZND register 400 becomes the module chooser and 413 and 418 become computed rows;
        // KV31 keeps 400 a plain range and ZNX leaves 418 without a kind.
        QTest::newRow("400 ZND") << "ZND(60-1200kVA)" << "400" << Kind::ModuleChooser;
        QTest::newRow("400 KV31") << "KV31(10-20kVA)" << "400" << Kind::Range100To300;
        QTest::newRow("413 ZND") << "ZND(60-1200kVA)" << "413" << Kind::ComputedModule;
        QTest::newRow("418 ZND") << "ZND(60-1200kVA)" << "418" << Kind::ComputedCabinet;
        QTest::newRow("418 ZNX") << "ZNX/ZEX(10-600kVA)" << "418" << Kind::None;
        QTest::newRow("241 any") << "KV31(10-20kVA)" << "241" << Kind::Range100To300;
    }
    void rowKinds()
    {
        QFETCH(QString, model);
        QFETCH(QString, reg);
        QFETCH(Kind, kind);
        QCOMPARE(rowKind(model, reg), kind);
    }

    void transformerKinds()
    {
        // 407 gives 50-400 on KVD, as 500 does on the small KV11; the KVC11 family narrows 407 to
        // 85-300, and ZND uses 100-260 for 407 and 408 and 70-290 for 409.
        QCOMPARE(transformerKind("KVD(10-40kVA)", "407"), Kind::Range50To400);
        QCOMPARE(transformerKind("KV11(1-3kVA)", "500"), Kind::Range50To400);
        QCOMPARE(transformerKind("KVC11/KPC11(1-3kVA)", "407"), Kind::Range85To300);
        QCOMPARE(transformerKind("ZND(60-1200kVA)", "407"), Kind::Range100To260);
        QCOMPARE(transformerKind("ZND(60-1200kVA)", "408"), Kind::Range100To260);
        QCOMPARE(transformerKind("ZND(60-1200kVA)", "409"), Kind::Range70To290);
    }

    // Rows are counted after the items left out; kept items stay contiguous.
    void rows_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("word329");
        QTest::addColumn<QStringList>("registers");
        QTest::addColumn<QList<int>>("rows");
        // The row names pair word 329 values 0 and 1 with a clear flag and 2 and 3 with a set one;
        // a clear flag hides 346 and 347 on KVX31 and 346 on KV31, while a set flag hides 337, 338
        // and 340 on ZND.
        QTest::newRow("KVX31 flag clear") << "KVX31/11(6-20kVA)" << 0 << QStringList{"345", "346", "347", "348"}
                                          << QList<int>{0, -1, -1, 1};
        QTest::newRow("KVX31 flag set") << "KVX31/11(6-20kVA)" << 2 << QStringList{"345", "346", "347", "348"}
                                        << QList<int>{0, 1, 2, 3};
        QTest::newRow("ZND flag set") << "ZND(60-1200kVA)" << 3 << QStringList{"337", "338", "340", "342", "348"}
                                      << QList<int>{-1, -1, -1, 0, 1};
        QTest::newRow("ZND flag clear") << "ZND(60-1200kVA)" << 1 << QStringList{"337", "338", "340", "342", "348"}
                                        << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("KV31 flag clear") << "KV31(10-20kVA)" << 0 << QStringList{"345", "346", "348"}
                                         << QList<int>{0, -1, 1};
        QTest::newRow("KV11 small keeps all") << "KV11(1-3kVA)" << 2 << QStringList{"337", "346"}
                                              << QList<int>{0, 1};
        // Hidden items get -1 and the others take rows 0, 1, 2, 3 in list order, so kept rows
        // leave no gaps.
        QTest::newRow("L, 12 items, 6 hidden")
            << "KVD(10-40kVA)" << 2
            << QStringList{"401", "402", "403", "404", "405", "406", "337", "338", "339", "340", "341", "342"}
            << QList<int>{0, -1, -1, 1, -1, -1, -1, -1, 2, -1, -1, 3};
    }
    void rows()
    {
        QFETCH(QString, model);
        QFETCH(int, word329);
        QFETCH(QStringList, registers);
        QFETCH(QList<int>, rows);
        const QList<int> got = itemRows(model, configurationFlag(word329), registers);
        QCOMPARE(got, rows);
        // keptRows must equal the count of non-negative entries, taken here from the expected
        // list.
        int kept = 0;
        for (int r : rows)
            kept += r >= 0;
        QCOMPARE(keptRows(got), kept);
    }

    void chooser()
    {
        // Each set bit i of the first word lists module i + 1 and each set bit i of the second
        // lists i + 17, ending with 0: 0x0006 has bits 1 and 2, giving 2 and 3, 0x0002 bit 1 gives
        // 18, then 0; two zero words leave only the 0, and bit 15 gives 16 and 32.
        QCOMPARE(chooserModules(0x0006, 0x0002), (QList<int>{2, 3, 18, 0}));
        QCOMPARE(chooserModules(5, 1), (QList<int>{1, 3, 17, 0}));
        QCOMPARE(chooserModules(0, 0), QList<int>{0});
        QCOMPARE(chooserModules(0x8000, 0x8000), (QList<int>{16, 32, 0}));
    }

    void ranges_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("cabinet");
        QTest::addColumn<QString>("module");
        // By the row names index 6 is register 327 and index 8 is 329; the cabinet's high end
        // follows the first base and the module's the second, 100 giving 171.0 either way, 200
        // giving 323.0 and 50 giving 95.0, and both low ends halve from 75.8 to 37.9 as the bases
        // halve.
        QTest::newRow("200/100/220") << QStringList{"200", "0", "100", "0", "0", "0", "220", "0", "0"} << true
                                     << "R75.8-323.0" << "R75.8-171.0";
        QTest::newRow("100/50/220") << QStringList{"100", "0", "50", "0", "0", "0", "220", "0", "0"} << true
                                    << "R37.9-171.0" << "R37.9-95.0";
        // With bit 0 of 329 set the bases come from indexes 1 and 3 instead of 0 and 2, so 100 and
        // 50 there give the same ranges as the 100/50 row.
        QTest::newRow("329 bit 0: second bases")
            << QStringList{"1", "100", "1", "50", "0", "0", "220", "0", "1"} << true << "R37.9-171.0"
            << "R37.9-95.0";
        // A zero 327, a list one value short or a 327 that is not a number each make the result
        // invalid, and its ranges are then not compared.
        QTest::newRow("327 = 0") << QStringList{"200", "0", "100", "0", "0", "0", "0", "0", "0"} << false << ""
                                 << "";
        QTest::newRow("eight values") << QStringList{"200", "0", "100", "0", "0", "0", "220", "0"} << false << ""
                                      << "";
        QTest::newRow("327 not a number") << QStringList{"200", "0", "100", "0", "0", "0", "x", "0", "0"} << false
                                          << "" << "";
    }
    void ranges()
    {
        QFETCH(QStringList, values);
        QFETCH(bool, valid);
        QFETCH(QString, cabinet);
        QFETCH(QString, module);
        const ComputedRanges r = computeRanges(values);
        QCOMPARE(r.valid, valid);
        if (!valid)
            return;
        // rangeText writes the prefix, then low and high with one decimal each, joined by a dash.
        QCOMPARE(rangeText("R", r.cabinetLow, r.cabinetHigh), cabinet);
        QCOMPARE(rangeText("R", r.moduleLow, r.moduleHigh), module);
    }

    void computedRangeCheck()
    {
        // Both ends are inclusive (12.5 and 45 pass); empty text fails against a low end of 12.5
        // yet passes when the low end is 0.
        QVERIFY(withinComputedRange("45", 12.5f, 45.0f));
        QVERIFY(withinComputedRange("12.5", 12.5f, 45.0f));
        QVERIFY(!withinComputedRange("50", 12.5f, 45.0f));
        QVERIFY(!withinComputedRange("", 12.5f, 45.0f));
        QVERIFY(withinComputedRange("", 0.0f, 45.0f));
    }

    void values_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("coefficient");
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("value");
        // The register value is the input divided by the coefficient, as 245.5 / 0.1 = 2455 and
        // -2.5 / 0.01 = -250.
        QTest::newRow("245.5 / 0.1") << "245.5" << "0.1" << int(ValueCheck::Ok) << 2455;
        QTest::newRow("231.5 / 0.1") << "231.5" << "0.1" << int(ValueCheck::Ok) << 2315;
        QTest::newRow("230 / 0.1") << "230" << "0.1" << int(ValueCheck::Ok) << 2300;
        QTest::newRow("1.25 / 1 rounds") << "1.25" << "1" << int(ValueCheck::Ok) << 1;
        QTest::newRow("-2.5 / 0.01") << "-2.5" << "0.01" << int(ValueCheck::Ok) << -250;
        // An empty input is Empty, a zero, empty or non-numeric coefficient is BadCoefficient, but
        // a non-numeric input counts as OutOfRange.
        QTest::newRow("empty") << "" << "0.1" << int(ValueCheck::Empty) << 0;
        QTest::newRow("coefficient 0") << "245.5" << "0" << int(ValueCheck::BadCoefficient) << 0;
        QTest::newRow("coefficient empty") << "245.5" << "" << int(ValueCheck::BadCoefficient) << 0;
        QTest::newRow("coefficient text") << "245.5" << "abc" << int(ValueCheck::BadCoefficient) << 0;
        // 1500 / 0.01 = 150000 and -3276.9 / 0.1 = -32769 are out of range while 6553.5 / 0.1 =
        // 65535 is still taken; out is compared only when the check is Ok.
        QTest::newRow("too large") << "1500" << "0.01" << int(ValueCheck::OutOfRange) << 0;
        QTest::newRow("largest") << "6553.5" << "0.1" << int(ValueCheck::Ok) << 65535;
        QTest::newRow("too small") << "-3276.9" << "0.1" << int(ValueCheck::OutOfRange) << 0;
        QTest::newRow("not a number") << "abc" << "1" << int(ValueCheck::OutOfRange) << 0;
    }
    void values()
    {
        QFETCH(QString, input);
        QFETCH(QString, coefficient);
        QFETCH(int, check);
        QFETCH(int, value);
        int out = 0;
        QCOMPARE(int(registerValue(input, coefficient, out)), check);
        if (check == int(ValueCheck::Ok))
            QCOMPARE(out, value);
    }

    void moduleValues()
    {
        int out = -1;
        // The module number is divided by the coefficient and the fraction dropped, so 5 / 2 = 2.5
        // gives 2; 30 / 0.0001 = 300000 is out of range, and a zero or non-numeric coefficient is
        // BadCoefficient.
        QCOMPARE(moduleRegisterValue(18, "1", out), ValueCheck::Ok);
        QCOMPARE(out, 18);
        QCOMPARE(moduleRegisterValue(5, "2", out), ValueCheck::Ok);
        QCOMPARE(out, 2); // truncated
        QCOMPARE(moduleRegisterValue(3, "0", out), ValueCheck::BadCoefficient);
        QCOMPARE(moduleRegisterValue(3, "x", out), ValueCheck::BadCoefficient);
        QCOMPARE(moduleRegisterValue(30, "0.0001", out), ValueCheck::OutOfRange);
    }

    void parts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("single");
        QTest::addColumn<int>("hint");
        QTest::addColumn<QList<bool>>("enabled");
        using H = ModuleParts::Hint;
        // The word's low four bits enable the four parts: 5 (binary 0101) enables parts 0 and 2
        // and 10 (1010) parts 1 and 3; a zero word on ZX leaves all off with the CannotCalibrate
        // hint.
        QTest::newRow("ZX word 5") << "ZX" << "33" << 5 << false << int(H::None)
                                   << QList<bool>{true, false, true, false};
        QTest::newRow("ZX word 0") << "ZX" << "33" << 0 << false << int(H::CannotCalibrate)
                                   << QList<bool>{false, false, false, false};
        QTest::newRow("KV 33 word 10") << "KV" << "33" << 10 << false << int(H::None)
                                       << QList<bool>{false, true, false, true};
        // KV_SMALL cannot calibrate even with word 15 and a single module; KV phase 31 enables
        // every part with the ModuleNumber hint only when single is true, and none otherwise.
        QTest::newRow("KV_SMALL") << "KV_SMALL" << "11" << 15 << true << int(H::CannotCalibrate)
                                  << QList<bool>{false, false, false, false};
        QTest::newRow("KV 31, one module") << "KV" << "31" << 3 << true << int(H::ModuleNumber)
                                           << QList<bool>{true, true, true, true};
        QTest::newRow("KV 31, no single module") << "KV" << "31" << 3 << false << int(H::None)
                                                 << QList<bool>{false, false, false, false};
    }
    void parts()
    {
        QFETCH(QString, key);
        QFETCH(QString, phase);
        QFETCH(int, word);
        QFETCH(bool, single);
        QFETCH(int, hint);
        QFETCH(QList<bool>, enabled);
        const ModuleParts p = moduleParts(key, phase, word, single);
        QCOMPARE(int(p.hint), hint);
        QCOMPARE((QList<bool>{p.enabled[0], p.enabled[1], p.enabled[2], p.enabled[3]}), enabled);
    }

    void liveRules()
    {
        // partIndex gives "interver" 0 and "battery" 3, and -1 for a name it does not know.
        QCOMPARE(partIndex("interver"), 0);
        QCOMPARE(partIndex("battery"), 3);
        QCOMPARE(partIndex("module"), -1);
        // Of the shown models only ZX refreshes module rows, and the cabinet is calibratable for
        // KV with 1 but not with 0, nor for ZND.
        QVERIFY(refreshesModuleRows("ZX"));
        QVERIFY(!refreshesModuleRows("ZND"));
        QVERIFY(!refreshesModuleRows("KVD"));
        QVERIFY(cabinetCalibratable("KV", 1));
        QVERIFY(!cabinetCalibratable("KV", 0));
        QVERIFY(!cabinetCalibratable("ZND", 1));
        // A live module value shows for 72 but not for NULL, 2023 or 400; the transformer stays
        // calibratable for an empty value or 400 but not for 401.
        QVERIFY(showsLiveModuleValue("72"));
        QVERIFY(!showsLiveModuleValue("NULL"));
        QVERIFY(!showsLiveModuleValue("2023"));
        QVERIFY(!showsLiveModuleValue("400"));
        QVERIFY(transformerCalibratable(""));
        QVERIFY(transformerCalibratable("400"));
        QVERIFY(!transformerCalibratable("401"));
        QVERIFY(announcesModule("ZND(60-1200kVA)"));
        QVERIFY(announcesModule("ZN(10-200kVA)"));
        QVERIFY(!announcesModule("KV31(10-20kVA)"));
    }
};

QTEST_GUILESS_MAIN(TestCalibrationRules)
#include "tst_calibrationrules.moc"
