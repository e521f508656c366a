/*
 * Makes the movies that export tests read, and the tools to judge what an export wrote. Clips are
 * generated by ffmpeg through runTool on first request, kept in one temporary folder for the
 * process and found again by file name. Each solid-colour frame carries its own number in its
 * colour, which frameIndexOfColour reads back, so a test can tell which frame was drawn. SmallDisk
 * and folderContents serve the failure tests: one limits the space or access of a folder, the
 * other takes snapshots to compare before and after.
 */
#include "ExportTestSupport.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tavrello::test {

namespace {

// Created at the first call and removed when the process exits normally, so a clip's path stays
// valid across tests.
QTemporaryDir& clipDir() {
    static QTemporaryDir dir;
    return dir;
}

} // namespace

QString runTool(const QString& program, const QStringList& arguments, bool* ok) {
    const MediaToolRun run = runMediaTool(program, arguments);
    if (ok)
        *ok = run.ok;
    // The failure is recorded without ending the test, so the caller goes on with an empty string;
    // pass ok to react to it.
    if (!run.ok) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << " failed: " << run.errors.toStdString();
        return {};
    }
    return QString::fromUtf8(run.output);
}

QString solidColourClip(int frames, int rate, int gop) {
    // All three parameters are in the name, so clips with different settings never share a file.
    // The defaults give solid_60_30_10.mp4.
    const QString path =
        clipDir().filePath(QStringLiteral("solid_%1_%2_%3.mp4").arg(frames).arg(rate).arg(gop));
    if (QFile::exists(path))
        return path;
    // The planes are set as RGB first and converted to YUV last. Frame 37 gets red 16·5 = 80 and
    // green 16·2 = 32. The colours are distinct for frames 0 to 255; at 256 green would pass the
    // 8-bit range.
    const QString filter =
        QStringLiteral("format=gbrp,geq=r='16*mod(N,16)':g='16*trunc(N/16)':b='128',format=yuv420p");
    // Quantiser 0 makes x264 lossless, leaving only the colour conversion to shift values. The
    // ultrafast preset turns B-frames off, so they are asked for explicitly; with them, decoding
    // order can differ from display order. The colour tags tell a decoder which matrix and range
    // to use.
    runTool(QStringLiteral("ffmpeg"), {"-v",
                                       "error",
                                       "-y",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       QStringLiteral("color=c=black:s=320x240:r=%1").arg(rate),
                                       "-frames:v",
                                       QString::number(frames),
                                       "-vf",
                                       filter,
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       "ultrafast",
                                       "-qp",
                                       "0",
                                       "-g",
                                       QString::number(gop),
                                       "-bf",
                                       "2",
                                       "-colorspace",
                                       "bt470bg",
                                       "-color_range",
                                       "tv",
                                       path});
    return path;
}

int frameIndexOfColour(QColor colour) {
    // Adding 8 rounds to the nearest step of 16: a red of 78 or 83 both give 5. With a green near
    // 32 the result is 5 + 16·2 = 37.
    const int low = (colour.red() + 8) / 16;
    const int high = (colour.green() + 8) / 16;
    // Step 16 would be 256, outside QColor's range, hence the limit of 255. White is refused
    // because its blue is 127 away from 128; the expected colour is opaque, so clearly translucent
    // pixels are refused too.
    if (!near(colour, QColor(std::min(16 * low, 255), std::min(16 * high, 255), 128), 5))
        return -1;
    return low + 16 * high;
}

QString rotatedClip() {
    const QString path = clipDir().filePath(QStringLiteral("rotated.mp4"));
    if (QFile::exists(path))
        return path;
    // Two 160-pixel halves side by side make the 320x240 picture. The second run copies the
    // stream, so the encoded pictures stay unturned and only the metadata differs.
    const QString plain = clipDir().filePath(QStringLiteral("unrotated.mp4"));
    runTool(QStringLiteral("ffmpeg"), {"-v",
                                       "error",
                                       "-y",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "color=c=red:s=160x240:r=30",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "color=c=blue:s=160x240:r=30",
                                       "-filter_complex",
                                       "[0][1]hstack,format=yuv420p",
                                       "-frames:v",
                                       "5",
                                       "-c:v",
                                       "libx264",
                                       "-preset",
                                       "ultrafast",
                                       "-qp",
                                       "0",
                                       plain});
    // The rotation tag is written when the stream is copied.
    runTool(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", path});
    return path;
}

QString bandedClip() {
    const QString path = clipDir().filePath(QStringLiteral("banded.mp4"));
    if (QFile::exists(path))
        return path;
    // Lossless 4:4:4, so that the bands keep sharp edges and pure colours.
    const QString bands = QStringLiteral("drawbox=y=80:w=320:h=80:color=lime:t=fill,"
                                         "drawbox=y=160:w=320:h=80:color=blue:t=fill,format=yuv444p");
    // The command is split at spaces, so the filter text must contain none. The path is appended
    // after the split, which keeps a folder name with spaces in one argument.
    QStringList arguments = QStringLiteral("-v error -y -f lavfi -i color=c=red:s=320x240:r=10 -vf %1 "
                                           "-frames:v 10 -c:v libx264 -preset ultrafast -qp 0")
                                .arg(bands)
                                .split(QLatin1Char(' '));
    runTool(QStringLiteral("ffmpeg"), arguments << path);
    return path;
}

QImage decodeFirstFrameWithFfmpeg(const QString& moviePath) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    runTool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", moviePath, "-frames:v", "1", png});
    // The image is loaded before the temporary folder is deleted on return. If ffmpeg failed, it
    // is a null image.
    return QImage(png);
}

QColor pixel(const QImage& image, int x, int y) {
    // fromRgba keeps the alpha, which the QColor constructor taking a QRgb would replace with full
    // opacity.
    return QColor::fromRgba(image.pixel(x, y));
}

bool near(QColor a, QColor b, int tolerance) {
    // The limit is inclusive: with a tolerance of 2, 253 matches 255 but 252 does not.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

SmallDisk::SmallDisk(const QString& path, const QString& options) : path_(path) {
    // Without root nothing is created or mounted, so callers check mounted() first.
    if (::geteuid() != 0)
        return;
    QDir().mkpath(path);
    // Only exit code 0 counts; execute returns a negative number when mount cannot start. The
    // mount hides anything already in the folder, so fill it afterwards.
    mounted_ = QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                  options, QStringLiteral("tmpfs"), path}) == 0;
}

SmallDisk::~SmallDisk() {
    // Declare a SmallDisk after the QTemporaryDir that holds it, so that it is unmounted before
    // that folder is deleted.
    if (mounted_)
        QProcess::execute(QStringLiteral("umount"), {path_});
}

std::map<QString, QByteArray> folderContents(const QString& path) {
    std::map<QString, QByteArray> contents;
    // The Hidden flag is what brings an export's dot-named journals and partial files into the
    // snapshot.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        QFile file(entry);
        // Relative keys let snapshots of two different folders be compared directly.
        const QString relative = QDir(path).relativeFilePath(entry);
        // A file that cannot be opened is recorded with empty bytes, like an empty file.
        contents[relative] = QFileInfo(entry).isDir()
                                 ? QByteArray("<dir>")
                                 : (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

} // namespace tavrello::test
