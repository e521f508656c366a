#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <map>

namespace tavrello::test {

// Runs ffmpeg or ffprobe through runMediaTool and returns its standard output; empty with a
// failed expectation when it cannot run or exits with an error.
QString runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr);

// A 320x240 clip in which frame N is one solid colour: red 16·(N mod 16), green 16·(N div 16),
// blue 128.
// Written once per process into a temporary folder and reused.
//   frames: number of frames; rate: frames per second; gop: key frame interval.
QString solidColourClip(int frames = 60, int rate = 30, int gop = 10);
// The frame index a solid-colour frame shows (from its red), or -1 when the colour is not one.
int frameIndexOfColour(QColor colour);
// A 320x240 clip whose left half is red and right half blue, with a display rotation of
// a quarter turn.
QString rotatedClip();
// A 320x240 clip of ten frames at 10 fps in three bands of 80 rows: red, green, blue from the
// top; a picture drawn to cover a wide element shows only the green band.
QString bandedClip();
// The first frame of a movie as the ffmpeg command line decodes it (display rotation applied).
QImage decodeFirstFrameWithFfmpeg(const QString& moviePath);

// The colour at a pixel, unpremultiplied.
QColor pixel(const QImage& image, int x, int y);
// Whether two colours are within tolerance in every channel (alpha included).
bool near(QColor a, QColor b, int tolerance = 2);

// A tmpfs mounted at a folder for this object's lifetime (made when missing), where the
// machine lets the test mount one (as root); mount options such as "size=256k" or
// "size=1m,ro". Root ignores permissions, so a read-only mount is how a test shows a folder
// that cannot be written.
class SmallDisk {
public:
    SmallDisk(const QString& path, const QString& options);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    QString path_;
    bool mounted_ = false;
};

// Every file and folder under a folder (relative paths, hidden ones included), with each
// file's bytes ("<dir>" for a folder): equal maps are equal folders.
std::map<QString, QByteArray> folderContents(const QString& path);

} // namespace tavrello::test
