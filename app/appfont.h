#pragma once

#include <QString>

// The application font "Ubuntu-R.ttf" in the folder "fonts" under a
// program folder, at 12 points the font of every widget.
//
// Adding the font file is the costly half (every face measured) and may run
// in any thread: addApplicationFontFile does it and gives the font's id
// (negative when the file is missing, no plain file or no font; the log
// names a file that is there and why it was not added). Only a plain file
// is added, opened without waiting; Qt adds it by the name of that open
// file, which stays open for the life of the process, and keeps none of
// its bytes in memory.
// applyApplicationFont, in the GUI thread, makes the font of that id the
// widgets' font and logs the outcome; a negative id leaves Qt's default
// font in place and gives false. loadApplicationFont does both at once.
int addApplicationFontFile(const QString& folder);
// Fills the font database of the running application (the system's fonts
// and the added ones, each measured once more): adding a font empties it,
// and otherwise the first text the GUI thread measures would fill it. Any
// thread; the start-up does it in the font thread, after adding the font.
void fillFontDatabase();
// Loads the system's font configuration (on Linux fontconfig's: its
// configuration files and the caches of the system's fonts), the first part
// of filling the font database and of adding a font. Any thread, before or
// after the application object exists; a later load, in this thread or
// another, finds it done. Nothing where the build has no fontconfig.
void loadFontConfiguration();
bool applyApplicationFont(int id, const QString& folder);
bool loadApplicationFont(const QString& folder);
