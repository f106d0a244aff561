#pragma once

// How the program asks the window system for its windows. The program
// paints every window with the raster engine and uses no OpenGL, so on X11
// it does not let Qt load the OpenGL driver stack for its windows (Mesa's
// driver and LLVM on a machine without a GPU: about 50 MB resident and a
// sixth of the start-up). Called before the application object exists;
// a QT_XCB_GL_INTEGRATION the user set is left as it is.
void chooseWindowSystemIntegration();

// Whether a compositing manager draws the desktop, so that the see-through
// parts of a window (a drop shadow's margin) show what lies behind it.
// On X11 (the "xcb" platform) this is whether the selection
// "_NET_WM_CM_S<screen>" of the display's default screen has an owner,
// asked anew on every call over a short connection of its own (a few
// round trips; a manager may start or end while the program runs); an X
// server that cannot be reached counts as none. Every other platform
// (Wayland composites, the offscreen platform shows nothing) counts as
// composited. Needs the application object.
bool compositingManagerRunning();
