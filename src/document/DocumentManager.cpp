/*
 * Holds the state of the open design and moves it between memory, project files and undo
 * snapshots. configure hands in the elements, the controller and the audio layers;
 * createProjectData gathers them into the one record that both save and encodeProjectState encode.
 * Loading takes two steps: readForLoading reads and checks the file without changing the manager,
 * then loadProject applies the result and returns the contents to its caller. A file that failed
 * to load is kept in protectedPaths_, and save refuses it until it loads or is chosen in Export
 * As.
 */
#include "DocumentManager.h"

#include "CanvasPreferencesStore.h"
#include "DialogFolders.h"
#include "DocumentDialogs.h"
#include "KeysNotRead.h"
#include "NumberText.h"
#include "RecordLines.h"
#include "RegularFile.h"
#include "animation/AnimationController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcDocument, "com.app.Tavrello.DocumentManager", QtInfoMsg)

QString pathOf(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// One key per file, however the path was spelled.
QString fileKey(const QUrl& url) {
    // canonicalFilePath resolves links and ".." but is empty for a file that does not exist, so a
    // file not written yet is known by its absolute path.
    const QFileInfo info(pathOf(url));
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool validLength(double value) {
    // A comparison alone would let infinity through, and a JSON number cannot hold it.
    return std::isfinite(value) && value > 0.0;
}

// A canvas side an export can write (and the editor can hold as a whole number of pixels):
// from one pixel, since a frame of no pixels cannot be drawn, to the largest frame.
bool validCanvasSide(double value) {
    return validLength(value) && value >= 1.0 && value <= maxExportSide;
}

// Megabytes with one decimal, rounded up, so that a size just over a limit never reads as the
// limit itself.
QString megabytesText(qint64 bytes) {
    // The rounding works on tenths: 1048577 bytes are 1.00000095 MB, times 10 is 10.0000095, which
    // goes up to 11 and reads "1.1". Ordinary rounding would show "1.0".
    return QString::number(std::ceil(double(bytes) / (1024 * 1024) * 10) / 10, 'f', 1);
}

std::size_t trackCount(const AnimationController* controller) {
    return controller ? controller->trackCount() : 0;
}

// Open lists project files by their extension only, spelled exactly: a name typed without it
// (or with another one, "Reel v1.2") would be a file the user can never open again.
QUrl withProjectExtension(const QUrl& url) {
    const QString extension = QLatin1String(DocumentManager::fileExtension);
    // suffix is the text after the last dot, compared in exact case. "Reel v1.2" has the suffix
    // "2" and becomes "Reel v1.2.quennet"; "Reel.QUENNET" gets the extension added as well.
    if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).suffix() == extension)
        return url;
    return QUrl::fromLocalFile(url.toLocalFile() + QLatin1Char('.') + extension);
}

AppError documentError(int code, const QString& message) {
    return AppError{QString::fromLatin1(DocumentManager::errorDomain), code, message};
}
} // namespace

DocumentManager::DocumentManager(QObject* parent) : QObject(parent) {}

DocumentManager::~DocumentManager() = default;

void DocumentManager::setProjectURL(const QUrl& url) {
    // Setting the same address again emits nothing, so a slot that sets it back does not start a
    // loop.
    if (projectURL_ == url)
        return;
    projectURL_ = url;
    emit projectURLChanged(projectURL_);
}

void DocumentManager::setHasUnsavedChanges(bool changed) {
    if (hasUnsavedChanges_ == changed)
        return;
    hasUnsavedChanges_ = changed;
    emit hasUnsavedChangesChanged(changed);
}

