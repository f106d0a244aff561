#include "app/promptboxes.h"

#include "app/prompt.h"

#include <QFile>
#include <QMessageBox>
#include <QTextStream>

void installPromptBoxes()
{
    const QString logPath = qEnvironmentVariable("UPSMONITOR_PROMPT_LOG");
    if (!logPath.isEmpty()) {
        setPromptHandler([logPath](const QString& title, const QString& text, QWidget*) {
            QFile file(logPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                return;
            QTextStream stream(&file);
            stream.setCodec("UTF-8");
            QString oneLine = text;
            oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
            stream << title << '\t' << oneLine << '\n';
        });
        return;
    }
    setPromptHandler([](const QString& title, const QString& text, QWidget* parent) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
        box.exec();
    });
}
