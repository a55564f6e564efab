// Cutting the received bytes into tokens for the receive core.

#include "pages/rtu/ymodem/ymodemtokenizer.h"

#include "pages/rtu/ymodem/ymodemframes.h"

namespace Ymodem {

namespace {

// A SOH or STX at i that may begin a frame: its number and complement agree
// as far as they have come.
bool mayStartFrame(const char *p, int i, int n)
{
    if (p[i] != SOH && p[i] != STX)
        return false;
    if (i + 2 >= n)
        return true;
    return quint8(p[i + 1] ^ p[i + 2]) == 0xFF;
}

bool canPairAt(const char *p, int i, int n)
{
    return i + 1 < n && p[i] == CAN && p[i + 1] == CAN;
}

} // namespace

bool nextToken(const QByteArray &bytes, int offset, bool lineQuiet, Token *token)
{
    const int n = bytes.size();
    const char *p = bytes.constData();
    const int i = offset;
    if (i >= n)
        return false;

    auto take = [&](Token::Kind kind, int length) {
        token->kind = kind;
        token->length = length;
        token->followed = i + length < n;
        return true;
    };

    const char first = p[i];
    if (first == EOT)
        return take(Token::Eot, 1);
    if (canPairAt(p, i, n))
        return take(Token::Cancel, 2);
    if (first == CAN && i + 1 == n)
        return lineQuiet ? take(Token::Noise, 1) : false;

    if (mayStartFrame(p, i, n)) {
        const int size = frameSize(first);
        if (n - i >= size) {
            if (isValidFrame(bytes.mid(i, size)))
                return take(Token::Frame, size);
            // A block the device broke off with CAN CAN, right at its end.
            const int last = i + size - 1;
            if (p[last] == CAN && p[last - 1] == CAN)
                return take(Token::Cancel, size);
            if (p[last] == CAN && last + 1 < n && p[last + 1] == CAN)
                return take(Token::Cancel, size + 1);
            if (p[last] == CAN && last + 1 == n && !lineQuiet)
                return false; // the second CAN may be on its way
            return take(Token::BadFrame, size);
        }
        if (!lineQuiet)
            return false;
        if (n - i >= 2 && p[n - 1] == CAN && p[n - 2] == CAN)
            return take(Token::Cancel, n - i);
        return take(Token::Cut, n - i);
    }

    // Noise runs up to the next byte that may start a frame or a cancel; a
    // 0x04 among it is part of it.
    int j = i + 1;
    for (; j < n; ++j) {
        if (mayStartFrame(p, j, n))
            break;
        if (p[j] == CAN && (j + 1 == n || p[j + 1] == CAN))
            break;
    }
    return take(Token::Noise, j - i);
}

int frameUnderWay(const QByteArray &bytes, int offset)
{
    const int n = bytes.size();
    if (offset >= n || !mayStartFrame(bytes.constData(), offset, n))
        return 0;
    const int size = frameSize(bytes.at(offset));
    return n - offset < size ? size : 0;
}

} // namespace Ymodem
