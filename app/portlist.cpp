/*
 * Lists serial ports by walking the tty class in sysfs. serialPortNamesIn() resolves the class
 * entries to device paths, sorts these and filters them by parent device, driver and name.
 * systemSerialPortNames() runs it on the live tree with uartBehind() as the probe and turns to
 * Qt's listing only when the class directory cannot be opened; an empty list from sysfs stands.
 */
#include "portlist.h"

#include <QSerialPortInfo>

#include <algorithm>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folds "." and ".." out of an absolute path without touching the disk.
QByteArray foldPath(const QByteArray &path)
{
    // "/sys/class/tty/../../devices/x" becomes "/sys/devices/x"; a ".." at the root is dropped.
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return '/' + parts.join('/');
}

QByteArray linkTarget(const QByteArray &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer);
    // readlink() cuts a long target without an error, so a full buffer counts as a failure. It
    // adds no terminator either, hence the explicit length below.
    if (n <= 0 || n >= ssize_t(sizeof buffer))
        return QByteArray();
    return QByteArray(buffer, int(n));
}

bool exists(const QByteArray &path)
{
    return ::access(path.constData(), F_OK) == 0;
}

bool isDirectory(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray directoryOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    // "/sys/devices" gives "/sys"; "/sys" gives "/", which ends the walk in parentDevice().
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The nearest ancestor that is a device of its own: below devices/ a
// directory with a uevent file, elsewhere any directory. Empty when none.
QByteArray parentDevice(const QByteArray &sysRoot, const QByteArray &syspath)
{
    const QByteArray devicesDir = sysRoot + "/devices/";
    QByteArray dir = directoryOf(syspath);
    while (dir.startsWith(sysRoot + '/') && dir.size() > sysRoot.size()) {
        // The added slash puts devices/ itself under the uevent rule too, so that it is not taken
        // for a parent merely because it is a directory.
        if ((dir + '/').startsWith(devicesDir) ? exists(dir + "/uevent") : isDirectory(dir))
            return dir;
        dir = directoryOf(dir);
    }
    return QByteArray();
}

QByteArray driverOf(const QByteArray &device)
{
    const QByteArray target = linkTarget(device + "/driver");
    // A target ending in "/drivers/serial8250" gives "serial8250". Without a driver link the
    // target is empty, and so is the result.
    return target.mid(target.lastIndexOf('/') + 1);
}

// The device node from the uevent file's DEVNAME line.
QByteArray deviceNode(const QByteArray &syspath)
{
    const int fd = ::open((syspath + "/uevent").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0)
        return QByteArray();
    for (const QByteArray &line : QByteArray(buffer, int(n)).split('\n')) {
        // 8 is the length of "DEVNAME=": "DEVNAME=ttyS0" gives "/dev/ttyS0", and a line without a
        // value is passed over.
        if (line.startsWith("DEVNAME=") && line.size() > 8)
            return "/dev/" + line.mid(8);
    }
    return QByteArray();
}

bool isRfcomm(const QString &name)
{
    if (!name.startsWith(QLatin1String("rfcomm")))
        return false;
    bool ok = false;
    // "rfcomm12" gives 12; a bare "rfcomm" or one with trailing letters fails to convert.
    const int number = name.midRef(6).toInt(&ok);
    return ok && number >= 0 && number <= 255;
}

// A tty without a parent device is a port only for these drivers.
bool isParentlessPort(const QString &name)
{
    return isRfcomm(name) || name.startsWith(QLatin1String("tnt")) || name.startsWith(QLatin1String("ttyGS"));
}

bool uartBehind(const QByteArray &deviceNode)
{
    if (deviceNode.isEmpty())
        return false;
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal. A port that cannot be opened counts as having no UART.
    const int fd = ::open(deviceNode.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct serial_struct info;
    const bool known = ::ioctl(fd, TIOCGSERIAL, &info) != -1 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return known;
}

} // namespace

QStringList serialPortNamesIn(const QByteArray &sysRoot, SerialUartProbe probe, bool *ok)
{
    const QByteArray classDir = sysRoot + "/class/tty";
    DIR *dir = ::opendir(classDir.constData());
    if (ok)
        *ok = dir != nullptr;
    if (!dir)
        return QStringList();

    std::vector<QByteArray> syspaths;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray entryPath = classDir + '/' + name;
        const QByteArray target = linkTarget(entryPath);
        // An entry that is no link stands for itself; a relative target is resolved against the
        // class directory.
        if (target.isEmpty())
            syspaths.push_back(entryPath);
        else
            syspaths.push_back(foldPath(target.startsWith('/') ? target : classDir + '/' + target));
    }
    ::closedir(dir);
    // Plain byte order: under the same parent, ttyS10 comes before ttyS2.
    std::sort(syspaths.begin(), syspaths.end(),
              [](const QByteArray &a, const QByteArray &b) { return qstrcmp(a, b) < 0; });

    QStringList names;
    for (const QByteArray &syspath : syspaths) {
        if (!isDirectory(syspath))
            continue;
        // sysfs writes a slash in a device name as '!'.
        const QString name =
            QString::fromLatin1(syspath.mid(syspath.lastIndexOf('/') + 1)).replace(QLatin1Char('!'), QLatin1Char('/'));
        const QByteArray parent = parentDevice(sysRoot, syspath);
        if (parent.isEmpty()) {
            // Ports of other drivers are accepted without calling the probe, as uartBehind() has
            // to open the device.
            if (!isParentlessPort(name))
                continue;
        } else if (driverOf(parent) == "serial8250" && !probe(deviceNode(syspath))) {
            continue;
        }
        names << name;
    }
    return names;
}

QStringList systemSerialPortNames()
{
    bool ok = false;
    const QStringList names = serialPortNamesIn("/sys", &uartBehind, &ok);
    if (ok)
        return names;
    QStringList fallback;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        fallback << info.portName();
    return fallback;
}
