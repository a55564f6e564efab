#pragma once

// The name a received file gets from the name its header gives.

#include <QString>

namespace Ymodem {

// The part of a device-given file name that is safe to use inside a
// directory of ours: no directories, only [A-Za-z0-9._-], no leading dots,
// and no Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or
// without an extension) at its start: such a name gets a leading "_".
QString safeFileName(const QString &deviceName);

// True when Windows takes name for a device: its part before the first dot
// is CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any case.
bool isDeviceName(const QString &name);

} // namespace Ymodem
