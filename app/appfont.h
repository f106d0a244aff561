#pragma once

#include <QString>

// Loads the application font "Ubuntu-R.ttf" from the folder "fonts" under
// `folder` and makes its first family, at 12 points, the font of every
// widget. Logs the outcome; a missing or unreadable file leaves Qt's
// default font in place and gives false.
bool loadApplicationFont(const QString& folder);
