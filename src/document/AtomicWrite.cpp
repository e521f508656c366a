#include "AtomicWrite.h"

#include <QSaveFile>
#include <cerrno>

namespace tavrello {

std::optional<AppError> writeFileAtomically(const QUrl& url, const QByteArray& bytes, const QString& domain,
                                            int code) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    auto failure = [&](const QString& reason) {
        return AppError{domain, code, QStringLiteral("Could not write \"%1\": %2").arg(path, reason)};
    };
    if (!url.isLocalFile())
        return failure(QStringLiteral("only local files can be written"));
    QSaveFile file(path);
    // Unbuffered: a buffered write that the disk cuts short (full disk, size limit) is
    // reported by neither write() nor commit(), and the cut file would replace the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(file.errorString());
    errno = 0;
    const qint64 written = file.write(bytes);
    if (written != bytes.size()) {
        const int cause = errno;
        file.cancelWriting();
        return failure(written >= 0 && cause != 0 ? qt_error_string(cause) : file.errorString());
    }
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}

} // namespace tavrello
