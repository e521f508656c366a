#include "document/ChildProcesses.h"

#include <QDir>
#include <QFile>

namespace tavrello {

std::vector<qint64> runningChildren(qint64 process) {
    std::vector<qint64> children;
    if (process <= 0)
        return children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold spaces and brackets, so from its last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // One that ended and was not reaped yet (Z) or is being torn down (X) runs no more.
        if (fields.size() > 1 && fields[1].toLongLong() == process && fields[0] != "Z" && fields[0] != "X")
            children.push_back(pid);
    }
    return children;
}

} // namespace tavrello
