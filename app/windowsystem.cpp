/*
 * Sets Qt's X11 OpenGL integration to none unless already set.
 */
#include "app/windowsystem.h"

#include <QtGlobal>

void chooseWindowSystemIntegration()
{
    if (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        return;
    qputenv("QT_XCB_GL_INTEGRATION", "none");
}
