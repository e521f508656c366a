#pragma once

#include "document/AppError.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <optional>

struct AVDictionary;
struct AVFormatContext;

namespace tavrello {

// What happens to takes' files: removed, kept, recovered.
Q_DECLARE_LOGGING_CATEGORY(lcTakeFiles)

// The file of a take (a screen or camera recording) from its first picture to its place in the
// media: written in fragments of a quarter of a second, each complete on the disk, so that a take whose
// process is cut short plays up to where it was cut; rewritten at its end into the usual movie,
// its index first; locked by its writer while it is written and rewritten; and, when the
// application was cut short, found by the next start, which keeps what plays and removes what
// holds nothing.

// The mov muxer's options of a take being written into output: a fragment whenever a track has
// a quarter of a second in it (and at every key picture), each flushed to the disk as it is
// written; the index of the fragments first, before any packet, so that the pictures are kept
// whatever the sound does. Each track's first fragment says where it begins (no edit list:
// that would wait for every track's first packet), so a track may begin after the file's time
// 0 and the tracks' fragments may cover different times; none begins before it.
void setTakeWritingOptions(AVFormatContext* output, AVDictionary** options);

// An exclusive lock on a take's file while a process writes, finishes or moves it (never
// waits). It holds the file it was taken on, wherever that file is renamed.
class TakeLock {
public:
    explicit TakeLock(const QString& path);
    ~TakeLock();
    TakeLock(const TakeLock&) = delete;
    TakeLock& operator=(const TakeLock&) = delete;
    TakeLock(TakeLock&& other) noexcept;
    TakeLock& operator=(TakeLock&& other) noexcept;
    // False when another process holds it, or the file cannot be opened.
    bool held() const { return fd_ >= 0; }

    // Makes path a new file, already locked: no other process ever finds it unheld, not even
    // empty. Never over another file (EEXIST: the name is taken). The lock, or errno.
    static TakeLock createFile(const QString& path, int& error);

private:
    TakeLock() = default;
    int fd_ = -1;
};

// Rewrites the take at path as the usual QuickTime movie, its index first, under a hidden name
// beside it and then over it, the pictures and sound copied as they are, its time counted from
// its first picture (a take's file counts from before it). A take cut short mid-way
// ends with its last whole picture and sound. pictureMillis, when the writer knows it, is how
// long each picture lasts, the last one too, and endMillis where the take ended (its last
// picture is cut there when it would last longer), so that the movie ends where the take
// ended; a take found after a crash guesses it from the pictures before. On failure the file
// stays as it was. lock, when given, is the caller's lock on the take: it then holds the
// finished movie, which is locked before it takes the take's name, so that no other process
// ever finds it unheld.
std::optional<AppError> finishTakeFile(const QString& path,
                                       std::optional<int64_t> pictureMillis = std::nullopt,
                                       std::optional<int64_t> endMillis = std::nullopt,
                                       TakeLock* lock = nullptr);

// Whether the file at path is a take still in fragments: written, but never finished.
bool isUnfinishedTake(const QString& path);

// Keeps this process's lock on a take (made by claimTakeFile, or finished) until its writer
// takes it over, or until the finished take is moved out of the temporary folder (keepRecording
// lets go of it then) or the process ends: a take on its way to its place is its own process's,
// and once that process is gone the next start brings it in.
void holdTake(const QString& path, TakeLock lock);
// Lets go of the lock holdTake keeps for path, if any.
void letGoOfTake(const QString& path);
// The lock holdTake keeps for path, taken over by the caller (its writer); else a new lock on it.
TakeLock takeOverHold(const QString& path);
// Whether this process keeps a hold on path (holdTake).
bool holdsTake(const QString& path);

// Whether a file name is that of a take in the temporary folder: "screen_recording_<second>.mov"
// of the screen, "recording_<second>.mov" of the camera, each with the time or a UUID added when
// the name was taken.
bool isTakeFileName(const QString& name);

// What the start found of takes left behind.
struct LeftoverTakes {
    QStringList kept;     // the paths in the media folder of the takes that play
    QStringList removed;  // the takes that held nothing (or only half a file's beginning)
    QStringList problems; // why a take that plays could not be kept (it stays where it was)
};

// Looks in folder for takes left behind by a process that was cut short: takes no process
// still holds locked, finished or not (a take killed between its finish and its move into its
// place is finished, and no process will move it now). What plays is finished when it is not
// yet and moved into mediaFolder (made when missing) under its own name; what holds no picture
// is removed, with the hidden files of a finish that was cut short. Blocks for as long as the
// rewrites take: call it off the UI thread.
LeftoverTakes recoverLeftoverTakes(const QString& folder, const QString& mediaFolder);

} // namespace tavrello
