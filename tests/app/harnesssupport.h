#pragma once

// Runs the program with its remote control (upsharness) in a folder of its
// own and reads what it reports. See upsharness.cpp for the commands.

#include "testsupport.h"

#include <QDebug>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

class HarnessFolder
{
public:
    HarnessFolder() = default;
    // Asks an instance that may still run (a restarted one is no child of
    // the test) to end before its folder goes.
    ~HarnessFolder()
    {
        if (!m_folder.isValid())
            return;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000 && runningInstances() > 0) {
            if (!QFile::exists(path() + "/harness-action.txt"))
                command(QStringLiteral("quit"));
            QThread::msleep(100);
        }
    }

    // Instances that reported "up" and not yet "exit".
    int runningInstances() const
    {
        int count = 0;
        for (const QString& line : log()) {
            if (line.startsWith(QLatin1String("up ")))
                ++count;
            else if (line.startsWith(QLatin1String("exit ")))
                --count;
        }
        return count;
    }

    // Lays the harness, the Config tree and language.json into the folder.
    bool prepare()
    {
        if (!m_folder.isValid() || !m_ipc->isValid())
            return false;
        const QString bin = QStringLiteral(UPS_BIN_DIR);
        if (!QFile::copy(QStringLiteral(UPS_HARNESS), exe()))
            return false;
        QFile::setPermissions(exe(), QFile::permissions(exe()) | QFileDevice::ExeOwner);
        QDirIterator it(bin + "/Config", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = path() + "/Config" + source.mid(bin.size() + 7);
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::copy(source, target))
                return false;
        }
        return QFile::copy(bin + "/language.json", path() + "/language.json");
    }

    QString path() const { return m_folder.path(); }
    // One more environment variable for the instances started later.
    void setEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }
    // Later instances are started through a launcher that ends by running
    // the harness in its own process (exec), whose path is its last argument.
    void setLauncher(const QString& program, const QStringList& arguments)
    {
        m_launcher = program;
        m_launcherArguments = arguments;
    }
    QString exe() const { return m_folder.path() + "/upsharness"; }

    // Starts the harness as a child. platform: a QPA platform name, or
    // empty to keep the environment's (a real display).
    QProcess* start(QObject* owner, const QString& platform = QStringLiteral("offscreen"))
    {
        auto* p = new QProcess(owner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (platform.isEmpty())
            env.remove("QT_QPA_PLATFORM");
        else
            env.insert("QT_QPA_PLATFORM", platform);
        env.insert("TMPDIR", m_ipc->path()); // the single-instance keys live there
        env.insert("UPSMONITOR_PROMPT_LOG", path() + "/prompts.txt");
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
            env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (m_launcher.isEmpty())
            p->start(exe(), QStringList());
        else
            p->start(m_launcher, m_launcherArguments + QStringList{exe()});
        p->waitForStarted(5000);
        return p;
    }

    // Starts the harness and waits until it is up; gives the process, or
    // null. The single-instance keys of System V IPC are derived from key
    // files (ftok), so two private key folders may now and then meet on
    // one key: an instance turned away as a second instance while no other
    // runs in this folder is started again with a fresh key folder.
    QProcess* startUp(QObject* owner, const QString& platform = QStringLiteral("offscreen"))
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QProcess* p = start(owner, platform);
            const QString up = "up " + QString::number(p->processId()) + " ";
            QElapsedTimer timer;
            timer.start();
            bool ended = false;
            while (!ended && timer.elapsed() < kStartWaitMs) {
                for (const QString& line : log()) {
                    if (line.startsWith(up))
                        return p;
                }
                ended = p->waitForFinished(100);
            }
            if (!ended || !turnedAway()) {
                qWarning().noquote() << "harness not up; log:" << log().join(" | ");
                return nullptr;
            }
            renewKeyFolder();
        }
        return nullptr;
    }

    // An instance was turned away as a second one (and the prompt is cleared).
    bool turnedAway()
    {
        const QString prompts = path() + "/prompts.txt";
        const bool found = readWholeFile(prompts).contains("already been running");
        QFile::remove(prompts);
        return found;
    }

    // Later starts use other key files.
    void renewKeyFolder() { m_ipc.reset(new QTemporaryDir); }

    // Hands the running instance one command (written whole, then renamed)
    // once it has taken the one before: a busy instance may not have read
    // that yet (it polls every 100 ms), and a rename does not replace a file.
    bool command(const QString& text)
    {
        const QString target = path() + "/harness-action.txt";
        if (!writeWholeFile(target + ".part", text.toUtf8() + "\n"))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (QFile::exists(target) && timer.elapsed() < kStartWaitMs)
            QThread::msleep(20);
        return QFile::rename(target + ".part", target);
    }

    QStringList log() const
    {
        return QString::fromUtf8(readWholeFile(path() + "/harness.log")).split('\n', Qt::SkipEmptyParts);
    }

    // The first log line matching pattern that is not in skip; empty after timeoutMs.
    QString waitForLine(const QString& pattern, int timeoutMs = 15000, const QStringList& skip = {}) const
    {
        const QRegularExpression re(pattern);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            for (const QString& line : log()) {
                if (re.match(line).hasMatch() && !skip.contains(line))
                    return line;
            }
            QThread::msleep(50);
        }
        return QString();
    }

    // Gives the command with no argument (such as "rows") until the instance
    // reports "<command> <pid> <expected>", and gives the last report; empty
    // when the instance reports nothing.
    QString waitForReport(QProcess* program, const QString& verb, const QString& expected, int timeoutMs)
    {
        const QString prefix = QStringLiteral("%1 %2 ").arg(verb).arg(program->processId());
        auto reports = [this, &prefix] {
            QStringList lines;
            for (const QString& line : log()) {
                if (line.startsWith(prefix))
                    lines << line;
            }
            return lines;
        };
        QString last;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            const int before = reports().size();
            if (!command(verb))
                return QString();
            QElapsedTimer wait;
            wait.start();
            while (reports().size() == before && wait.elapsed() < 5000)
                QTest::qWait(50);
            if (reports().size() == before) {
                qWarning().noquote() << "no" << verb << "reported; log:" << log().join(" | ");
                return QString();
            }
            last = reports().constLast();
            if (last == prefix + expected)
                return last;
            QTest::qWait(300);
        }
        return last;
    }

    void setIni(const QString& file, const QString& key, const QString& value)
    {
        IniFileSettings(path() + "/" + file)->setValue(key, value);
    }
    QString ini(const QString& file, const QString& key) const
    {
        return IniFileSettings(path() + "/" + file)->value(key).toString();
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QTemporaryDir> m_ipc{new QTemporaryDir};
    QMap<QString, QString> m_environment;
    QString m_launcher;
    QStringList m_launcherArguments;
};
