#include "document/ChildProcesses.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace tavrello {

std::vector<qint64> runningChildren(qint64 process) {
    std::vector<qint64> children;
    if (process <= 0)
        return children;
    // The kernel writes each process's line as it is read: a few milliseconds among a few
    // hundred processes, read with the system's own calls to spare the rest.
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc)
        return children;
    char path[64];
    char line[512];
    while (const dirent* entry = readdir(proc.get())) {
        char* end = nullptr;
        const long long pid = std::strtoll(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        std::snprintf(path, sizeof path, "/proc/%lld/stat", pid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t length = read(fd, line, sizeof line - 1);
        close(fd);
        if (length <= 0)
            continue;
        line[length] = '\0';
        // "pid (name) state ppid …": the name may hold spaces and brackets, so from its last ')'.
        const char* name = std::strrchr(line, ')');
        if (!name || name[1] != ' ' || name[2] == '\0')
            continue;
        const char state = name[2];
        const long long parent = std::strtoll(name + 3, nullptr, 10);
        // One that ended and was not reaped yet (Z) or is being torn down (X) runs no more.
        if (parent == process && state != 'Z' && state != 'X')
            children.push_back(qint64(pid));
    }
    return children;
}

} // namespace tavrello
