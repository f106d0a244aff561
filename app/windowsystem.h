#pragma once

// How the program asks the window system for its windows. The program
// paints every window with the raster engine and uses no OpenGL, so on X11
// it does not let Qt load the OpenGL driver stack for its windows (Mesa's
// driver and LLVM on a machine without a GPU: about 50 MB resident and a
// sixth of the start-up). Called before the application object exists;
// a QT_XCB_GL_INTEGRATION the user set is left as it is.
void chooseWindowSystemIntegration();
