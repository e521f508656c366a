/*
 * Runs ffmpeg and ffprobe as separate programs, to read finished movies back and to make small
 * sound and video files for the tests. The readers take a path and turn the tool's text or raw
 * bytes into JSON, counts, pictures, levels or times. The functions share no state and can be
 * called in any order, as long as the movie has been finished first. Where a reading fails,
 * several of them give a value no good file would give, such as an empty optional or an endless
 * silence, while the makers return their path without checking it.
 */
#include "MovieTestSupport.h"

#include "ExportTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrello::test {

// Reshapes ffprobe's answer into four entries: format, video, audio and audioStreams. The entries
// are there even if the movie has no such stream, and output that is not JSON gives empty objects
// and a count of 0.
QJsonObject probeMovie(const QString& path) {
    const QString text =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                 QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"), path});
    const QJsonObject root = QJsonDocument::fromJson(text.toUtf8()).object();
    QJsonObject result;
    result.insert(QStringLiteral("format"), root.value(QStringLiteral("format")).toObject());
    QJsonObject video, audio;
    int audioCount = 0;
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString kind = stream.value(QStringLiteral("codec_type")).toString();
        // An empty object means that no stream of this kind has been met, so the first one is
        // kept. With two sound tracks, audio describes the first and audioStreams is 2.
        if (kind == QLatin1String("video") && video.isEmpty())
            video = stream;
        if (kind == QLatin1String("audio")) {
            if (audio.isEmpty())
                audio = stream;
            ++audioCount;
        }
    }
    result.insert(QStringLiteral("video"), video);
    result.insert(QStringLiteral("audio"), audio);
    result.insert(QStringLiteral("audioStreams"), audioCount);
    return result;
}

// Has ffprobe decode the whole first video stream and count the frames, which is slower than
// reading the header but does not rely on it. Output that is not a number counts as 0.
int countVideoFrames(const QString& path) {
    const QString text = runTool(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    return text.trimmed().toInt();
}

// Index counts from 0. The frame travels through a PNG, which loses nothing, in a folder that is
// removed on return.
std::optional<QImage> decodeMovieFrame(const QString& path, int index) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    bool ok = false;
    // The comma inside eq is escaped because a bare one would end the filter. Matrix and range are
    // named outright so that the colours do not depend on how the file is tagged.
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
             QStringLiteral(
                 "select=eq(n\\,%1),scale=in_color_matrix=bt709:in_range=tv:flags=bicubic+accurate_rnd+"
                 "full_chroma_int,format=rgba")
                 .arg(index),
             QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-y"), png},
            &ok);
    QImage image;
    // The picture is loaded as a second check: for an index past the end, ffmpeg may finish
    // without an error and yet write no picture.
    if (!ok || !image.load(png))
        return std::nullopt;
    // This format keeps colour apart from alpha, so a half-transparent pixel can be compared with
    // the colour it was drawn in.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Gives the lowest and highest 12-bit alpha of one frame; equal ends mean that the whole plane has
// a single value.
std::optional<std::pair<int, int>> proResAlphaRange(const QString& path, int index, int width, int height) {
    // The decoder's own format, so that no conversion touches the values.
    const MediaToolRun run = runMediaTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
         QStringLiteral("select=eq(n\\,%1)").arg(index), QStringLiteral("-frames:v"), QStringLiteral("1"),
         QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
         QStringLiteral("yuva444p12le"), QStringLiteral("-")});
    // The format has four full-size planes, Y, U, V and alpha, at two bytes a sample. A 64 x 48
    // frame has 3072 samples a plane, so the output must be 4 × 2 × 3072 = 24,576 bytes; any other
    // length means a missing frame or a wrong size.
    const qsizetype plane = qsizetype(width) * height;
    if (!run.ok || plane <= 0 || run.output.size() != 4 * 2 * plane)
        return std::nullopt;
    // Alpha is the last plane, so it starts after three others, at byte 18,432 for 64 x 48.
    const auto* alpha = reinterpret_cast<const uchar*>(run.output.constData()) + 3 * 2 * plane;
    int lowest = 65535, highest = 0;
    for (qsizetype i = 0; i < plane; ++i) {
        // Samples are little-endian, low byte first: the bytes 255 and 15 give 255 + 15 × 256 =
        // 4095.
        const int value = alpha[2 * i] | (alpha[2 * i + 1] << 8);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    return std::pair{lowest, highest};
}

