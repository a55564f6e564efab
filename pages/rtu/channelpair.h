#pragma once

#include <QString>

// Texts of the channel-pair type codes and of a rule result, shared by the
// rule chain, chain monitor and event log tables.
namespace ChannelPair {

// "V-V", "V-A", "A-V" or "A-A" for the codes 0 to 3; a null string otherwise.
inline QString typeText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("V-V");
    case 1: return QStringLiteral("V-A");
    case 2: return QStringLiteral("A-V");
    case 3: return QStringLiteral("A-A");
    default: return QString();
    }
}

// A result of 1 is a success, anything else a failure.
inline QString resultText(int result)
{
    return result == 1 ? QStringLiteral("Success") : QStringLiteral("Fail");
}

} // namespace ChannelPair
