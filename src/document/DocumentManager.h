#pragma once

#include "AppError.h"
#include "AtomicWrite.h"
#include "AudioLayer.h"
#include "CanvasElement.h"
#include "ExportFormat.h"
#include "MediaAsset.h"
#include "Project.h"
#include "ProjectData.h"
#include "VideoExporter.h"
#include "animation/AnimationController.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

namespace tavrello {

class CanvasPreferencesStore;
class DocumentDialogs;

// The link between the open design and its project file: is handed the editor's live
// state, builds ProjectData from it, writes it (atomically) to the working file or a file
// the user picks, reads files back, and produces and reads undo snapshots. UI thread only.
//
// The working file (projectURL) is an empty QUrl when there is none.
class DocumentManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUrl projectURL READ projectURL WRITE setProjectURL NOTIFY projectURLChanged)
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges WRITE setHasUnsavedChanges NOTIFY
                   hasUnsavedChangesChanged)
    Q_PROPERTY(double canvasWidth READ canvasWidth NOTIFY canvasWidthChanged)
    Q_PROPERTY(double canvasHeight READ canvasHeight NOTIFY canvasHeightChanged)
    Q_PROPERTY(bool isExporting READ isExporting WRITE setExporting NOTIFY isExportingChanged)
    Q_PROPERTY(float exportProgress READ exportProgress WRITE setExportProgress NOTIFY exportProgressChanged)
    Q_PROPERTY(
        QSize exportResolution READ exportResolution WRITE setExportResolution NOTIFY exportResolutionChanged)
    Q_PROPERTY(
        float exportFrameRate READ exportFrameRate WRITE setExportFrameRate NOTIFY exportFrameRateChanged)
    Q_PROPERTY(double exportDuration READ exportDuration WRITE setExportDuration NOTIFY exportDurationChanged)

