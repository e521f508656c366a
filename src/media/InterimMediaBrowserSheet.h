#pragma once

#include "document/AudioLayer.h"
#include "document/CanvasElement.h"
#include "document/MediaAsset.h"
#include "document/Project.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace tavrello {

// Stands in for the media library sheet until the media library is built. It lists the open
// project's media assets, imports image, video and audio files by reference (the chosen file
// itself becomes the asset; no copy, thumbnail or audio extraction is made), deletes assets,
// and places the selected asset on the canvas ("Add to Canvas", images and videos) or on the
// audio timeline ("Add to Timeline", audio). Search, filters, previews, camera-recording
// import and dragging rows out are not offered.
//
// Every change of the project's media goes through the project binding, which writes the
// whole project back.
class InterimMediaBrowserSheet : public QDialog {
    Q_OBJECT
public:
    struct ProjectBinding {
        std::function<Project()> get;
        std::function<void(const Project&)> set;
    };

    InterimMediaBrowserSheet(ProjectBinding project,
                             std::function<void(const CanvasElement&)> onAddElementToCanvas,
                             std::function<void(const AudioLayer&)> onAddAudioToTimeline,
                             std::function<void()> onMediaAssetImported, double currentTimelineTime,
                             QWidget* parent = nullptr);

    // How "Import…" asks for files: the chosen paths, empty when cancelled. A file dialog
    // unless a test sets another answer.
    std::function<QStringList()> chooseFiles;

    // Measures the files off the UI thread and appends one asset per usable file; emits
    // importFinished() when done.
    void importFiles(const QStringList& paths);
    void addToCanvas(const MediaAsset& asset);
    void addToTimeline(const MediaAsset& asset);
    void deleteAsset(const MediaAsset& asset);

    // The element Add to Canvas makes of an asset: at (200, 200), the asset's pixel size when
    // both sides are known, else 300 x 200.
    static CanvasElement canvasElementFor(const MediaAsset& asset);
    // The kind of a file by its name's extension; nothing for other files.
    static std::optional<MediaAsset::MediaType> mediaTypeOfFile(const QString& path);

    std::optional<MediaAsset> selectedAsset() const;
    QString notice() const;
    QListWidget* assetList() const { return list_; }

signals:
    void importFinished();

private:
    void refresh();
    void updateButtons();
    void showNotice(const QString& text, bool isError);

    ProjectBinding project_;
    std::function<void(const CanvasElement&)> onAddElementToCanvas_;
    std::function<void(const AudioLayer&)> onAddAudioToTimeline_;
    std::function<void()> onMediaAssetImported_;
    double currentTimelineTime_;
    QListWidget* list_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* addToCanvas_ = nullptr;
    QPushButton* addToTimeline_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLabel* notice_ = nullptr;
    bool importing_ = false;
};

} // namespace tavrello
