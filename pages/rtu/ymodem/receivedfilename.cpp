// The name a received file gets in our receive directory.

#include "pages/rtu/ymodem/receivedfilename.h"

namespace Ymodem {

// Cuts the name to its last path component, turns each character outside the allowed set into an
// underscore, then treats leading dots and device names; the result can be empty, as for "..".
QString safeFileName(const QString &deviceName)
{
    // With neither separator both searches give -1, so mid(0) keeps the whole name.
    const int cut = qMax(deviceName.lastIndexOf(QLatin1Char('/')),
                         deviceName.lastIndexOf(QLatin1Char('\\')));
    const QString base = deviceName.mid(cut + 1);

    QString out;
    out.reserve(base.size());
    for (const QChar ch : base) {
        const ushort u = ch.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
                          || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        out.append(keep ? ch : QLatin1Char('_'));
    }
    // Done before the device check, so ".con" becomes "con" and then "_con".
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    if (isDeviceName(out))
        out.prepend(QLatin1Char('_'));
    out.truncate(64);
    return out;
}

bool isDeviceName(const QString &name)
{
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
    if (stem == QLatin1String("CON") || stem == QLatin1String("PRN")
        || stem == QLatin1String("AUX") || stem == QLatin1String("NUL"))
        return true;
    // The size test comes first, so at(3) stays in range; "COM10" and "COM0" do not match.
    return stem.size() == 4
           && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))
           && stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

} // namespace Ymodem
