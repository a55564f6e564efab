#pragma once

// Feeds the receive core: the received bytes cut into tokens, and the two
// waits, go to the core in order; what it decided comes back to the
// adapter, which carries it out afterwards.

#include <QByteArray>
#include <QVector>

#include "pages/rtu/ymodem/ymodemcore.h"

namespace Ymodem {

// What one look at the line decided.
struct Decisions
{
    QVector<Actions> actions;              // in order
    Actions::Wait quiet = Actions::KeepWait; // the quiet wait, after all of them
    // Whole tokens wait behind the last decision, whose progress is shown
    // before its answer (the header's): takeBytes takes them.
    bool more = false;
};

// The whole tokens at the front of buffer, in order; what is taken leaves
// the buffer, the beginning of something stays. A decision that ends or
// gives up the transfer ends the look, and the rest of the buffer goes.
Decisions takeBytes(ReceiveCore &core, QByteArray &buffer);
// The line was quiet for the quiet time: what is left is taken as it is
// (a cut frame, a cancel at its end), then the core hears of the quiet.
Decisions takeQuiet(ReceiveCore &core, QByteArray &buffer);
// The block deadline passed.
Decisions takeDeadline(ReceiveCore &core, QByteArray &buffer);

} // namespace Ymodem
