#pragma once

class QWidget;

// Widens each header section of the form's tables that is too narrow for
// its caption at the current font. A table that shows no horizontal scroll
// bar takes the room from sections wider than their own captions need, so
// that its columns keep their total width; where that is not enough, it
// scrolls.
void fitHeaderCaptions(QWidget *form);
