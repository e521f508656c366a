#pragma once

// Offscreen grabs that a person can look at afterwards: saved in screenshots/ beside the test
// (the build's test output) and copied to $TAVRELLO_SCREENSHOT_DIR when that is set.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

namespace tavrello::test {

// Saves the image as screenshots/<name> in the working folder; the saved path, or an empty
// text when it could not be written.
inline QString keepScreenshot(const QImage& image, const QString& name) {
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QLatin1Char('/') + name;
    if (!image.save(path))
        return {};
    if (const QString keep = qEnvironmentVariable("TAVRELLO_SCREENSHOT_DIR"); !keep.isEmpty()) {
        QFile::remove(keep + QLatin1Char('/') + name);
        QFile::copy(path, keep + QLatin1Char('/') + name);
    }
    return path;
}

} // namespace tavrello::test
