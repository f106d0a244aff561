#pragma once

// Loads Qt's image-format plug-ins ahead of their first use.
//
// The first image the GUI thread reads by a suffix no plug-in names (the
// style's own PNG icons, which the menu bar asks for when it is made) has
// Qt load every image-format plug-in to ask each whether it reads that
// format: several shared libraries opened and relocated on the GUI thread.
// preloadImagePlugins() asks that same question of an in-memory PNG, so
// the plug-ins are loaded where it runs; Qt hands each plug-in object to
// the main thread, and later readers find them loaded.
//
// Any thread, after the application object exists and the program's own
// plug-in folders are added (adding a folder waits for a load under way);
// harmless when the plug-ins are loaded already or missing.
void preloadImagePlugins();
