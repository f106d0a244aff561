#pragma once

// The firmware-burn page's tests: a stand-in for the update worker with the
// worker's signals, driven by the test, that records the runs it is asked
// for and the stops; the log pane's text and colours.

#include "maintenance/firmwareimage.h"
#include "maintenance/softwareburnwgt.h"

#include <QObject>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

class FakeBurnWorker : public QObject
{
    Q_OBJECT
public:
    struct Run {
        QString port;
        int baud = 0;
        int size = 0;
        int packetSize = 0;
        File* image = nullptr;
        QString softType;
    };

    // Puts itself in place of the page's worker.
    void attachTo(SoftwareBurnWgt& page)
    {
        page.replaceWorker(this, [this] { ++stops; });
    }

    QList<Run> runs;
    int stops = 0;

public slots:
    void doWork1(QString portName, int baudRate, int fileSize, int yModemPackageSize, File* upsFile,
                 QString downloadFileType)
    {
        runs << Run{portName, baudRate, fileSize, yModemPackageSize, upsFile, downloadFileType};
    }

signals:
    void signalSendMsg(QString sMsg);
    void signalSendDownloadMsg(QString sMsg);
    void signalSendModbusCheckMsg(QString sMsg);
    void signalSendDownloadProcess(int processValue);
    void signalSendDownloadEnd();
    void signalSendUpdateSuccess();
    void sigSerialPortError(int errSigNum);
};

// The pane's lines as shown (no empty last line).
inline QStringList paneLines(const QTextEdit* pane)
{
    QStringList lines = pane->toPlainText().split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines of the pane drawn in red.
inline QStringList redPaneLines(const QTextEdit* pane)
{
    QStringList red;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().foreground().color() == QColor(Qt::red)) {
                red << block.text();
                break;
            }
        }
    }
    return red;
}
