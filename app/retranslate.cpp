/*
 * Events are posted, not sent: each widget that exists now handles its RetranslateEvent later,
 * from the event loop.
 */
#include "app/retranslate.h"

#include "app/textdictionary.h"

#include <QApplication>
#include <QWidget>

void postRetranslateEvents()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        QCoreApplication::postEvent(widget, new RetranslateEvent);
}
