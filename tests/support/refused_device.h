#pragma once

// A file standing for a serial device that the test process may not open
// (the open fails with EACCES), as a user outside the device's group meets
// it. It belongs to nobody (uid 65534), to the group given, with read and
// write for owner and group only. A test that runs as root would open it
// all the same, so while the object lives the calling thread sets aside
// its capabilities to pass over file permissions (from its effective set
// only; they come back when the object goes). Run without root, the file
// keeps the test's own owner and group, with no permission at all.

#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

class RefusedDevice
{
public:
    RefusedDevice(const QString &path, gid_t group)
        : path(path)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.close();
        const QByteArray name = QFile::encodeName(path);
        if (geteuid() != 0) {
            made = chmod(name.constData(), 0) == 0;
            return;
        }
        if (chown(name.constData(), 65534, group) != 0 || chmod(name.constData(), 0660) != 0)
            return;
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        lowered[0].effective
            &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        lowered[1].effective = saved[1].effective;
        capsLowered = syscall(SYS_capset, &header, lowered) == 0;
        made = capsLowered;
    }
    ~RefusedDevice()
    {
        if (capsLowered)
            syscall(SYS_capset, &header, saved);
    }
    RefusedDevice(const RefusedDevice &) = delete;
    RefusedDevice &operator=(const RefusedDevice &) = delete;

    // Made, and an open for reading and writing fails with EACCES.
    bool refused() const
    {
        if (!made)
            return false;
        const int fd = open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            close(fd);
            return false;
        }
        return errno == EACCES;
    }

    const QString path;

private:
    bool made = false;
    bool capsLowered = false;
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] {};
};
