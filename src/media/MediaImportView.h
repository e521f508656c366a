#pragma once

#include "document/MediaAsset.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace tavrello {

struct MediaImportOutcome;
struct MediaProbe;

// The "Import Media" sheet: the user picks a kind (video, audio, image), chooses one file,
// sees its name, duration and a preview (a video's frame at 0.5 s, the picture itself, a
// sound's waveform while "Show waveform visualization" is on), edits the name the asset will
// bear, sets the kind's option and presses "Import Media". The import copies the file into
// the media folder off the UI thread (see runMediaImport) and hands each new asset to
// onImport, the video before its extracted sound, then closes the sheet.
//
// Cancel (or Ctrl+Escape) closes the sheet; during an import it also stops the import, which
// then hands nothing back and leaves no file behind. An import that failed before any asset
// was made shows its alert in the open sheet. When the video was imported but its sound could
// not be extracted, the sheet closes and emits importErrorOccurred() with the message, for
// the presenter to show.
class MediaImportView : public QDialog {
    Q_OBJECT
public:
    // Told of each asset an import hands back; it must not delete the sheet (close it, or
    // delete it later).
    using ImportCallback = std::function<void(const MediaAsset&)>;

    MediaImportView(QString projectName, ImportCallback onImport, QWidget* parent = nullptr);
    ~MediaImportView() override;

    // What the file dialog answered: an error, or the chosen files (at most one; none when
    // the user cancelled).
    struct FileSelection {
        std::optional<QString> error;
        QStringList files;
    };
    // Opens the file dialog for the current kind and answers through handleFileSelection().
    // A file dialog unless a test sets another chooser (called with the kind and the name
    // filters of allowedContentTypes()).
    std::function<FileSelection(MediaAsset::MediaType, const QStringList& nameFilters)> chooseFile;

    // The file types the dialog admits for a kind, as name filters ("Movies (*.mov …)").
    static QStringList allowedContentTypes(MediaAsset::MediaType type);
    // The file name extensions of sound files the decoder (FFmpeg) reads, lower case, without
    // the dot: the first filter of the audio kind lists them all.
    static const QStringList& soundExtensions();
    // The kind's note under the choose button.
    static QString formatNote(MediaAsset::MediaType type);

    // The dialog's answer (see FileSelection).
    void handleFileSelection(const FileSelection& selection);
    // The Import button's action.
    void importMedia();
    // Presses "Choose File..." (the dialog's answer is handled at once).
    void chooseFileNow();

    // The sheet's state, for the presenter and tests.
    QString projectName() const { return projectName_; }
    MediaAsset::MediaType selectedMediaType() const { return selectedMediaType_; }
    void setSelectedMediaType(MediaAsset::MediaType type);
    std::optional<QString> selectedFile() const { return selectedFile_; }
    bool isImporting() const { return isImporting_; }
    float importProgress() const { return importProgress_; }
    bool isShowingAlert() const { return showAlert_; }
    QString alertMessage() const { return alertMessage_; }
    QString assetName() const { return assetName_; }
    void setAssetName(const QString& name);
    double assetDuration() const { return assetDuration_; }
    // Whether the duration of the chosen file has been read.
    bool hasLoadedDuration() const { return durationLoaded_; }
    QImage thumbnailImage() const { return thumbnailImage_; }
    bool extractAudioTrack() const { return extractAudioTrack_; }
    void setExtractAudioTrack(bool on);
    bool showAudioWaveform() const { return showAudioWaveform_; }
    // Where imports are copied: the media folder unless a test sets another.
    void setMediaFolder(const QString& folder) { mediaFolder_ = folder; }

public slots:
    // Cancel: closes the sheet and stops a running import.
    void reject() override;

signals:
    // Any change of the state above.
    void stateChanged();
    // The video was imported but a later step failed; the sheet has closed by then.
    void importErrorOccurred(const QString& message);
    // The media file's duration and thumbnail, or the chosen picture, have been read (or failed).
    void mediaLoaded();
    // An import ended: assets handed back, a failure shown, or nothing after Cancel.
    void importEnded();

private:
    struct Job;

    void buildInterface();
    void refresh();
    void showAlertMessage(const QString& message);
    void startLoading();
    void startLoadingPicture();
    // Shows the chosen sound's waveform in the preview while the switch is on.
    void updateWaveform();
    void applyProbe(const MediaProbe& probe);
    void finishImport(const MediaImportOutcome& outcome);
    void cancelImport();

    QString projectName_;
    ImportCallback onImport_;
    MediaAsset::MediaType selectedMediaType_ = MediaAsset::MediaType::video;
    std::optional<QString> selectedFile_;
    bool isImporting_ = false;
    float importProgress_ = 0.0f;
    bool showAlert_ = false;
    QString alertMessage_;
    QString assetName_;
    double assetDuration_ = 0.0;
    bool durationLoaded_ = false;
    QImage thumbnailImage_;
    bool showAudioWaveform_ = false;
    bool extractAudioTrack_ = false;
    QString mediaFolder_;
    std::shared_ptr<Job> job_;

    QButtonGroup* kindGroup_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QLabel* chooseIcon_ = nullptr;
    QLabel* chooseTitle_ = nullptr;
    QLabel* chooseNote_ = nullptr;
    QVBoxLayout* previewColumn_ = nullptr;
    QPointer<QWidget> waveformView_;
    QLabel* previewPicture_ = nullptr;
    QLabel* fileNameLabel_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QWidget* optionsBox_ = nullptr;
    QLabel* optionsTitle_ = nullptr;
    QCheckBox* extractToggle_ = nullptr;
    QCheckBox* waveformToggle_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QMessageBox* alert_ = nullptr;
};

} // namespace tavrello
