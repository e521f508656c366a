/*
 * Works out device access from the file system: it lists the matching device nodes and tests each
 * for read and write permission until one passes. The resulting number, -1 included, is what the
 * display function turns into a text and a colour.
 */
#include "app/CaptureAuthorization.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace tavrello {

namespace {

int statusOfNodes(const QString& folder, const QStringList& patterns, const QString& suffix) {
    const QDir dir(folder);
    bool found = false;
    // Device nodes are special files, which QDir::Files alone leaves out; QDir::System brings them
    // in.
    for (const QString& name : dir.entryList(patterns, QDir::System | QDir::Files)) {
        if (!suffix.isEmpty() && !name.endsWith(suffix))
            continue;
        found = true;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // access() tests permissions without opening the device, so a camera in use by another
        // program still counts as authorized.
        if (::access(path.constData(), R_OK | W_OK) == 0)
            return static_cast<int>(AuthorizationStatus::authorized);
    }
    return found ? static_cast<int>(AuthorizationStatus::denied) : -1;
}

} // namespace

int captureAuthorizationStatus(CaptureMediaType type) {
    if (type == CaptureMediaType::video)
        return statusOfNodes(QStringLiteral("/dev"), {QStringLiteral("video*")}, QString());
    // ALSA names end in c for capture and p for playback: pcmC0D0c passes, pcmC0D0p does not.
    return statusOfNodes(QStringLiteral("/dev/snd"), {QStringLiteral("pcmC*")}, QStringLiteral("c"));
}

AuthorizationStatusDisplay authorizationStatusDisplay(int status) {
    switch (status) {
    case static_cast<int>(AuthorizationStatus::notDetermined):
        return {QStringLiteral("⚠️ Not Requested"), QColor(0xFF, 0x95, 0x00)};
    case static_cast<int>(AuthorizationStatus::restricted):
    case static_cast<int>(AuthorizationStatus::denied):
        return {QStringLiteral("❌ Denied"), QColor(0xFF, 0x3B, 0x30)};
    case static_cast<int>(AuthorizationStatus::authorized):
        return {QStringLiteral("✅ Granted"), QColor(0x34, 0xC7, 0x59)};
    default:
        return {QStringLiteral("❓ Unknown"), QColor(0x8E, 0x8E, 0x93)};
    }
}

} // namespace tavrello
