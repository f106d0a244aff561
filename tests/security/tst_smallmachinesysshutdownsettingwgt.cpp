// The PC-shutdown options page offscreen with a smallMachine.ini of the
// test's own: its frame and rows, what it shows for stored values, the three
// check boxes and their companions, the program choice through the file
// dialog handler, and what OK stores or refuses.

#include "app/settingsfiles.h"
#include "app/textdictionary.h"
#include "security/shutdownoptionsrules.h"
#include "security/smallmachinesysshutdownsettingwgt.h"

#include "filedialogstub.h"
#include "filesizelimit.h"
#include "pagesupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Keys = QMap<QString, QString>;
using Page = SmallMachineSysShutdownSettingWgt;

// Each test rewrites smallMachine.ini in the temporary folder through freshFile before it builds a
// Page, because a page shows the values the file holds when the page is built.
class TestSmallMachineSysShutdownSettingWgt : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString iniPath() const { return m_dir.filePath("smallMachine.ini"); }
    // A new file with the defaults, then the given keys.
    void freshFile(const Keys& keys = {})
    {
        // The old file is removed first so no key from an earlier test survives;
        // initSmallMachineIni writes the defaults, and the given keys then go over them in SMALLM.
        QFile::remove(iniPath());
        initSmallMachineIni(m_dir.path());
        writeIniGroup(iniPath(), "SMALLM", keys);
    }
    QString stored(const QString& key) const
    {
        // Opens the file again for each read, so the value is what OK last wrote.
        return IniFileSettings(iniPath())->value("SMALLM/" + key).toString();
    }
    Keys storedAll() const
    {
        // Collects every key of SMALLM so okStoresOrRefuses can compare the whole group and see
        // that no key outside a row's expectation changed.
        Keys keys;
        IniFileSettings snapshot(iniPath());
        QSettings& ini = snapshot.settings();
        ini.beginGroup("SMALLM");
        for (const QString& key : ini.childKeys())
            keys[key] = ini.value(key).toString();
        return keys;
    }
    QString executable(const QString& name)
    {
        // Writes a shell script under "programs/" with owner read, write and execute only;
        // programChoice shows the browse handler takes such a file as the program.
        const QString path = m_dir.filePath("programs/" + name);
        writeWholeFile(path, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        initProgramResources();
        useSettingsFolder(m_dir.path(), 1);
        // Language 0 loads the Chinese texts that the checks below compare against.
        QVERIFY(installLanguageFile(0));
    }

    void frameAndDefaults()
    {
        freshFile();
        Page page;
        QCOMPARE(page.dock()->objectName(), QString("CommandContorl"));
        QCOMPARE(page.dock()->windowTitle(), QString("关机设置"));
        QCOMPARE(page.dock()->features(), QDockWidget::NoDockWidgetFeatures);
        QCOMPARE(page.dock()->widget()->objectName(), QString("DockContentWgt"));
        QTableWidget* table = page.table();
        QCOMPARE(table->rowCount(), 11);
        QCOMPARE(table->columnCount(), 3);
        // A span of 3 covers a whole row; a span of 2 leaves column 2 to itself.
        const QList<QPair<int, int>> wholeRows = {{0, 3}, {1, 3}, {2, 2}, {3, 3}, {4, 2}, {5, 2},
                                                  {6, 3}, {7, 2}, {8, 2}, {9, 2}, {10, 2}};
        for (const auto& span : wholeRows)
            QCOMPARE(table->columnSpan(span.first, 0), span.second);
        QCOMPARE(table->item(3, 0)->text(), QString("市电异常发生时"));
        QCOMPARE(table->item(6, 0)->text(), QString("电池电压低时"));
        QCOMPARE(table->item(4, 0)->toolTip(), QString("经过此时间关闭服务器"));
        QCOMPARE(table->item(9, 0)->text(), QString("外部程序执行最大允许时间"));
        QCOMPARE(page.cmboxABox()->text(), QString("服务器关闭后经过此时间关闭Ups"));
        QCOMPARE(page.timeAEdit()->placeholderText(), QString("范围0-32767"));
        QCOMPARE(page.timeDEdit()->placeholderText(), QString("范围5-32767"));
        QCOMPARE(comboItems(page.timeCCombo()).size(), 11);
        QCOMPARE(comboItems(page.timeECombo()).size(), 30);
        QCOMPARE(page.okButton()->text(), QString("确定"));

        // With the default file all boxes are off, so browsing is disabled, no path is shown, and
        // TIMEB and TIMED are read-only.
        QVERIFY(!page.enBox()->isChecked());
        QVERIFY(!page.readEnBox()->isChecked());
        QVERIFY(!page.browseButton()->isEnabled());
        QCOMPARE(page.pathItem()->text(), QString());
        QCOMPARE(page.timeAEdit()->text(), QString("1"));
        QVERIFY(!page.cmboxABox()->isChecked());
        QCOMPARE(page.timeBEdit()->text(), QString("5"));
        QVERIFY(page.timeBEdit()->isReadOnly());
        QCOMPARE(page.timeCCombo()->currentText(), QString("1"));
        QVERIFY(!page.cmboxCBox()->isChecked());
        QCOMPARE(page.timeDEdit()->text(), QString("5"));
        QVERIFY(page.timeDEdit()->isReadOnly());
        QCOMPARE(page.timeECombo()->currentText(), QString("1"));
    }

    void shownValues_data()
    {
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QStringList>("shown"); // TIMEA, TIMEB, TIMEC, TIMED, TIMEE
        // Stored values outside a field's range are not shown as stored: TIMEB and TIMED at 0 show
        // 5 and TIMEE at 0 shows 1, while TIMEA and TIMEC take 0.
        QTest::newRow("zeros") << Keys{{"TIMEA", "0"}, {"TIMEB", "0"}, {"TIMEC", "0"}, {"TIMED", "0"}, {"TIMEE", "0"}}
                               << QStringList{"0", "5", "0", "5", "1"};
        // TIMEC at 12 shows 0 and TIMEE at 31 shows 1; TIMEA, not given, keeps the default 1.
        QTest::newRow("out of range") << Keys{{"TIMEC", "12"}, {"TIMEE", "31"}}
                                      << QStringList{"1", "5", "0", "5", "1"};
        // The highest accepted values are shown as stored: TIMEA and TIMEB 32767, TIMEC 10, TIMED
        // 6, TIMEE 30.
        QTest::newRow("highest") << Keys{{"TIMEA", "32767"}, {"TIMEB", "32767"}, {"TIMEC", "10"}, {"TIMED", "6"},
                                         {"TIMEE", "30"}}
                                 << QStringList{"32767", "32767", "10", "6", "30"};
    }
    void shownValues()
    {
        QFETCH(Keys, keys);
        QFETCH(QStringList, shown);
        freshFile(keys);
        Page page;
        QCOMPARE((QStringList{page.timeAEdit()->text(), page.timeBEdit()->text(), page.timeCCombo()->currentText(),
                              page.timeDEdit()->text(), page.timeECombo()->currentText()}),
                 shown);
    }

    void upsBoxGovernsItsSeconds()
    {
        freshFile({{"CMBOXC", "1"}, {"TIMED", "17"}, {"CMBOXA", "1"}, {"TIMEB", "8"}});
        Page page;
        QVERIFY(page.cmboxCBox()->isChecked());
        QVERIFY(!page.timeDEdit()->isReadOnly());
        QVERIFY(!page.timeBEdit()->isReadOnly());
        // Unchecking CMBOXC makes TIMED read-only but leaves the typed "99" in sight.
        page.timeDEdit()->setText("99");
        page.cmboxCBox()->setCheckState(Qt::Unchecked);
        QVERIFY(page.timeDEdit()->isReadOnly());
        QCOMPARE(page.timeDEdit()->text(), QString("99"));
        // A partly checked state changes nothing.
        page.battLowUpsOffCheckChanged(Qt::PartiallyChecked);
        page.mainsUpsOffCheckChanged(Qt::PartiallyChecked);
        QVERIFY(page.timeDEdit()->isReadOnly());
        QVERIFY(!page.timeBEdit()->isReadOnly());
        // OK stores CMBOXC 0 and leaves TIMED at the stored 17, not 99, so seconds are taken only
        // while their box is checked; TIMEB keeps its 8.
        page.okButton()->click();
        QCOMPARE(stored("CMBOXC"), QString("0"));
        QCOMPARE(stored("TIMED"), QString("17"));
        QCOMPARE(stored("CMBOXA"), QString("1"));
        QCOMPARE(stored("TIMEB"), QString("8"));
    }

    void programChoice()
    {
        // With READEN 0 the stored path is not shown, and browsing stays off until the box is
        // checked.
        freshFile({{"READEN", "0"}, {"PATH", "/old/prog"}, {"DIRPATH", "/old"}});
        Page page;
        QVERIFY(!page.browseButton()->isEnabled());
        QCOMPARE(page.pathItem()->text(), QString());
        FileDialogStub dialogs;
        PromptRecorder prompts;
        page.readEnBox()->click();
        QVERIFY(page.browseButton()->isEnabled());
        const QString program = executable("backup.sh");
        writeWholeFile(m_dir.filePath("programs/notes.txt"), "text");
        // Each browse click takes the next queued answer: this test binary, a text file, a folder,
        // an empty answer, then the script; three raise "程序选择错误", and the script, last, is the one
        // taken.
        dialogs.answer(QCoreApplication::applicationFilePath());
        dialogs.answer(m_dir.filePath("programs/notes.txt"));
        dialogs.answer(m_dir.filePath("programs"));
        dialogs.answer(QString());
        dialogs.answer(program);
        for (int i = 0; i < 5; ++i)
            page.browseButton()->click();
        QCOMPARE(prompts.texts(), (QStringList{"程序选择错误", "程序选择错误", "程序选择错误"}));
        QCOMPARE(dialogs.requests().size(), 5);
        QCOMPARE(dialogs.requests().first().kind, FileDialogRequest::OpenFile);
        // The first request is an open-file dialog starting at "./".
        QCOMPARE(dialogs.requests().first().directory, QString("./"));
        QCOMPARE(page.pathItem()->text(), program);
        QCOMPARE(page.pathItem()->toolTip(), program);
        QCOMPARE(page.programFolder(), m_dir.filePath("programs"));

        // Unchecking empties the cell (tooltip and folder stay); checking
        // again shows no path, and OK then stores READEN 0 only.
        page.readEnBox()->click();
        QCOMPARE(page.pathItem()->text(), QString());
        QCOMPARE(page.pathItem()->toolTip(), program);
        // Here a partly checked state switches browsing off, unlike the UPS boxes, where it
        // changes nothing.
        page.runProgramCheckChanged(page.browseButton(), Qt::PartiallyChecked);
        QVERIFY(!page.browseButton()->isEnabled());
        page.readEnBox()->click();
        QVERIFY(page.browseButton()->isEnabled());
        QCOMPARE(page.pathItem()->text(), QString());
        // With the box checked but no path shown, OK stores READEN 0 and keeps the old PATH and
        // DIRPATH.
        page.okButton()->click();
        QCOMPARE(stored("READEN"), QString("0"));
        QCOMPARE(stored("PATH"), QString("/old/prog"));
        QCOMPARE(stored("DIRPATH"), QString("/old"));

        dialogs.answer(program);
        page.browseButton()->click();
        // TIMEA, TIMEC and TIMEE all at 2 pass the run-time check, so OK stores the program with
        // its folder and TIMEE.
        page.timeAEdit()->setText("2");
        page.timeCCombo()->setCurrentText("2");
        page.timeECombo()->setCurrentText("2");
        page.okButton()->click();
        QCOMPARE(stored("READEN"), QString("1"));
        QCOMPARE(stored("PATH"), program);
        QCOMPARE(stored("DIRPATH"), m_dir.filePath("programs"));
        QCOMPARE(stored("TIMEE"), QString("2"));

        // A page opened on it shows the program and keeps the folder.
        Page again;
        QVERIFY(again.readEnBox()->isChecked());
        QCOMPARE(again.pathItem()->text(), program);
        // OK on a page that only shows the stored program stores the same PATH and DIRPATH again.
        again.okButton()->click();
        QCOMPARE(stored("PATH"), program);
        QCOMPARE(stored("DIRPATH"), m_dir.filePath("programs"));
    }

    void okStoresOrRefuses_data()
    {
        QTest::addColumn<Keys>("file");
        QTest::addColumn<Keys>("typed"); // EN, READEN (with a program), CMBOXA, CMBOXC, TIMEA..TIMEE
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<Keys>("expected"); // keys that differ from the file afterwards

        // The file every row starts from, over the defaults; typed keys name the fields set on the
        // page before OK.
        const Keys file = {{"EN", "0"}, {"TIMEA", "20"}, {"TIMEB", "30"}, {"TIMEC", "3"}, {"TIMED", "40"},
                           {"TIMEE", "1"}, {"PATH", "/old/prog"}, {"DIRPATH", "/old"}};
        // The refusals fit a rule that TIMEA or TIMEC below TIMEE is refused: 4 and 7 against 9,
        // then 5 against 6; equal values pass. EN 1 is stored even when OK refuses.
        QTest::newRow("run time shorter than the program's: only EN")
            << file << Keys{{"EN", "1"}, {"READEN", "1"}, {"TIMEA", "4"}, {"TIMEC", "7"}, {"TIMEE", "9"}}
            << "程序执行时间设置错误" << Keys{{"EN", "1"}};
        QTest::newRow("TIMEC shorter")
            << file << Keys{{"EN", "1"}, {"READEN", "1"}, {"TIMEA", "5"}, {"TIMEC", "10"}, {"TIMEE", "6"}}
            << "程序执行时间设置错误" << Keys{{"EN", "1"}};
        QTest::newRow("equal run times stored")
            << file << Keys{{"READEN", "1"}, {"TIMEA", "9"}, {"TIMEC", "9"}, {"TIMEE", "9"}} << ""
            << Keys{{"READEN", "1"}, {"PATH", "<program>"}, {"DIRPATH", "<folder>"}, {"TIMEA", "9"},
                    {"TIMEC", "9"}, {"TIMEE", "9"}};
        // Without a program TIMEE is neither checked nor stored, so 9 against TIMEA and TIMEC at 0
        // passes.
        QTest::newRow("no program: no time check, TIMEE not stored")
            << file << Keys{{"TIMEA", "0"}, {"TIMEC", "0"}, {"TIMEE", "9"}} << ""
            << Keys{{"READEN", "0"}, {"TIMEA", "0"}, {"TIMEC", "0"}};
        // The numbers fit TIMEA as minutes plus TIMEB as seconds: 1100×60+5 = 66005 is over 65535
        // and refused, while 1092×60+15 = 65535 is stored.
        QTest::newRow("UPS delay above 65535 s refused")
            << file << Keys{{"EN", "1"}, {"CMBOXA", "1"}, {"TIMEA", "1100"}, {"TIMEB", "5"}} << "关机时间设置错误"
            << Keys{{"EN", "1"}};
        QTest::newRow("UPS delay of 65535 s stored")
            << file << Keys{{"CMBOXA", "1"}, {"TIMEA", "1092"}, {"TIMEB", "15"}} << ""
            << Keys{{"CMBOXA", "1"}, {"TIMEA", "1092"}, {"TIMEB", "15"}};
        // An empty TIMEA falls back on the stored 1092: 1092×60+16 = 65536, one over the limit, so
        // OK refuses and nothing changes.
        QTest::newRow("stored TIMEA counts when the edit is empty")
            << Keys{{"TIMEA", "1092"}} << Keys{{"CMBOXA", "1"}, {"TIMEA", ""}, {"TIMEB", "16"}}
            << "关机时间设置错误" << Keys{};
        // An empty TIMEB, or a TIMED below 5, is refused only while its box is checked; then
        // nothing is stored.
        QTest::newRow("empty TIMEB with its box refused")
            << file << Keys{{"CMBOXA", "1"}, {"TIMEB", ""}} << "关机时间设置错误" << Keys{};
        QTest::newRow("TIMED below 5 with its box refused")
            << file << Keys{{"CMBOXC", "1"}, {"TIMED", "4"}} << "关机时间设置错误" << Keys{};
        // Without their boxes, bad TIMEB and TIMED texts neither refuse nor get stored.
        QTest::newRow("bad seconds without their box: kept as stored")
            << file << Keys{{"TIMEB", ""}, {"TIMED", "4"}} << "" << Keys{{"READEN", "0"}};
        // An empty TIMEA keeps its stored value while the other fields are stored.
        QTest::newRow("empty TIMEA not stored")
            << file << Keys{{"TIMEA", ""}, {"CMBOXC", "1"}, {"TIMED", "31999"}} << ""
            << Keys{{"CMBOXC", "1"}, {"TIMED", "31999"}};
    }
    void okStoresOrRefuses()
    {
        QFETCH(Keys, file);
        QFETCH(Keys, typed);
        QFETCH(QString, refusal);
        QFETCH(Keys, expected);
        freshFile(file);
        const Keys before = storedAll();
        Page page;
        FileDialogStub dialogs;
        PromptRecorder prompts;
        const QString program = executable("job.sh");
        auto setBox = [](QCheckBox* box, const QString& value) {
            // A typed "1" checks the box and any other value unchecks it.
            box->setCheckState(value == "1" ? Qt::Checked : Qt::Unchecked);
        };
        if (typed.contains("EN"))
            setBox(page.enBox(), typed["EN"]);
        // Only READEN "1" checks the box and picks job.sh, whose path and folder replace
        // "<program>" and "<folder>" in the expected keys.
        if (typed.value("READEN") == "1") {
            setBox(page.readEnBox(), "1");
            dialogs.answer(program);
            page.browseButton()->click();
        }
        if (typed.contains("CMBOXA"))
            setBox(page.cmboxABox(), typed["CMBOXA"]);
        if (typed.contains("CMBOXC"))
            setBox(page.cmboxCBox(), typed["CMBOXC"]);
        if (typed.contains("TIMEA"))
            page.timeAEdit()->setText(typed["TIMEA"]);
        if (typed.contains("TIMEB"))
            page.timeBEdit()->setText(typed["TIMEB"]);
        if (typed.contains("TIMEC"))
            page.timeCCombo()->setCurrentText(typed["TIMEC"]);
        if (typed.contains("TIMED"))
            page.timeDEdit()->setText(typed["TIMED"]);
        if (typed.contains("TIMEE"))
            page.timeECombo()->setCurrentText(typed["TIMEE"]);
        page.okButton()->click();

        // A row expects either its one refusal prompt or no prompt at all.
        QCOMPARE(prompts.texts(), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        // The expected group is the snapshot from before OK with the row's changes laid over it.
        Keys after = before;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QString value = it.value();
            value.replace("<program>", program).replace("<folder>", m_dir.filePath("programs"));
            after[it.key()] = value;
        }
        // OK always stores the boxes it read and TIMEC when it gets that far.
        if (refusal.isEmpty()) {
            after["EN"] = page.enBox()->isChecked() ? "1" : "0";
            after["CMBOXA"] = page.cmboxABox()->isChecked() ? "1" : "0";
            after["CMBOXC"] = page.cmboxCBox()->isChecked() ? "1" : "0";
            after["TIMEC"] = page.timeCCombo()->currentText();
            // Rows that never pick a program leave READEN out, and a completed OK writes it as 0.
            if (!expected.contains("READEN"))
                after["READEN"] = "0";
        }
        QCOMPARE(storedAll(), after);
    }

    // A store the file refuses keeps every stored key and what was typed
    // on the page, and the user is told which file and why, in his
    // language; the same OK stores the page once the file takes it.
    void refusedStoreIsTold_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("told"); // %1: the file
        // The told text carries %1, replaced by the file's path before comparing.
        QTest::newRow("write fails") << "limit" << 0 << "设置未能保存：\n“%1”：文件过大";
        QTest::newRow("no file") << "missing" << 0 << "设置未能保存：\n“%1”：文件不存在";
        QTest::newRow("no file, English") << "missing" << 1 << "The setting was not stored:\n\"%1\": the file does not exist";
    }
    void refusedStoreIsTold()
    {
        QFETCH(QString, cause);
        QFETCH(int, language);
        QFETCH(QString, told);
        freshFile();
        // The bytes before OK, to prove a refused write leaves the file as it was.
        const QByteArray before = readWholeFile(iniPath());
        Page page;
        PromptRecorder prompts;
        page.enBox()->setCheckState(Qt::Checked);
        page.timeAEdit()->setText("7");
        if (cause == "missing")
            QVERIFY(QFile::remove(iniPath()));
        loadTextDictionary(language);
        {
            // For "limit" an 8-byte file size limit makes the write fail, otherwise no limit is
            // set; the scope lifts it before the checks and the second OK.
            const FileSizeLimit limit(cause == "limit" ? 8 : RLIM_INFINITY);
            page.okButton()->click();
        }
        // Chinese comes back only after the click, so just the prompt is in the row's language.
        loadTextDictionary(0);
        QCOMPARE(prompts.texts(), QStringList{told.arg(iniPath())});
        // OK must not recreate a missing file, and a write that hits the limit leaves the old
        // bytes.
        QCOMPARE(readWholeFile(iniPath()), cause == "missing" ? QByteArray() : before);
        QVERIFY(page.enBox()->isChecked());
        QCOMPARE(page.timeAEdit()->text(), QString("7"));

        if (cause == "missing")
            freshFile();
        // The same page, with its typed values kept, stores EN 1 and TIMEA 7 once the file can
        // take them.
        prompts.clear();
        page.okButton()->click();
        QVERIFY(prompts.texts().isEmpty());
        QCOMPARE(stored("EN"), QString("1"));
        QCOMPARE(stored("TIMEA"), QString("7"));
    }

    void validatorsTakeTheShownRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("minutes");
        QTest::addColumn<bool>("seconds");
        // Minutes take 0 to 32767 and seconds 5 to 32767, both without leading zeros; a sign, an
        // empty text or a trailing blank fails both.
        const QList<std::tuple<const char*, bool, bool>> cases = {
            {"0", true, false},      {"4", true, false},      {"5", true, true},       {"10", true, true},
            {"9999", true, true},    {"10000", true, true},   {"29999", true, true},   {"30099", true, true},
            {"31999", true, true},   {"32699", true, true},   {"32767", true, true},   {"32768", false, false},
            {"32800", false, false}, {"99999", false, false}, {"007", false, false},   {"-1", false, false},
            {"", false, false},      {"1 ", false, false},
        };
        for (const auto& c : cases)
            QTest::newRow(*std::get<0>(c) ? std::get<0>(c) : "empty") << QString(std::get<0>(c)) << std::get<1>(c) << std::get<2>(c);
    }
    void validatorsTakeTheShownRanges()
    {
        QFETCH(QString, text);
        QFETCH(bool, minutes);
        QFETCH(bool, seconds);
        QCOMPARE(ShutdownOptionsRules::isMinutesText(text), minutes);
        QCOMPARE(ShutdownOptionsRules::isUpsSecondsText(text), seconds);
        freshFile();
        Page page;
        int position = 0;
        QString probe = text;
        QCOMPARE(page.timeAEdit()->validator()->validate(probe, position) == QValidator::Acceptable, minutes);
        // The probe is reset before each validator because validate may change the text it is
        // given.
        probe = text;
        QCOMPARE(page.timeBEdit()->validator()->validate(probe, position) == QValidator::Acceptable, seconds);
        probe = text;
        QCOMPARE(page.timeDEdit()->validator()->validate(probe, position) == QValidator::Acceptable, seconds);
    }
};

// QTEST_MAIN builds a QApplication, which the widgets of the page need.
QTEST_MAIN(TestSmallMachineSysShutdownSettingWgt)
#include "tst_smallmachinesysshutdownsettingwgt.moc"