namespace {

// Assigns and reports whether the value changed.
template <class T> bool assignChanged(T& field, const T& value) {
    // NaN never equals itself and would count as a change on every call; the setters for numbers
    // turn it away before they come here.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void DocumentManager::setExporting(bool exporting) {
    if (assignChanged(isExporting_, exporting))
        emit isExportingChanged(exporting);
}

void DocumentManager::setExportProgress(float progress) {
    // A fraction done: a value that is not a number is no progress at all.
    if (!std::isfinite(progress))
        return;
    // The clamped value is what gets compared: after 1.2 is stored as 1, a following 1.3 is no
    // change and emits nothing.
    if (assignChanged(exportProgress_, std::clamp(progress, 0.0f, 1.0f)))
        emit exportProgressChanged(exportProgress_);
}

void DocumentManager::setExportFormat(const ExportFormat& format) {
    if (assignChanged(exportFormat_, format))
        emit exportFormatChanged(format);
}

void DocumentManager::setSelectedProResProfile(VideoExporter::ProResProfile profile) {
    if (assignChanged(selectedProResProfile_, profile))
        emit selectedProResProfileChanged(profile);
}

void DocumentManager::setExportResolution(QSize resolution) {
    // A refused size is dropped without a signal or a return value, and the earlier one stays.
    if (resolution.width() <= 0 || resolution.height() <= 0)
        return;
    if (assignChanged(exportResolution_, resolution))
        emit exportResolutionChanged(resolution);
}

void DocumentManager::setExportFrameRate(float frameRate) {
    if (!std::isfinite(frameRate) || frameRate <= 0.0f)
        return;
    if (assignChanged(exportFrameRate_, frameRate))
        emit exportFrameRateChanged(frameRate);
}

void DocumentManager::setExportDuration(double seconds) {
    if (!validLength(seconds))
        return;
    if (assignChanged(exportDuration_, seconds))
        emit exportDurationChanged(seconds);
}

void DocumentManager::setExportingError(std::optional<AppError> error) {
    if (assignChanged(exportingError_, error))
        emit exportingErrorChanged();
}

bool DocumentManager::setCanvasWidth(double width) {
    // The result tells whether the width is acceptable, not whether it changed: the current width
    // gives true without a signal, and a refused one gives false and leaves the old value.
    if (!validCanvasSide(width))
        return false;
    if (canvasWidth_ != width) {
        canvasWidth_ = width;
        emit canvasWidthChanged(width);
    }
    return true;
}

bool DocumentManager::setCanvasHeight(double height) {
    if (!validCanvasSide(height))
        return false;
    if (canvasHeight_ != height) {
        canvasHeight_ = height;
        emit canvasHeightChanged(height);
    }
    return true;
}

void DocumentManager::configure(std::vector<CanvasElement> elements, AnimationController* controller,
                                std::optional<Project> project, std::vector<AudioLayer> audioLayers,
                                CanvasPreferencesStore* preferences, QSizeF canvasSize) {
    qCInfo(lcDocument).noquote()
        << QStringLiteral("DocumentManager.configure called with %1 elements and %2 audio layers")
               .arg(elements.size())
               .arg(audioLayers.size());
    // The lists are moved in and belong to the manager from here on. The controller and the
    // preferences are pointers to the caller's objects, used again by later saves and snapshots;
    // either may be null.
    canvasElements_ = std::move(elements);
    animationController_ = controller;
    currentProject_ = std::move(project);
    audioLayers_ = std::move(audioLayers);
    preferences_ = preferences;
    // Both sides are tested before either is set, so one bad side cannot leave a mix of the new
    // width and the old height. The elements and the controller are taken over in either case.
    if (validCanvasSide(canvasSize.width()) && validCanvasSide(canvasSize.height())) {
        canvasSize_ = canvasSize;
        setCanvasWidth(canvasSize.width());
        setCanvasHeight(canvasSize.height());
    } else {
        qCWarning(lcDocument).noquote()
            << QStringLiteral("⚠️ Ignoring invalid canvas size (%1, %2)")
                   .arg(numberQString(canvasSize.width()), numberQString(canvasSize.height()));
    }
    // Reads the members, because the parameters were moved from above.
    qCInfo(lcDocument).noquote()
        << QStringLiteral(
               "🔧 DocumentManager configured with %1 elements, %2 tracks, %3 audio layers, canvas size: "
               "(%4, %5), hasUnsavedChanges: %6")
               .arg(canvasElements_.size())
               .arg(trackCount(animationController_))
               .arg(audioLayers_.size())
               .arg(numberQString(canvasSize_.width()), numberQString(canvasSize_.height()),
                    hasUnsavedChanges_ ? QStringLiteral("true") : QStringLiteral("false"));
}

ProjectData DocumentManager::createProjectData() const {
    qCInfo(lcDocument).noquote() << QStringLiteral(
                                        "Creating project data with %1 canvas elements and %2 audio layers")
                                        .arg(canvasElements_.size())
                                        .arg(audioLayers_.size());
    qCInfo(lcDocument).noquote() << QStringLiteral("📐 Using canvas dimensions from DocumentManager: %1x%2")
                                        .arg(numberQString(canvasWidth_), numberQString(canvasHeight_));
    ProjectData data;
    data.elements = canvasElements_;
    // The sides that setCanvasWidth and setCanvasHeight maintain are what gets stored; canvasSize_
    // is not consulted.
    data.canvasWidth = canvasWidth_;
    data.canvasHeight = canvasHeight_;
    if (currentProject_)
        data.mediaAssets = currentProject_->mediaAssets;
    data.audioLayers = audioLayers_;
    // Tracks, duration and canvas preferences are gathered only when there is a controller.
    // Without one the record has the elements, the media assets and the audio layers, with the
    // default duration.
    if (animationController_) {
        data.tracks = serializeTracks(*animationController_);
        data.duration = animationController_->duration();
        if (preferences_)
            data.canvasPreferences = preferences_->canvasPreferences();
        qCInfo(lcDocument).noquote()
            << QStringLiteral("Project data created with %1 elements, %2 tracks, and %3 audio layers")
                   .arg(data.elements.size())
                   .arg(data.tracks.size())
                   .arg(data.audioLayers.size());
    } else {
        qCWarning(lcDocument) << "Warning: No animation controller available when saving";
        data.duration = AnimationController::defaultDuration;
    }
    return data;
}

void DocumentManager::fail(const AppError& error) {
    // Set before the signal so that a slot already finds the error here. The alert comes last
    // because it is modal and would hold the signal back until the user answers.
    lastError_ = error;
    emit saveFailed(error);
    if (dialogs_)
        dialogs_->showError(QStringLiteral("Save Failed"), error);
}

// Reports each failure through fail and returns false, having left projectURL_ and the unsaved
// flag alone. Its callers update those only after it returns true.
bool DocumentManager::save(const QUrl& url) {
    const QString path = pathOf(url);
    qCInfo(lcDocument).noquote()
        << QStringLiteral("💾 Starting save operation with %1 canvas elements and %2 audio layers")
               .arg(canvasElements_.size())
               .arg(audioLayers_.size());
    qCInfo(lcDocument).noquote()
        << QStringLiteral("💾 Animation controller has %1 tracks").arg(trackCount(animationController_));

    // Tested before anything is encoded. The key, not the spelling of the path, is compared, so
    // reaching the same existing file through a link is refused too.
    if (protectedPaths_.contains(fileKey(url))) {
        const AppError error = documentError(
            protectedFile,
            QStringLiteral("\"%1\" could not be opened, so it is not overwritten. Use Save As to save "
                           "this design to another file.")
                .arg(path));
        qCWarning(lcDocument).noquote()
            << QStringLiteral("❌ Error performing save to %1: %2").arg(path, error.message);
        fail(error);
        return false;
    }

    // The whole design is encoded in memory before the file is touched, so a number that cannot be
    // stored leaves the earlier file as it was. Both values are declared outside the try because
    // the size check and the write below need them.
    QByteArray bytes;
    qint64 largest = 0;
    try {
        const ProjectData data = createProjectData();
        qCInfo(lcDocument).noquote()
            << QStringLiteral("💾 Created project data with %1 elements, %2 tracks, and %3 audio layers")
                   .arg(data.elements.size())
                   .arg(data.tracks.size())
                   .arg(data.audioLayers.size());
        bytes = data.encode(ProjectData::Format::compact);
        // Taken from the same record as the bytes, so both sizes in the message below describe one
        // state of the design.
        largest = data.largestEditedSize();
    } catch (const EncodingError& encoding) {
        qCWarning(lcDocument).noquote() << QStringLiteral("❌ Error performing save to %1: %2")
                                               .arg(path, QString::fromUtf8(encoding.what()));
        qCWarning(lcDocument).noquote() << QStringLiteral("❌ Encoding error: Invalid value %1 at %2")
                                               .arg(encoding.valueText(), encoding.codingPath());
        fail(documentError(
            invalidValue,
            QStringLiteral("The project could not be saved because it holds an invalid number (%1 at %2).")
                .arg(encoding.valueText(), encoding.codingPath())));
        return false;
    }
    qCInfo(lcDocument).noquote()
        << QStringLiteral("💾 Serialized project data size: %1 bytes").arg(bytes.size());
    // What the reader would refuse is never written: it would not open again. The bytes are
    // within the measure, which selecting and moving elements never raise.
    if (largest > maxProjectFileSize) {
        const AppError error = documentError(
            fileTooLarge,
            QStringLiteral("\"%1\" was not saved: the design takes %2 MB as a project file and could "
                           "take %3 MB with the tracks the editor adds to its elements, and a project "
                           "file can hold at most %4 MB to open again. Nothing was written; remove long "
                           "texts, elements or keyframes and save again.")
                .arg(path, megabytesText(bytes.size()), megabytesText(largest),
                     megabytesText(maxProjectFileSize)));
        qCWarning(lcDocument).noquote()
            << QStringLiteral("❌ Error performing save to %1: %2").arg(path, error.message);
        fail(error);
        return false;
    }

    // A returned error means the write failed; nothing returned means the bytes are in place.
    if (const auto error = writeFileAtomically(url, bytes, QString::fromLatin1(errorDomain), writeFailed)) {
        qCWarning(lcDocument).noquote()
            << QStringLiteral("❌ Error performing save to %1: %2").arg(path, error->message);
        fail(*error);
        return false;
    }
    qCInfo(lcDocument).noquote() << QStringLiteral("✅ Successfully saved project to %1").arg(path);
    return true;
}

bool DocumentManager::saveWorkingFile() {
    // Only a warning: an empty design is still written.
    if (canvasElements_.empty())
        qCWarning(lcDocument) << "⚠️ WARNING: DocumentManager has no canvas elements to save!";
    // This case does not go through fail, so there is no saveFailed signal, no alert and no change
    // to lastError_. The caller has to act on the false itself, for example by offering Export As.
    if (projectURL_.isEmpty()) {
        qCWarning(lcDocument) << "❌ No project URL set, cannot save working file";
        return false;
    }
    const QString path = pathOf(projectURL_);
    qCInfo(lcDocument).noquote() << QStringLiteral("💾 Saving working file to: %1").arg(path);
    qCInfo(lcDocument).noquote() << QStringLiteral(
                                        "💾 Saving %1 elements, %2 animation tracks, and %3 audio layers")
                                        .arg(canvasElements_.size())
                                        .arg(trackCount(animationController_))
                                        .arg(audioLayers_.size());
    // save has already told the user, so only a log line is added and the changes stay marked as
    // unsaved.
    if (!save(projectURL_)) {
        qCWarning(lcDocument).noquote() << QStringLiteral("❌ Failed to save working file to %1").arg(path);
        return false;
    }
    setHasUnsavedChanges(false);
    qCInfo(lcDocument).noquote() << QStringLiteral("✅ Working file successfully saved to %1").arg(path);
    return true;
}

bool DocumentManager::exportProjectAs(const std::function<bool(const QUrl&)>& mayWrite) {
    qCInfo(lcDocument).noquote() << QStringLiteral(
                                        "Initiating Export As... with %1 canvas elements and %2 audio layers")
                                        .arg(canvasElements_.size())
                                        .arg(audioLayers_.size());
    DocumentDialogs::SavePanelRequest request;
    request.message = QStringLiteral("Export your Tavrello project");
    request.fileExtension = QString::fromLatin1(fileExtension);
    // The panel opens where a project was last saved as, else beside the open project's file,
    // else in the projects folder.
    request.directory = dialogStartFolder(DialogFileKind::project);
    if (!projectURL_.isEmpty()) {
        const QFileInfo info(pathOf(projectURL_));
        request.proposedFileName = info.fileName();
        // The project's own folder is just the preferred one: it is used when no remembered folder
        // exists any more.
        request.directory = dialogStartFolder(DialogFileKind::project, info.absolutePath());
    } else {
        request.proposedFileName = QStringLiteral("Tavrello Project.quennet");
    }
    // Without dialogs there is nobody to ask, and the export ends as if it had been cancelled.
    std::optional<QUrl> chosen = dialogs_ ? dialogs_->askSaveURL(request) : std::nullopt;
    // Stored before the address is checked or written, so the next panel opens in this folder even
    // if this export is refused or fails.
    if (chosen && chosen->isLocalFile())
        rememberDialogFolder(DialogFileKind::project, chosen->toLocalFile());
    if (!chosen || chosen->isEmpty()) {
        qCInfo(lcDocument) << "Export As cancelled by user or save panel failed.";
        return false;
    }
    // Has to come before mayWrite and the key lookup: both must see the file that will really be
    // written, "Reel v1.2.quennet" and not the typed "Reel v1.2".
    chosen = withProjectExtension(*chosen);
    if (mayWrite && !mayWrite(*chosen)) {
        qCInfo(lcDocument).noquote()
            << QStringLiteral("Export As to %1 refused before writing").arg(pathOf(*chosen));
        return false;
    }
    // The user chose this file knowingly: it may replace a file that failed to load.
    protectedPaths_.remove(fileKey(*chosen));
    if (!save(*chosen)) {
        qCWarning(lcDocument).noquote()
            << QStringLiteral("Failed to export project to %1 during Export As operation.")
                   .arg(pathOf(*chosen));
        return false;
    }
    // The manager moves to the new file only after the write succeeded. After a failure,
    // saveWorkingFile still goes to the earlier file.
    setProjectURL(*chosen);
    qCInfo(lcDocument).noquote()
        << QStringLiteral("Project successfully exported to %1").arg(pathOf(*chosen));
    return true;
}

// The checks run from cheap to costly: the kind of file, opening it, its size, reading, decoding,
// and then the design itself. The first one that fails decides the message. No member is read or
// changed, so the open design is unaffected whatever the result.
DocumentManager::ReadResult DocumentManager::readProjectFile(const QUrl& url) {
    const QString path = pathOf(url);
    // A result holds either contents or an error, never both and never neither. loadProject relies
    // on this when it takes the error without testing it.
    auto failure = [](int code, const QString& message) {
        return ReadResult{std::nullopt, documentError(code, message)};
    };
    if (!url.isLocalFile())
        return failure(fileUnreadable, QStringLiteral("The file is not a local file."));
    if (const QString reason = regularFileReason(path); !reason.isEmpty())
        return failure(fileUnreadable, reason + QLatin1Char('.'));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(fileUnreadable, file.errorString() + QLatin1Char('.'));
    const auto tooLarge = [&](qint64 size) {
        return failure(fileTooLarge,
                       QStringLiteral("The file is too large to be a project file: it holds %1 MB, "
                                      "and a project file holds at most %2 MB.")
                           .arg(megabytesText(size), megabytesText(maxProjectFileSize)));
    };
    // A file of exactly the limit is still accepted, matching save, which refuses only what is
    // larger.
    if (file.size() > maxProjectFileSize)
        return tooLarge(file.size());
    FileContents contents;
    // One byte more than its size tells a file that grew meanwhile, and never more than one
    // byte past the limit is read.
    contents.bytes = file.read(std::min(file.size(), maxProjectFileSize) + 1);
    // read returns a plain byte array, so a failure partway looks like a short file; only the
    // error state tells them apart.
    if (file.error() != QFileDevice::NoError)
        return failure(fileUnreadable, file.errorString() + QLatin1Char('.'));
    // With a limit of 100 bytes, a file that had 100 and has grown gives 101 bytes here and is
    // refused. The message takes the larger of the size now and the bytes read.
    if (contents.bytes.size() > maxProjectFileSize)
        return tooLarge(std::max<qint64>(file.size(), contents.bytes.size()));
    try {
        contents.data = ProjectData::decode(contents.bytes);
    } catch (const DecodingError& error) {
        return failure(notProjectFile,
                       QStringLiteral("The file is not a readable project file: %1").arg(error.message()));
    }
    // A design the editor could not save again once it filled it in is refused now, before
    // anything of it is shown, rather than at its first save.
    if (const qint64 edited = contents.data.largestEditedSize(); edited > maxProjectFileSize)
        return failure(fileTooLarge,
                       QStringLiteral("The file holds too large a design to be edited: with the tracks "
                                      "the editor adds to its %1 elements it could take %2 MB as a project "
                                      "file, and a project file holds at most %3 MB.")
                           .arg(QString::number(contents.data.elements.size()), megabytesText(edited),
                                megabytesText(maxProjectFileSize)));
    // A canvas or timeline without a positive length cannot be shown or exported; opening it
    // would give a sliver of a canvas and a negative timeline.
    const std::pair<const char*, double> lengths[] = {{"canvasWidth", contents.data.canvasWidth},
                                                      {"canvasHeight", contents.data.canvasHeight},
                                                      {"duration", contents.data.duration}};
    // The first bad length in the order width, height, duration is the one named. A width of 0
    // ends here; 0.5 and 1e308 are finite and positive, so they pass and are caught by the
    // stricter test of the two sides below.
    for (const auto& [key, value] : lengths)
        if (!validLength(value))
            return failure(notProjectFile,
                           QStringLiteral("The file is not a readable project file: %1 is %2, but it must be "
                                          "a number greater than 0.")
                               .arg(QLatin1String(key), numberQString(value)));
    // A canvas no export can write is no design either; the editor and the export dialog also
    // hold its size as a whole number of pixels, which 1e308 is not.
    for (const auto& [key, value] : {lengths[0], lengths[1]})
        if (!validCanvasSide(value))
            return failure(notProjectFile,
                           value < 1.0
                               ? QStringLiteral("The file is not a readable project file: %1 is %2, but a "
                                                "canvas side must be at least 1 pixel.")
                                     .arg(QLatin1String(key), numberQString(value))
                               : QStringLiteral("The file is not a readable project file: %1 is %2, but a "
                                                "canvas side can be at most %3, the largest frame an "
                                                "export writes.")
                                     .arg(QLatin1String(key), numberQString(value))
                                     .arg(maxExportSide));
    return ReadResult{std::move(contents), std::nullopt};
}

DocumentManager::ReadResult DocumentManager::readForLoading(const QUrl& url) {
    ReadResult read = readProjectFile(url);
    if (read.contents) {
        // Needs the raw bytes next to the decoded data, so it has to run before the bytes are
        // released.
        read.contents->keysNotRead = keysNotRead(read.contents->bytes, read.contents->data);
        // What the design holds is all that is kept: the bytes are as large as the file.
        read.contents->bytes = QByteArray();
    }
    return read;
}

DocumentManager::LoadResult DocumentManager::loadProject(const QUrl& url) {
    // Reads and applies in one call, so the caller waits for the whole file. Whoever wants to read
    // beforehand calls readForLoading and passes its result to the other overload.
    return loadProject(url, readForLoading(url));
}

// The address must be the one the result was read from: it becomes the project's address on
// success and the protected file on failure.
DocumentManager::LoadResult DocumentManager::loadProject(const QUrl& url, ReadResult read) {
    const QString path = pathOf(url);
    if (!read.contents) {
        const AppError& error = *read.error;
        qCWarning(lcDocument).noquote() << QStringLiteral("Error loading project: %1").arg(error.message);
        // Unlike fail, this emits no signal and shows no alert; the error reaches the user only
        // through the returned result.
        lastError_ = error;
        // Whatever is on screen stays, and this file is never overwritten by a save of it.
        protectedPaths_.insert(fileKey(url));
        return LoadResult{std::nullopt, error};
    }
    ProjectData& data = read.contents->data;

    // Lifts the protection left by an earlier failed attempt, so a file that has since become
    // readable can be saved again.
    protectedPaths_.remove(fileKey(url));
    // The signals from here on fire before the caller has the loaded design. canvasElements_,
    // audioLayers_ and currentProject_ still hold what configure last gave them, so configure has
    // to be called with the loaded contents before the next save.
    setProjectURL(url);
    setHasUnsavedChanges(false);
    // The results can be ignored because readProjectFile has already held both sides to the same
    // limits.
    setCanvasWidth(data.canvasWidth);
    setCanvasHeight(data.canvasHeight);
    canvasSize_ = QSizeF(canvasWidth_, canvasHeight_);
    qCInfo(lcDocument).noquote() << QStringLiteral(
                                        "📐 Updated DocumentManager with loaded canvas dimensions: %1x%2")
                                        .arg(numberQString(canvasWidth_), numberQString(canvasHeight_));
    // A file without canvas preferences leaves the user's own settings as they are.
    if (preferences_ && data.canvasPreferences) {
        preferences_->setCanvasPreferences(*data.canvasPreferences);
        qCInfo(lcDocument).noquote()
            << QStringLiteral(
                   "🎨 Updated preferences with loaded canvas preferences: showGrid=%1, gridSize=%2")
                   .arg(data.canvasPreferences->showGrid ? QStringLiteral("true") : QStringLiteral("false"),
                        numberQString(data.canvasPreferences->gridSize));
    }
    qCInfo(lcDocument).noquote() << QStringLiteral("Project successfully loaded from %1").arg(path);

    LoadedProject loaded;
    // data refers into read, which this function owns, so the lists can be moved out instead of
    // copied. Their contents must not be used through data afterwards.
    loaded.elements = std::move(data.elements);
    loaded.tracks = std::move(data.tracks);
    loaded.duration = data.duration;
    loaded.canvasWidth = data.canvasWidth;
    loaded.canvasHeight = data.canvasHeight;
    loaded.mediaAssets = std::move(data.mediaAssets);
    loaded.audioLayers = std::move(data.audioLayers);
    // Drops only the last extension: "Reel v1.2.quennet" gives "Reel v1.2", where baseName would
    // stop at the first dot and give "Reel v1".
    loaded.projectName = QFileInfo(path).completeBaseName();
    loaded.keysNotRead = std::move(read.contents->keysNotRead);
    return LoadResult{std::move(loaded), std::nullopt};
}

std::optional<QByteArray> DocumentManager::encodeProjectState() const {
    // createProjectData would carry on with no tracks and the default duration, and undoing to
    // such a snapshot would lose the animation. No snapshot is better than that one.
    if (!animationController_) {
        qCWarning(lcDocument)
            << "Warning: AnimationController not available during state serialization for undo/redo.";
        return std::nullopt;
    }
    const QuietRecordLines quiet;
    try {
        // The same record and format as a saved file, but without the size limit and the protected
        // files, which concern writing to disk. A number that cannot be stored gives no snapshot
        // and no alert.
        return createProjectData().encode(ProjectData::Format::compact);
    } catch (const EncodingError& error) {
        qCWarning(lcDocument).noquote()
            << QStringLiteral("Error encoding project state for undo/redo: %1").arg(error.message());
        return std::nullopt;
    }
}

// Only decodes: the manager is left unchanged and the caller applies the result. The canvas and
// duration checks of readProjectFile are not repeated here, and an unreadable snapshot gives
// nothing.
std::optional<ProjectData> DocumentManager::decodeProjectState(const QByteArray& snapshot) {
    const QuietRecordLines quiet;
    try {
        return ProjectData::decode(snapshot);
    } catch (const DecodingError& error) {
        qCWarning(lcDocument).noquote()
            << QStringLiteral("Error decoding project state for undo/redo: %1").arg(error.message());
        return std::nullopt;
    }
}

} // namespace tavrello