// Gives the mean level in decibels between two times in seconds. The two channels are averaged
// first, so equal channels keep their level and one silent channel costs about 6 dB. Without a
// reading the result is -1000, far below any real sound, so a test that expects sound fails.
double audioLevel(const QString& path, double from, double to) {
    // volumedetect reports on the standard error, at the "info" level.
    const MediaToolRun run =
        runMediaTool(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-ss"),
                      QString::number(from), QStringLiteral("-to"), QString::number(to), QStringLiteral("-i"),
                      path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-af"),
                      QStringLiteral("pan=mono|c0=0.5*c0+0.5*c1,volumedetect"), QStringLiteral("-f"),
                      QStringLiteral("null"), QStringLiteral("-")});
    const QString log = QString::fromUtf8(run.errors);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+|-inf) dB")).match(log);
    if (!match.hasMatch())
        return -1000.0;
    bool ok = false;
    const double level = match.captured(1).toDouble(&ok);
    return ok ? level : -1000.0;
}

SilentStretch longestSilence(const QString& path) {
    const MediaToolRun sound = runMediaTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
         QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
         QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    const auto* samples = reinterpret_cast<const float*>(sound.output.constData());
    // The stream's own length: the decoder gives the whole of the last encoded frame, whose end
    // past it is padding.
    const double duration = probeMovie(path)[QStringLiteral("audio")]
                                .toObject()
                                .value(QStringLiteral("duration"))
                                .toString()
                                .toDouble();
    // Takes the shorter of the decoded sound and the stream's stated length. A missing duration
    // reads as 0, which leaves no samples and so counts as unreadable.
    const qsizetype count =
        std::min(sound.output.size() / qsizetype(sizeof(float)), qsizetype(std::llround(duration * 48000.0)));
    // Sound that cannot be read is all silence.
    if (!sound.ok || count <= 0)
        return {0, std::numeric_limits<double>::infinity()};
    SilentStretch longest;
    qsizetype run = 0;
    // Goes one step past the last sample so that a silence lasting to the end is also closed and
    // measured. The test of i comes first, so that extra sample is never read.
    for (qsizetype i = 0; i <= count; ++i) {
        // 0.01 of full scale is -40 dB. A tone also dips below it at each zero crossing, but those
        // runs are very short and lose to a real gap.
        if (i < count && std::abs(samples[i]) < 0.01f) {
            ++run;
            continue;
        }
        // The silence ended just before i. With i = 72,000 and a run of 24,000 samples it began at
        // 48,000 / 48,000 = 1.0 s and lasted 0.5 s. Of two equally long ones the earlier is kept.
        if (run / 48000.0 > longest.length)
            longest = {double(i - run) / 48000.0, run / 48000.0};
        run = 0;
    }
    return longest;
}

QList<double> pictureTimes(const QString& path) {
    const MediaToolRun probe = runMediaTool(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
         QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    QList<double> times;
    for (const QByteArray& line : probe.output.split('\n'))
        if (!line.trimmed().isEmpty())
            times << line.trimmed().toDouble();
    // Packets are listed in the order they are stored, which is decoding order and can differ from
    // the order shown when frames depend on later ones.
    std::sort(times.begin(), times.end());
    return times;
}

// Writes a sine tone at 48 kHz with one channel; amplitude 1 is full scale. The extension in name
// decides the file format, and an existing file of that name is replaced.
QString makeTone(const QString& folder, const QString& name, double seconds, double frequency,
                 double amplitude) {
    const QString path = QDir(folder).filePath(name);
    runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("aevalsrc=%1*sin(2*PI*%2*t):s=48000:d=%3").arg(amplitude).arg(frequency).arg(seconds),
         QStringLiteral("-y"), path});
    return path;
}

// Makes a 320 x 240 test pattern with a 440 Hz tone, as H.264 and AAC, so the ffmpeg in use must
// have libx264. The clip ends with the shorter of its two streams.
QString makeClip(const QString& folder, const QString& name, double seconds, int rate) {
    const QString path = QDir(folder).filePath(name);
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("testsrc2=s=320x240:r=%1:d=%2").arg(rate).arg(seconds),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=f=440:r=48000:d=%1").arg(seconds), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), QStringLiteral("-y"),
             path});
    return path;
}

} // namespace tavrello::test
