// Walking the received bytes and the waits through the receive core.

#include "pages/rtu/ymodem/ymodemfeed.h"

namespace Ymodem {

namespace {

// Adds a decision; true when the look goes on.
bool add(Decisions &out, const Actions &actions, QByteArray &buffer)
{
    out.actions.append(actions);
    if (actions.over()) {
        buffer.clear(); // what follows belongs to no transfer of ours
        return false;
    }
    return true;
}

// Every whole token at the front of buffer to the core; false once the
// look is over (the transfer ended, or a decision waits to be shown).
bool walk(ReceiveCore &core, QByteArray &buffer, bool lineQuiet, Decisions &out)
{
    int offset = 0;
    Token token;
    bool goesOn = true;
    while (goesOn && nextToken(buffer, offset, lineQuiet, &token)) {
        Input input;
        input.token = token;
        if (token.kind == Token::Frame)
            input.frame = buffer.mid(offset, token.length);
        offset += token.length;
        goesOn = add(out, core.step(input), buffer);
        if (goesOn && out.actions.constLast().progressFirst) {
            out.more = token.followed;
            goesOn = false;
        }
    }
    // Removed once: a long run of noise is gone through a single time.
    if (!buffer.isEmpty())
        buffer.remove(0, offset);
    return goesOn;
}

Decisions finished(ReceiveCore &core, const QByteArray &buffer, bool arrival, Decisions out)
{
    out.quiet = core.quietWait(arrival, !buffer.isEmpty());
    return out;
}

} // namespace

Decisions takeBytes(ReceiveCore &core, QByteArray &buffer)
{
    Decisions out;
    walk(core, buffer, false, out);
    return finished(core, buffer, true, out);
}

Decisions takeQuiet(ReceiveCore &core, QByteArray &buffer)
{
    Decisions out;
    if (!walk(core, buffer, true, out))
        return finished(core, buffer, out.more, out); // the quiet wait, anew for the rest
    Input quiet;
    quiet.kind = Input::Quiet;
    add(out, core.step(quiet), buffer);
    return finished(core, buffer, false, out);
}

Decisions takeDeadline(ReceiveCore &core, QByteArray &buffer)
{
    Decisions out;
    // What a block being dropped left goes with it (a cancel in it seen).
    if (core.isDropping() && !walk(core, buffer, true, out))
        return finished(core, buffer, false, out);
    Input overdue;
    overdue.kind = Input::Deadline;
    overdue.underWay = frameUnderWay(buffer, 0);
    if (add(out, core.step(overdue), buffer) && out.actions.constLast().cutFrame)
        walk(core, buffer, true, out);
    return finished(core, buffer, false, out);
}

} // namespace Ymodem
