#include "AtomicWrite.h"

#include <QSaveFile>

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
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(reason);
    }
    if (!file.commit())
        return failure(file.errorString());
    return std::nullopt;
}

} // namespace tavrello
