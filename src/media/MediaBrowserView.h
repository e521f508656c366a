#pragma once

#include "document/AudioLayer.h"
#include "document/CanvasElement.h"
#include "document/MediaAsset.h"
#include "document/Project.h"
#include "media/MediaList.h"
#include "media/MediaPreviewPlayer.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace tavrello {

class MediaAssetRow;

// The media library sheet: lists the open project's media assets (searched, filtered by type
// and sorted), previews the selected one, deletes assets, places them on the canvas or the
// audio timeline from each row's menu, lets rows be dragged onto the canvas, and opens the
// import sheet. Every change of the project's media goes through the project binding, which
// writes the whole project back; the sheet records no undo step of its own.
class MediaBrowserView : public QDialog {
    Q_OBJECT
public:
    using SortOrder = MediaSortOrder;
    struct ProjectBinding {
        std::function<Project()> get;
        std::function<void(const Project&)> set;
    };
    // How long a notice stays up, milliseconds.
    static constexpr int notificationDurationMs = 2000;
    // How long a notice takes to come in or leave (sliding from the bottom edge, fading).
    static constexpr int noticeTransitionMs = 350;

    MediaBrowserView(ProjectBinding project, std::function<void(const CanvasElement&)> onAddElementToCanvas,
                     std::function<void(const AudioLayer&)> onAddAudioToTimeline,
                     std::function<void()> onMediaAssetImported, double currentTimelineTime,
                     QWidget* parent = nullptr);
    ~MediaBrowserView() override;

    // ---- Set by the presenter or a test before use ----
    // Makes the preview player of a selected video, camera recording or audio asset.
    MediaPreviewPlayerFactory makePreviewPlayer;
    // Runs a task once, after the given milliseconds, on the UI thread (a timer unless a test
    // sets another clock).
    std::function<void(int ms, std::function<void()> task)> scheduleAfter;
    // Where imported files live; only files inside it are ever removed.
    QString mediaFolder;
    // The files the design still uses besides the project's assets (its elements' and audio
    // layers' files): such a file is kept when its asset is deleted.
    std::function<std::vector<QUrl>()> urlsInUse;
    // The canvas "Add to Canvas" places elements on (centred, fitted inside).
    QSizeF canvasSize{1280, 720};
    // Where the projects' files are (empty: none). The media folder is shared by every project:
    // a file another project names, or the open project's saved file, is kept when its asset is
    // deleted here.
    QString projectsFolder;
    // What the Import button does: open the import sheet over this one. The button stays
    // disabled until one is set.
    void setImportSheetPresenter(std::function<void(MediaBrowserView& browser)> present);

    // ---- Operations ----
    // The import sheet's callback: appends the asset, touches lastModified, tells the editor.
    void addImportedAsset(const MediaAsset& asset);
    // Removes every entry with the asset's id, clears the selection when it was this asset,
    // and removes the file when it is the media folder's own and nothing else uses it.
    void deleteAsset(const MediaAsset& asset);
    void requestDelete(const MediaAsset& asset);
    void addToCanvas(const MediaAsset& asset);
    void addToTimeline(const MediaAsset& asset);
    void showNotification(const MediaAsset& asset, const QString& suffix);
    void showTimelineError(const MediaAsset& asset);
    // An error notice with the given text (import and deletion failures).
    void showErrorNotification(const QString& message);
    // Selects the asset and prepares its preview player (paused at the start).
    void selectAsset(const MediaAsset& asset);
    void togglePreviewPlayback();
    void restartPreview();
    void handlePreviewEnded();
    // The asset's menu: "Delete", then "Add to Canvas" (video, image) or "Add to Timeline"
    // (audio) after a separator; a camera recording gets "Delete" alone. Owned by the caller.
    QMenu* assetContextMenu(const MediaAsset& asset, QWidget* parent = nullptr);

    // ---- State ----
    std::vector<MediaAsset> displayedAssets() const;
    QString searchText() const { return rules_.searchText; }
    void setSearchText(const QString& text);
    std::optional<MediaAsset::MediaType> filterType() const { return rules_.filterType; }
    void setFilterType(std::optional<MediaAsset::MediaType> type);
    SortOrder sortOrder() const { return rules_.sortOrder; }
    void setSortOrder(SortOrder order);
    std::optional<MediaAsset> selectedAsset() const { return selectedAsset_; }
    MediaPreviewPlayer* previewPlayer() const { return previewPlayer_.get(); }
    bool isPreviewPlaying() const { return isPreviewPlaying_; }
    bool isShowingDeleteAlert() const;
    bool isShowingNotification() const { return showSuccessNotification_; }
    // How far the notice has come in: 0 gone (or going), 1 at rest and opaque.
    double notificationProgress() const { return bannerProgress_; }
    QString notificationMessage() const { return notificationMessage_; }
    bool isNotificationError() const { return isNotificationError_; }
    double currentTimelineTime() const { return currentTimelineTime_; }
    Project project() const { return project_.get(); }
    // The rows shown, in order.
    QList<MediaAssetRow*> rows() const;

signals:
    // Any change of the sheet's state (list, selection, preview, notice).
    void stateChanged();

protected:
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void refreshList();
    void refreshSelection();
    void rebuildPreviewPane();
    void setNotificationShown(bool shown);
    void updateNotificationBanner();
    void placeNotificationBanner();
    void dropPreviewPlayer();
    void removeFileIfOwned(const MediaAsset& asset, const Project& project);
    void updatePlayPauseButton();

    ProjectBinding project_;
    std::function<void(const CanvasElement&)> onAddElementToCanvas_;
    std::function<void(const AudioLayer&)> onAddAudioToTimeline_;
    std::function<void()> onMediaAssetImported_;
    double currentTimelineTime_ = 0.0;

    MediaListRules rules_;
    std::optional<MediaAsset> selectedAsset_;
    std::unique_ptr<MediaPreviewPlayer> previewPlayer_;
    bool isPreviewPlaying_ = false;
    bool showSuccessNotification_ = false;
    QString notificationMessage_;
    bool isNotificationError_ = false;

    QLineEdit* searchField_ = nullptr;
    QComboBox* filterMenu_ = nullptr;
    QComboBox* sortMenu_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* detailDivider_ = nullptr;
    QWidget* detailPane_ = nullptr;
    QWidget* previewPane_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerIcon_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QVariantAnimation* bannerAnimation_ = nullptr;
    double bannerProgress_ = 0.0;
    QPushButton* importButton_ = nullptr;
    QPointer<QToolButton> playPauseButton_;
    QPointer<QMessageBox> deleteAlert_;
    std::function<void(MediaBrowserView&)> presentImportSheet_;
};

// Gives the browser's Import button its import sheet: the sheet is created over the browser
// with the project's name, hands each imported asset to addImportedAsset, and its errors are
// shown in the browser's notice.
void connectMediaImportSheet(MediaBrowserView& browser);

} // namespace tavrello
