/*
 * Keeps the one prompt handler in a function-local static behind a mutex. showInformationBox
 * copies the handler under the lock and calls the copy after releasing it, so a handler that runs
 * a modal box, or installs another handler meanwhile, never waits on that mutex.
 */
#include "app/prompt.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& handlerMutex()
{
    static QMutex mutex;
    return mutex;
}

PromptHandler& currentHandler()
{
    // Until the program installs its box, messages go to the operation log.
    static PromptHandler handler = [](const QString& title, const QString& text, QWidget*) {
        qDebug().noquote() << "--->" + title + ": " + text;
    };
    return handler;
}

} // namespace

PromptHandler setPromptHandler(PromptHandler handler)
{
    QMutexLocker locker(&handlerMutex());
    PromptHandler previous = currentHandler();
    currentHandler() = std::move(handler);
    return previous;
}

void showInformationBox(const QString& title, const QString& text, QWidget* parent)
{
    PromptHandler handler;
    {
        QMutexLocker locker(&handlerMutex());
        handler = currentHandler();
    }
    // An empty function installed by a caller is skipped.
    if (handler)
        handler(title, text, parent);
}

void showPromptBox(const QString& text, QWidget* parent)
{
    showInformationBox(QStringLiteral("PROMPT"), text, parent);
}
