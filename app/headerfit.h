#pragma once

#include <QList>

class QWidget;

// Widens each header section of the form's tables that is too narrow for
// its caption at the current font. A table that shows no horizontal scroll
// bar takes the room from sections wider than their own captions need, so
// that its columns keep their total width; where that is not enough, it
// scrolls.
void fitHeaderCaptions(QWidget *form);

// Holds back the tables' geometry updates while a style sheet reaches the
// form: each style or font change of a header part would measure its
// sections again. On destruction each table lays out its headers once.
class HeldTableGeometries
{
public:
    explicit HeldTableGeometries(QWidget *form);
    ~HeldTableGeometries();
    HeldTableGeometries(const HeldTableGeometries &) = delete;
    HeldTableGeometries &operator=(const HeldTableGeometries &) = delete;

private:
    struct Held;
    QList<Held> held;
};
