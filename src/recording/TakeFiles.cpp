#include "recording/TakeFiles.h"

#include "document/AvPointers.h"
#include "recording/CaptureInput.h"
#include "recording/RecordingFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace tavrello {

Q_LOGGING_CATEGORY(lcTakeFiles, "com.app.Tavrello.TakeFiles")

namespace {

AppError takeError(int code, const QString& message) {
    return {QStringLiteral("TakeFiles"), code, message};
}

// The hidden name a take is rewritten under.
QString finishingPath(const QString& path) {
    const QFileInfo info(path);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".finishing"));
}

// How many pictures the movie at path holds, read to its end (a file cut short ends where it
// can be read); nothing when it cannot be opened as a movie.
std::optional<int64_t> countPictures(const QString& path) {
    AvInputPtr input;
    if (openLocalMedia(input, path) < 0)
        return std::nullopt;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        return 0;
    AvPacketPtr packet(av_packet_alloc());
    int64_t pictures = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == video)
            ++pictures;
        av_packet_unref(packet.get());
    }
    return pictures;
}

// Whether the file at path is a movie whose index lists pictures (read from its header only).
bool hasIndexedPictures(const QString& path) {
    AvInputPtr input;
    if (openLocalMedia(input, path) < 0)
        return false;
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    return video >= 0 && input->streams[video]->nb_frames > 0;
}

} // namespace

void setTakeWritingOptions(AVFormatContext* output, AVDictionary** options) {
    // frag_discont: each track's first fragment starts at its first packet's time, not at 0.
    av_dict_set(options, "movflags", "frag_keyframe+empty_moov+default_base_moof+frag_discont", 0);
    av_dict_set(options, "frag_duration", "250000", 0);
    av_dict_set(options, "flush_packets", "1", 0);
    av_dict_set(options, "use_editlist", "0", 0);
    // Times are kept as they are: moved so that the first packet written starts at 0, a track
    // written later would be moved by the first one's time.
    output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
}