public:
    // Error codes of the domain "DocumentManager".
    enum ErrorCode {
        fileUnreadable = 1, // the file could not be opened or read
        notProjectFile = 2, // not JSON, or JSON that does not hold a project
        invalidValue = 3,   // a number that is not finite cannot be written
        writeFailed = 4,    // the file could not be written (folder, permissions, full disk)
        protectedFile = 5,  // the file failed to load and is not overwritten by a save
        fileTooLarge = 6,   // a file, or a design's measure, over maxProjectFileSize: not read or written
    };

    // The largest project file that is read, in bytes, and the largest design that is opened
    // or saved by ProjectData::largestEditedSize(): what it could take once the editor filled
    // it in (a time-0 track for each animated field of each element, every number at its
    // longest). A save writes at most that measure, and selecting or moving elements never
    // raises it, so whatever opens can be edited, saved and opened again; a save of a design
    // beyond it is refused. A file holds records and text, never media, written compactly:
    // the 1,000-element benchmark design with 6,000 keyframes takes 1 MB, a design of 50,000
    // shapes about 15 MB. Each element counts some 1.5 KB in the measure, so designs of up to
    // some 87,000 shapes open. A file is read and decoded on a worker, taking several times
    // its size in memory meanwhile, so a larger one is refused before it is read.
    static constexpr qint64 maxProjectFileSize = 128 * 1024 * 1024;

    struct LoadedProject {
        std::vector<CanvasElement> elements;
        std::vector<TrackData> tracks;
        double duration = 5.0;
        double canvasWidth = 1280.0;
        double canvasHeight = 720.0;
        std::vector<MediaAsset> mediaAssets;
        std::vector<AudioLayer> audioLayers;
        QString projectName; // the file name without extension, UUID suffix kept
        // The places of the file's keys that the design read does not hold (keysNotRead).
        QStringList keysNotRead;
    };

    struct LoadResult {
        std::optional<LoadedProject> project;
        std::optional<AppError> error; // set exactly when project is not
    };

    // A project file as read from disk: its bytes and what they hold. readForLoading also
    // gives the places of the file's keys that the design read does not hold, and leaves the
    // bytes out.
    struct FileContents {
        QByteArray bytes;
        ProjectData data;
        QStringList keysNotRead;
    };
    struct ReadResult {
        std::optional<FileContents> contents;
        std::optional<AppError> error; // set exactly when contents is not
    };

    explicit DocumentManager(QObject* parent = nullptr);
    ~DocumentManager() override;

    // The save panel and alerts; without them Export As is cancelled and failures are
    // only reported through saveFailed().
    void setDialogs(DocumentDialogs* dialogs) { dialogs_ = dialogs; }

    QUrl projectURL() const { return projectURL_; }
    void setProjectURL(const QUrl& url);
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    void setHasUnsavedChanges(bool changed);

    double canvasWidth() const { return canvasWidth_; }
    double canvasHeight() const { return canvasHeight_; }
    // Sizes come from the user (preferences): a value that is not a finite positive
    // number, or is larger than maxExportSide, is refused (false) and the size stays as it
    // was.
    bool setCanvasWidth(double width);
    bool setCanvasHeight(double height);
    QSizeF canvasSize() const { return canvasSize_; }

    // The export settings the manager carries for whoever exports the document: whether an
    // export runs and how far it is, the format, ProRes profile, size, rate and length
    // chosen, the last export's error, and exportCompleted() with the written file. Each
    // setter announces a change (and only a change).
    bool isExporting() const { return isExporting_; }
    void setExporting(bool exporting);
    float exportProgress() const { return exportProgress_; }
    void setExportProgress(float progress);
    const ExportFormat& exportFormat() const { return exportFormat_; }
    void setExportFormat(const ExportFormat& format);
    VideoExporter::ProResProfile selectedProResProfile() const { return selectedProResProfile_; }
    void setSelectedProResProfile(VideoExporter::ProResProfile profile);
    QSize exportResolution() const { return exportResolution_; }
    void setExportResolution(QSize resolution);
    float exportFrameRate() const { return exportFrameRate_; }
    void setExportFrameRate(float frameRate);
    double exportDuration() const { return exportDuration_; }
    void setExportDuration(double seconds);
    const std::optional<AppError>& exportingError() const { return exportingError_; }
    void setExportingError(std::optional<AppError> error);
    // Announces a finished export's file to exportCompleted() listeners.
    void announceExportCompleted(const QUrl& url) { emit exportCompleted(url); }

    const std::vector<CanvasElement>& canvasElements() const { return canvasElements_; }
    AnimationController* animationController() const { return animationController_; }
    const std::optional<Project>& currentProject() const { return currentProject_; }
    const std::vector<AudioLayer>& audioLayers() const { return audioLayers_; }
    CanvasPreferencesStore* preferences() const { return preferences_; }
    // Where a loaded file's canvas settings go (and a saved file's come from); configure()
    // sets it too. Set it before the first load, or that file's settings are lost.
    void setPreferences(CanvasPreferencesStore* preferences) { preferences_ = preferences; }

    // Takes the live state. A canvas size that is not finite and positive, or is larger than
    // maxExportSide, is refused (the previous size stays). Changes neither the working file nor the unsaved
    // flag.
    void configure(std::vector<CanvasElement> elements, AnimationController* controller,
                   std::optional<Project> project, std::vector<AudioLayer> audioLayers,
                   CanvasPreferencesStore* preferences, QSizeF canvasSize);

    // The document as it would be saved.
    ProjectData createProjectData() const;

    // Writes the document compactly (no indentation) to url, atomically: a failure leaves the
    // old file as it was. A document whose ProjectData::largestEditedSize() is larger than
    // maxProjectFileSize is not written (fileTooLarge). False on failure, with lastError() set and
    // saveFailed() emitted.
    bool save(const QUrl& url);
    // save() to the working file; clears the unsaved flag on success. False (and nothing
    // written) without a working file.
    bool saveWorkingFile();
    // Asks for a file and saves there; on success the file becomes the working file. mayWrite,
    // when given, is asked about the chosen file before anything is written: false writes
    // nothing (it says why itself).
    bool exportProjectAs(const std::function<bool(const QUrl&)>& mayWrite = {});

    // Reads a project file. On success the file becomes the working file, the document is
    // clean, the canvas size is the file's, and its canvas settings go into the configured
    // preferences. On failure nothing changes (working file and unsaved flag included) and
    // the file is protected: no later save of this manager overwrites it, unless the user
    // picks it in Export As or it loads successfully.
    LoadResult loadProject(const QUrl& url);
    // The same with the file already read by readForLoading (on any thread): what loadProject
    // does after reading.
    LoadResult loadProject(const QUrl& url, ReadResult read);
    // What loadProject reads, without touching any manager: readProjectFile and the keys the
    // design read does not hold. Safe on any thread.
    static ReadResult readForLoading(const QUrl& url);

    // Reads and decodes a project file without touching any manager. Fails (error domain
    // errorDomain) for a path that is not a regular file or cannot be read, a file larger
    // than maxProjectFileSize, a design whose largestEditedSize() is larger than it (both
    // fileTooLarge), a file that is not a project (nested deeper than
    // json::maxNestingDepth included), or one whose canvas size or duration is not a finite
    // positive number, or whose canvas side is larger than maxExportSide. The error's message
    // says what is wrong with the file without naming it: whoever shows it names the file
    // once ("Could not open the project file at <path>. Error: <message>"). Safe on any thread.
    static ReadResult readProjectFile(const QUrl& url);

    // A compact snapshot of the current state; nothing without a controller or when the
    // state cannot be encoded.
    std::optional<QByteArray> encodeProjectState() const;
    static std::optional<ProjectData> decodeProjectState(const QByteArray& snapshot);

    // The error of the last failed save or load.
    const std::optional<AppError>& lastError() const { return lastError_; }

    static constexpr const char* errorDomain = "DocumentManager";
    static constexpr const char* fileExtension = "quennet";

