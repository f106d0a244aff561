#pragma once

// Posts a RetranslateEvent to every widget of the application, after the
// language was changed; each widget sets its texts again when it handles it.
void postRetranslateEvents();