std::optional<AppError> finishTakeFile(const QString& path, std::optional<int64_t> pictureMillis,
                                       std::optional<int64_t> endMillis, TakeLock* lock) {
    AvInputPtr input;
    int status = openLocalMedia(input, path);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Reading the recording"));
    const QString hidden = finishingPath(path);
    AVFormatContext* raw = nullptr;
    status = avformat_alloc_output_context2(&raw, nullptr, "mov", QFile::encodeName(hidden).constData());
    AvOutputPtr output(raw);
    if (status < 0 || !output)
        return ffmpegError(status, QStringLiteral("Finishing the recording"));
    std::vector<int> streams(input->nb_streams, -1);
    // The movie begins with its first picture: the take's file counts from a little before it
    // (the sound encoder's priming), and its time 0 becomes that picture's.
    const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* pictures = video >= 0 ? input->streams[video] : nullptr;
    const int64_t firstPicture =
        pictures && pictures->start_time != AV_NOPTS_VALUE ? std::max<int64_t>(0, pictures->start_time) : 0;
    std::vector<int64_t> origin(input->nb_streams, 0);
    for (unsigned i = 0; i < input->nb_streams && pictures; ++i)
        origin[i] = av_rescale_q(firstPicture, pictures->time_base, input->streams[i]->time_base);
    // Where the sound ends, when the fragments say: its last packet is cut there, as the take's
    // writer cut it (the fragments' index keeps that, the packet's own length does not). Only
    // the sound's: a reader may know only the first fragments' length, and the pictures' last
    // packet has its own length right.
    std::vector<int64_t> ends(input->nb_streams, AV_NOPTS_VALUE);
    // The fragments keep no length for a track's last picture: it lasts a picture's length as
    // the writer gave it (the take ends a frame after its last picture); found after a crash, as
    // long as the one before, else a frame of the track's rate. Never the gap before it as the
    // writer knew it: a still desktop sends few pictures, and the take would outlast its time.
    std::vector<int64_t> lastPts(input->nb_streams, AV_NOPTS_VALUE);
    std::vector<int64_t> interval(input->nb_streams, 0);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream->duration > 0 &&
            stream->start_time != AV_NOPTS_VALUE)
            ends[i] = stream->start_time + stream->duration - origin[i];
        // The pictures' end, when the writer says where the take ended.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && endMillis)
            ends[i] = av_rescale_q(*endMillis, AVRational{1, 1000}, stream->time_base);
        const AVCodecParameters* from = input->streams[i]->codecpar;
        if (from->codec_type != AVMEDIA_TYPE_VIDEO && from->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* to = avformat_new_stream(output.get(), nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from) < 0)
            return ffmpegError(AVERROR(ENOMEM), QStringLiteral("Finishing the recording"));
        to->time_base = input->streams[i]->time_base;
        streams[i] = to->index;
    }
    status = openLocalOutput(&output->pb, hidden);
    if (status < 0)
        return ffmpegError(status, QStringLiteral("Finishing the recording"));
    AVDictionary* options = nullptr;
    // The index first, as every movie the application writes has it.
    av_dict_set(&options, "movflags", "+faststart", 0);
    status = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    AvPacketPtr packet(av_packet_alloc());
    // A take cut short ends with a fragment cut mid-way: its end is where reading stops.
    while (status >= 0 && av_read_frame(input.get(), packet.get()) >= 0) {
        const size_t from = size_t(packet->stream_index);
        const int to = streams[from];
        if (to >= 0) {
            const AVStream* stream = input->streams[from];
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts -= origin[from];
            if (packet->dts != AV_NOPTS_VALUE)
                packet->dts -= origin[from];
            if (packet->pts != AV_NOPTS_VALUE) {
                if (lastPts[from] != AV_NOPTS_VALUE && packet->pts > lastPts[from])
                    interval[from] = packet->pts - lastPts[from];
                lastPts[from] = packet->pts;
            }
            if (packet->duration <= 0) {
                if (pictureMillis && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                    packet->duration = av_rescale_q(*pictureMillis, AVRational{1, 1000}, stream->time_base);
                else if (interval[from] > 0)
                    packet->duration = interval[from];
                else if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
                    packet->duration = av_rescale_q(1, av_inv_q(stream->avg_frame_rate), stream->time_base);
            }
            if (ends[from] != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE && packet->pts < ends[from] &&
                packet->pts + packet->duration > ends[from])
                packet->duration = ends[from] - packet->pts;
            av_packet_rescale_ts(packet.get(), input->streams[packet->stream_index]->time_base,
                                 output->streams[to]->time_base);
            packet->stream_index = to;
            packet->pos = -1;
            status = av_interleaved_write_frame(output.get(), packet.get());
        }
        av_packet_unref(packet.get());
    }
    if (status >= 0)
        status = av_write_trailer(output.get());
    const int closed = closeOutputFile(output.get());
    if (status >= 0)
        status = closed;
    if (status < 0) {
        QFile::remove(hidden);
        return ffmpegError(status, QStringLiteral("Finishing the recording"));
    }
    // Locked before it bears the take's name: the lock on the take holds the fragments it replaces.
    TakeLock finished(hidden);
    if (std::rename(QFile::encodeName(hidden).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        QFile::remove(hidden);
        // Whoever says it names the take.
        return takeError(1, QStringLiteral("Cannot finish the recording: %1").arg(qt_error_string(error)));
    }
    if (lock && finished.held())
        *lock = std::move(finished);
    return std::nullopt;
}

bool isUnfinishedTake(const QString& path) {
    // The top level of the file: a take being written holds fragments (moof), a finished movie
    // none.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    qint64 at = 0;
    while (at + 8 <= size && file.seek(at)) {
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        const auto byte = [&header](int i) { return uint64_t(uint8_t(header[i])); };
        uint64_t boxSize = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        const QByteArray type = header.mid(4, 4);
        if (type == "moof" || type == "mvex")
            return true;
        if (boxSize == 1 && header.size() == 16) {
            boxSize = 0;
            for (int i = 8; i < 16; ++i)
                boxSize = boxSize << 8 | byte(i);
        } else if (boxSize == 0) {
            break; // to the end of the file
        }
        if (type == "moov") {
            // An index made for fragments says so (mvex) even before the first fragment.
            const QByteArray moov = file.read(qint64(std::min<uint64_t>(boxSize, 1 << 20)));
            return moov.contains("mvex");
        }
        if (boxSize < 8)
            break;
        at += qint64(boxSize);
    }
    return false;
}

TakeLock::TakeLock(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {

// A new file at name (never over another), opened and locked; -1 with errno in error when not.
int createLocked(const QByteArray& name, int& error) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return fd;
    error = errno;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

TakeLock TakeLock::createFile(const QString& path, int& error) {
    TakeLock lock;
    error = 0;
    const QByteArray name = QFile::encodeName(path);
    // Made and locked under a hidden name, then linked to its own, which link() refuses when it
    // is taken: the take's name never names an unlocked file. (A folder whose file system has no
    // links gets the file made under its name and locked at once.)
    const QByteArray hidden = QFile::encodeName(QFileInfo(path).dir().filePath(
        QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral(".") +
        QUuid::createUuid().toString(QUuid::WithoutBraces)));
    if (const int fd = createLocked(hidden, error); fd >= 0) {
        const bool linked = ::link(hidden.constData(), name.constData()) == 0;
        error = linked ? 0 : errno;
        ::unlink(hidden.constData());
        if (linked) {
            lock.fd_ = fd;
            return lock;
        }
        ::close(fd);
        if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK)
            return lock;
    }
    lock.fd_ = createLocked(name, error);
    if (lock.held())
        error = 0;
    return lock;
}

TakeLock::~TakeLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

TakeLock::TakeLock(TakeLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TakeLock& TakeLock::operator=(TakeLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

namespace {

// The finished takes this process holds until they are moved into place, by absolute path.
std::mutex heldTakesMutex;
std::map<QString, TakeLock>& heldTakes() {
    static std::map<QString, TakeLock> takes;
    return takes;
}

} // namespace

void holdTake(const QString& path, TakeLock lock) {
    if (!lock.held())
        return;
    const std::lock_guard guard(heldTakesMutex);
    heldTakes().insert_or_assign(QFileInfo(path).absoluteFilePath(), std::move(lock));
}

void letGoOfTake(const QString& path) {
    const std::lock_guard guard(heldTakesMutex);
    heldTakes().erase(QFileInfo(path).absoluteFilePath());
}

TakeLock takeOverHold(const QString& path) {
    {
        const std::lock_guard guard(heldTakesMutex);
        const auto held = heldTakes().find(QFileInfo(path).absoluteFilePath());
        if (held != heldTakes().end()) {
            TakeLock lock = std::move(held->second);
            heldTakes().erase(held);
            return lock;
        }
    }
    return TakeLock(path);
}

bool holdsTake(const QString& path) {
    const std::lock_guard guard(heldTakesMutex);
    return heldTakes().count(QFileInfo(path).absoluteFilePath()) > 0;
}

bool isTakeFileName(const QString& name) {
    // The names the recorders give (createUniqueFile): the second of the start, then the time in
    // milliseconds or a UUID should that name be taken. Nothing else in the shared temporary
    // folder is taken for a take: the start moves every take it finds.
    static const QRegularExpression take(QStringLiteral(
        R"(^(screen_recording_\d+|recording_\d+(\.\d+)?(e[+-]?\d+)?)( \d\d-\d\d-\d\d\.\d{3}| [0-9A-F-]{36})?\.mov$)"));
    return take.match(name).hasMatch();
}

namespace {

// The name a leftover take is kept under: a camera take's ("recording_<seconds since 1970>",
// the time it began) as a camera take that ended normally is named, a screen take's as it is.
QString keptStem(const QString& baseName) {
    static const QRegularExpression camera(QStringLiteral(R"(^recording_(\d+(\.\d+)?(e[+-]?\d+)?)( |$))"));
    const QRegularExpressionMatch match = camera.match(baseName);
    bool number = false;
    const double seconds = match.hasMatch() ? match.captured(1).toDouble(&number) : 0.0;
    if (!number)
        return baseName;
    return cameraRecordingStem(QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0)));
}

} // namespace

LeftoverTakes recoverLeftoverTakes(const QString& folder, const QString& mediaFolder) {
    LeftoverTakes found;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString name = info.fileName();
        const QString path = info.filePath();
        // What a finish cut short left beside its take, once no process finishes that take.
        if (name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".finishing"))) {
            const QString take = dir.filePath(name.mid(1, name.size() - 1 - int(qstrlen(".finishing"))));
            if (isTakeFileName(QFileInfo(take).fileName()) && (!QFile::exists(take) || TakeLock(take).held()))
                QFile::remove(path);
            continue;
        }
        if (!isTakeFileName(name) || info.isSymLink())
            continue;
        // A take some process still writes, finishes or moves into its place is that process's.
        TakeLock lock(path);
        if (!lock.held())
            continue;
        const bool unfinished = isUnfinishedTake(path);
        // Nothing, the beginning of a file only, or a movie whose index never came.
        if (unfinished ? countPictures(path).value_or(0) == 0 : !hasIndexedPictures(path)) {
            if (QFile::remove(path))
                found.removed << path;
            continue;
        }
        if (unfinished)
            if (const std::optional<AppError> error =
                    finishTakeFile(path, std::nullopt, std::nullopt, &lock)) {
                found.problems << QStringLiteral("%1: %2").arg(path, error->message);
                continue;
            }
        const KeptRecording kept =
            keepRecording(path, mediaFolder, keptStem(info.completeBaseName()), QStringLiteral(".mov"), true);
        if (kept.error)
            found.problems << kept.error->message;
        else
            found.kept << kept.path;
    }
    return found;
}

} // namespace tavrello
