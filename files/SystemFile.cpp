/*
 * Opens files and reads them in full through POSIX descriptors, which the caller has to close.
 */
#include "files/SystemFile.h"

#include "files/Path.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int openForReading(const std::string& name)
{
    return open(toSystemPath(name).c_str(), O_RDONLY | O_CLOEXEC);
}

long readFully(int fd, void* buffer, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = read(fd, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Zero means the end of the file; without this break the loop would never finish on a
        // short file.
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}