signals:
    void projectURLChanged(const QUrl& url);
    void hasUnsavedChangesChanged(bool changed);
    void canvasWidthChanged(double width);
    void canvasHeightChanged(double height);
    void isExportingChanged(bool exporting);
    void exportProgressChanged(float progress);
    void exportFormatChanged(const tavrello::ExportFormat& format);
    void selectedProResProfileChanged(tavrello::VideoExporter::ProResProfile profile);
    void exportResolutionChanged(QSize resolution);
    void exportFrameRateChanged(float frameRate);
    void exportDurationChanged(double seconds);
    void exportingErrorChanged();
    // An export of the document finished and wrote url.
    void exportCompleted(const QUrl& url);
    // A save that could not write its file; the message is fit for an alert.
    void saveFailed(const tavrello::AppError& error);

private:
    void fail(const AppError& error);

    QUrl projectURL_;
    bool hasUnsavedChanges_ = false;
    bool isExporting_ = false;
    float exportProgress_ = 0.0f;
    ExportFormat exportFormat_ = ExportFormat::video();
    VideoExporter::ProResProfile selectedProResProfile_ = VideoExporter::ProResProfile::proRes422HQ;
    QSize exportResolution_{1280, 720};
    float exportFrameRate_ = 30.0f;
    double exportDuration_ = 5.0;
    std::optional<AppError> exportingError_;
    std::vector<CanvasElement> canvasElements_;
    QPointer<AnimationController> animationController_;
    QSizeF canvasSize_{1280.0, 720.0};
    std::optional<Project> currentProject_;
    std::vector<AudioLayer> audioLayers_;
    CanvasPreferencesStore* preferences_ = nullptr;
    double canvasWidth_ = 1280.0;
    double canvasHeight_ = 720.0;
    DocumentDialogs* dialogs_ = nullptr;
    std::optional<AppError> lastError_;
    // Files whose load failed: never overwritten by save().
    QSet<QString> protectedPaths_;
};

} // namespace tavrello
