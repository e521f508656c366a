#pragma once

#include "document/AppError.h"
#include "recording/MovieWriter.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tavrello {

// The running time of a recording as "MM:SS.t": minutes with at least two digits (they do not
// wrap into hours), seconds with two, tenths with one, all cut rather than rounded
// (75.35 s reads 01:15.3).
QString recordingTimeText(double seconds);

// What a recording sheet says at once when the microphone of the take went away, and what it
// says of the saved take: from when it has no sound, or whose sound it has from then.
QString soundLossNotice(const MovieWriter::SoundLoss& loss);
QString soundLossSavedNote(const MovieWriter::SoundLoss& loss);
// What a screen recording sheet says of a take kept when its screen stream stopped on its own, at
// `seconds` into it, for the reason `why` ("PipeWire stopped").
QString screenStreamEndNote(double seconds, const QString& why);
// The name a camera take recorded at `when` is kept under, without its extension:
// "Camera Recording - <date>".
QString cameraRecordingStem(const QDateTime& when);

// A date text made fit for a file name: "/" and ":" become "-", "," is dropped; nothing else
// is touched.
QString fileNameDateText(const QString& dateText);

// The date and time of a camera recording in the user's locale: the medium date and the short
// time ("Jan 5, 2025 at 3:04 PM" in English), before fileNameDateText.
QString localizedRecordingDate(const QDateTime& when);

// Creates a new empty file for a take in folder named stem + extension (held as claimTakeFile
// holds it) and returns its path. A name that is taken gets the time in milliseconds added,
// then a UUID, so that two recordings never share a file. Empty when the folder cannot be
// written.
QString createUniqueFile(const QString& folder, const QString& stem, const QString& extension,
                         const QDateTime& when = QDateTime::currentDateTime());
// Makes path a new empty file for a take about to be written, never over another file: when a
// file took that name since it was chosen (another Tavrello's take of the same second, or a
// link placed there), that file is left as it is and path becomes the next of
// createUniqueFile's names, so the take's writer only ever writes its own file. The file is
// locked from its first moment and held (holdTake) until its writer takes the lock over
// (takeOverHold) or letGoOfTake. An error when no name can be made.
std::optional<AppError> claimTakeFile(QString& path);
// Removes the file of a take whose start failed and lets go of its hold: only a file this
// process holds, or an empty one nobody holds (its writer gave up), never another process's
// take that bears the same name.
void removeTakeFile(const QString& path);

// The path in folder of the first of createUniqueFile's names that no file bears and that is not
// in taken, without making the file (its writer makes it). Empty when the folder cannot be written.
QString freeFileName(const QString& folder, const QString& stem, const QString& extension,
                     const QStringList& taken, const QDateTime& when = QDateTime::currentDateTime());

// A finished recording put in its place, or why it could not be.
struct KeptRecording {
    QString path;
    std::optional<AppError> error;
};

// Puts the recording at source into folder (made when missing) as stem + extension, never over
// another file: a name that is taken gets the time in milliseconds added, then a UUID. Moved
// (renamed, or copied and then removed across file systems) when moveSource is set, copied
// otherwise; a take this process holds (holdTake) is let go once it is moved. A copy is written
// beside its destination under a hidden name and takes its name only when complete, so no
// half-written recording ever bears it; on failure the source stays as it was. Blocks for as
// long as the copy takes: call it off the UI thread.
KeptRecording keepRecording(const QString& source, const QString& folder, const QString& stem,
                            const QString& extension, bool moveSource,
                            const QDateTime& when = QDateTime::currentDateTime());

} // namespace tavrello
