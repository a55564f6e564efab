#pragma once

// Cuts the received bytes into frames, ends, cancels and noise.

#include <QByteArray>

namespace Ymodem {

struct Token
{
    enum Kind {
        Frame,    // a whole frame whose number, complement and CRC agree
        BadFrame, // a whole frame whose CRC (or data) is damaged
        Eot,      // a 0x04 that is not inside noise
        Cancel,   // CAN CAN
        Noise,    // bytes that start none of the above
        Cut,      // the beginning of a frame that did not go on
    };
    Kind kind = Noise;
    int length = 0;        // bytes taken from the front
    bool followed = false; // more bytes wait behind it
};

// The token at the front of bytes (from offset on). False when they hold
// only the beginning of something (a frame, a CAN) that later bytes may
// complete; with lineQuiet no more are coming and that is taken as well.
bool nextToken(const QByteArray &bytes, int offset, bool lineQuiet, Token *token);

// Length of the frame that bytes (from offset on) begin but do not yet
// hold whole, 0 when they begin none.
int frameUnderWay(const QByteArray &bytes, int offset);

} // namespace Ymodem
