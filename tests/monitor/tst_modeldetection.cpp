// The rules of model detection without a screen: the two model code
// tables, the serial model code of an "Auto" device's live data, the card
// model from its code and kind (families and fallbacks) or from its
// protocol kind, and the key and shown name of a re-created device.

#include "monitor/modeldetection.h"

#include <QtTest>

using namespace ModelDetection;

// Registered so that the expected outcome can be a column of serialDetection_data.
Q_DECLARE_METATYPE(ModelDetection::SerialOutcome)

namespace {

// Builds count zero words and puts the model code at index kSerialCodeWord only when the vector is
// long enough to hold it. The "no words" and "77 words" rows therefore pass vectors without the
// code or shorter than detection accepts.
QVector<quint16> liveWords(int count, int code)
{
    QVector<quint16> words(count, 0);
    if (count > kSerialCodeWord)
        words[kSerialCodeWord] = quint16(code);
    return words;
}

} // namespace

// The tables are built once for the test object and only read by each test.
class TestModelDetection : public QObject
{
    Q_OBJECT
    const ModelCodeTable m_table = initModelTables();

private slots:
    // Serial and card names are listed side by side, with the row index being the model code.
    // Codes 0, 3, 5, 6 and 7 have "ERROR" in both tables.
    void tablesInCodeOrder_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("card");
        const char* rows[15][2] = {
            {"ERROR", "ERROR"},
            {"ZNX/ZEX(10-600kVA)", "SNMP(ZNX)"},
            {"ZN(10-200kVA)", "SNMP(ZN)"},
            {"ERROR", "ERROR"},
            {"KVX(10-40kVA)", "SNMP(KVX)"},
            {"ERROR", "ERROR"},
            {"ERROR", "ERROR"},
            {"ERROR", "ERROR"},
            {"KV11(1-3kVA)", "SNMP(KV11)"},
            {"KVX31/11(6-20kVA)", "SNMP(KVX31)"},
            {"ZND31(5-20kVA)", "SNMP(ZND31)"},
            {"ZND(60-1200kVA)", "SNMP(ZND)"},
            {"KVC11/KPC11(1-3kVA)", "SNMP(KVC11)"},
            {"KVD(10-40kVA)", "SNMP(KVD)"},
            {"KPD(30-40kVA)", "SNMP(KPD)"},
        };
        for (int code = 0; code < 15; ++code)
            QTest::addRow("code %d", code) << code << rows[code][0] << rows[code][1];
    }
    void tablesInCodeOrder()
    {
        QFETCH(int, code);
        QFETCH(QString, serial);
        QFETCH(QString, card);
        // Both tables are expected to hold exactly the 15 codes 0 to 14.
        QCOMPARE(m_table.serialModels.size(), 15);
        QCOMPARE(m_table.cardModels.size(), 15);
        QCOMPARE(m_table.serialModels.at(code), serial);
        QCOMPARE(m_table.cardModels.at(code), card);
    }

    // Codes whose table entry names a model expect Detected. Codes 3, 5, 6 and 7, whose entry is
    // "ERROR", expect NoModel. Code 0 expects Nothing even though its entry is also "ERROR", as do
    // codes beyond the table and too few words. The key's part before the underscore must be
    // exactly "Auto": "AutoX", a device with its model already set and a card key all expect
    // Nothing.
    void serialDetection_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("code");
        QTest::addColumn<SerialOutcome>("outcome");
        QTest::addColumn<QString>("model");
        QTest::newRow("code 12") << "Auto_02005" << 80 << 12 << SerialOutcome::Detected << "KVC11/KPC11(1-3kVA)";
        QTest::newRow("code 8") << "Auto_03001" << 80 << 8 << SerialOutcome::Detected << "KV11(1-3kVA)";
        QTest::newRow("code 1") << "Auto_03001" << 80 << 1 << SerialOutcome::Detected << "ZNX/ZEX(10-600kVA)";
        QTest::newRow("code 14") << "Auto_03001" << 80 << 14 << SerialOutcome::Detected << "KPD(30-40kVA)";
        QTest::newRow("78 words are enough") << "Auto_03001" << 78 << 12 << SerialOutcome::Detected
                                             << "KVC11/KPC11(1-3kVA)";
        for (int code : {3, 5, 6, 7})
            QTest::addRow("code %d names no model", code) << "Auto_02005" << 80 << code << SerialOutcome::NoModel << "";
        QTest::newRow("code 0") << "Auto_02005" << 80 << 0 << SerialOutcome::Nothing << "";
        QTest::newRow("code 15") << "Auto_02005" << 80 << 15 << SerialOutcome::Nothing << "";
        QTest::newRow("code 65535") << "Auto_02005" << 80 << 65535 << SerialOutcome::Nothing << "";
        QTest::newRow("77 words") << "Auto_02005" << 77 << 12 << SerialOutcome::Nothing << "";
        QTest::newRow("no words") << "Auto_02005" << 0 << 12 << SerialOutcome::Nothing << "";
        QTest::newRow("a detected device") << "KV11(1-3kVA)_03001" << 80 << 12 << SerialOutcome::Nothing << "";
        QTest::newRow("model part only begins with Auto") << "AutoX_03001" << 80 << 12 << SerialOutcome::Nothing
                                                          << "";
        QTest::newRow("card placeholder") << "SNMP(Auto)_127.0.0.1" << 80 << 12 << SerialOutcome::Nothing << "";
    }
    void serialDetection()
    {
        QFETCH(QString, key);
        QFETCH(int, words);
        QFETCH(int, code);
        QFETCH(SerialOutcome, outcome);
        QFETCH(QString, model);
        const SerialDetection detection = detectSerialModel(m_table, key, liveWords(words, code));
        QCOMPARE(detection.outcome, outcome);
        QCOMPARE(detection.model, model);
    }

    // Kinds 0 and 1 each have a family. A code that names a model outside the kind's family gets
    // the family fallback, and under kind 0 so does code 3, whose entry is "ERROR". Code 0, codes
    // past the table and negative codes expect an empty model even for these kinds. Kinds 2, 3 and
    // unknown kinds also get nothing from the code.
    void cardModelFromItsCode_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("model");
        QTest::newRow("kind 0, its own model") << 0 << 1 << "SNMP(ZNX)";
        QTest::newRow("kind 0, ZND") << 0 << 11 << "SNMP(ZND)";
        QTest::newRow("kind 0, code 9 outside the family") << 0 << 9 << "SNMP(VYZN33D)";
        QTest::newRow("kind 0, code 4 outside the family") << 0 << 4 << "SNMP(VYZN33D)";
        QTest::newRow("kind 0, code 3 without model") << 0 << 3 << "SNMP(VYZN33D)";
        QTest::newRow("kind 1, its own model") << 1 << 8 << "SNMP(KV11)";
        QTest::newRow("kind 1, KPD") << 1 << 14 << "SNMP(KPD)";
        QTest::newRow("kind 1, code 2 outside the family") << 1 << 2 << "SNMP(VYKV31D)";
        QTest::newRow("kind 1, code 1 outside the family") << 1 << 1 << "SNMP(VYKV31D)";
        QTest::newRow("kind still unknown") << 99 << 1 << "";
        QTest::newRow("kind 2 takes its model from its kind") << 2 << 1 << "";
        QTest::newRow("kind 3") << 3 << 8 << "";
        QTest::newRow("code 0") << 0 << 0 << "";
        QTest::newRow("code 15") << 1 << 15 << "";
        QTest::newRow("code 300") << 0 << 300 << "";
        QTest::newRow("negative code") << 1 << -1 << "";
    }
    void cardModelFromItsCode()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, model);
        QCOMPARE(cardModelFromCode(m_table, code, kind), model);
    }

    // Only kinds 2 and 3 expect a model from the protocol kind. These are the kinds for which
    // cardModelFromCode returns nothing.
    void cardModelFromItsKind_data()
    {
        QTest::addColumn<int>("proto");
        QTest::addColumn<QString>("model");
        QTest::newRow("kind 2") << 2 << "SNMP(QLC1)";
        QTest::newRow("kind 3") << 3 << "SNMP(QLC3)";
        QTest::newRow("kind 0") << 0 << "";
        QTest::newRow("kind 1") << 1 << "";
        QTest::newRow("kind 4") << 4 << "";
        QTest::newRow("unknown") << 99 << "";
    }
    void cardModelFromItsKind()
    {
        QFETCH(int, proto);
        QFETCH(QString, model);
        QCOMPARE(cardModelFromProto(proto), model);
    }

    // Kind 2 expects neither family membership nor a fallback.
    void familiesAndFallbacks()
    {
        QVERIFY(inCardFamily(0, "SNMP(ZND31)"));
        QVERIFY(!inCardFamily(0, "SNMP(KVX)"));
        QVERIFY(inCardFamily(1, "SNMP(KVX31)"));
        QVERIFY(!inCardFamily(1, "SNMP(ZN)"));
        QVERIFY(!inCardFamily(2, "SNMP(QLC1)"));
        QCOMPARE(cardFamilyFallback(0), QString("SNMP(VYZN33D)"));
        QCOMPARE(cardFamilyFallback(1), QString("SNMP(VYKV31D)"));
        QCOMPARE(cardFamilyFallback(2), QString());
    }

    void recreation_data()
    {
        QTest::addColumn<QString>("oldKey");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("needed");
        QTest::addColumn<QString>("newKey");
        QTest::newRow("serial") << "Auto_02005" << "KVC11/KPC11(1-3kVA)" << true << "KVC11/KPC11(1-3kVA)_02005";
        QTest::newRow("card") << "SNMP(Auto)_127.0.0.1" << "SNMP(ZNX)" << true << "SNMP(ZNX)_127.0.0.1";
        QTest::newRow("card of another model") << "SNMP(KV11)_127.0.0.1" << "SNMP(VYKV31D)" << true
                                              << "SNMP(VYKV31D)_127.0.0.1";
        QTest::newRow("already the model") << "SNMP(ZNX)_127.0.0.1" << "SNMP(ZNX)" << false << "SNMP(ZNX)_127.0.0.1";
        QTest::newRow("no model found") << "SNMP(Auto)_127.0.0.1" << "" << false << "_127.0.0.1";
        QTest::newRow("empty endpoint kept") << "Auto__x" << "KV11(1-3kVA)" << true << "KV11(1-3kVA)_";
        QTest::newRow("key without endpoint") << "Auto" << "KV11(1-3kVA)" << true << "KV11(1-3kVA)_";
    }
    void recreation()
    {
        QFETCH(QString, oldKey);
        QFETCH(QString, model);
        QFETCH(bool, needed);
        QFETCH(QString, newKey);
        QCOMPARE(needsRecreation(oldKey, model), needed);
        QCOMPARE(recreatedName(oldKey, model), newKey);
    }

    // The shown name becomes the model only when it equals the old key's model part. A name given
    // by the user, as in the second call, is kept.
    void shownNameAfterRecreation()
    {
        QCOMPARE(recreatedDisplayName("Auto_02005", "Auto", "KVC11/KPC11(1-3kVA)"), QString("KVC11/KPC11(1-3kVA)"));
        QCOMPARE(recreatedDisplayName("Auto_02005", "机房B", "KVC11/KPC11(1-3kVA)"), QString("机房B"));
        QCOMPARE(recreatedDisplayName("SNMP(Auto)_127.0.0.1", "SNMP(Auto)", "SNMP(ZNX)"), QString("SNMP(ZNX)"));
    }
};

// A non-GUI application object is created, because these rules need no screen.
QTEST_GUILESS_MAIN(TestModelDetection)
#include "tst_modeldetection.moc"
