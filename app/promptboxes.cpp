#include "app/promptboxes.h"

#include "app/prompt.h"

#include <QFile>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTextStream>

namespace {

// Room beside the title for the frame's icon and buttons.
constexpr int kTitleDecoration = 160;

// The window manager draws the title into the box's frame and cuts it when
// the box is narrower. QMessageBox sizes itself from its layout, so the
// width the title needs goes in as a spacer of that layout.
void fitTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid || box.windowTitle().isEmpty())
        return;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleDecoration;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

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
        fitTitle(box);
        box.exec();
    });
}
