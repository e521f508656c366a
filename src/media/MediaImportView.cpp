/*
 * Brings one media file into the project: the user picks a kind, chooses a file, checks its
 * preview and name, and the import then runs on a worker thread. The state lives in plain members
 * (kind, file, name, length, thumbnail, progress); setters and worker callbacks change them and
 * then call refresh(), which copies them into the widgets made once by buildInterface().
 * handleFileSelection() starts a background reading of the chosen file, and its result is dropped
 * if another file has been chosen meanwhile. importMedia() packs the state into a request run
 * under a Job, and finishImport() hands the resulting assets to the callback and closes the sheet.
 * A non-null job_ means an import is under way; cancelling or destroying the sheet lets go of it
 * without waiting.
 */
#include "media/MediaImportView.h"

#include "audio/AudioWaveformView.h"
#include "document/DialogFolders.h"
#include "document/PictureFile.h"
#include "document/RegularFile.h"
#include "media/MediaImporter.h"
#include "media/MediaTypeIcon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrello {

namespace {

// The kinds a user can import, in the order of the picker's buttons. Camera recordings are left
// out, so setSelectedMediaType() ignores a request for that kind.
constexpr std::array<MediaAsset::MediaType, 3> offeredKinds{
    MediaAsset::MediaType::video, MediaAsset::MediaType::audio, MediaAsset::MediaType::image};
constexpr int progressSteps = 1000;

// Works on its own copy of the font, so the caller's stays as it was. A 10 point font with factor
// 1.15 comes back at 11.5 points.
QFont scaledFont(QFont font, double factor, bool bold) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// The style is bound to the object name, so it paints this frame and not the widgets inside it;
// renaming the box later would lose the look. The Maximum vertical policy keeps the box at the
// height of its content and leaves spare room to the stretch below.
QFrame* roundedBox(QWidget* parent, const QString& name) {
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("#%1 { background: palette(base); border-radius: 8px; }").arg(name));
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return box;
}

// A chosen picture for the preview: upright, and no larger than a preview needs, so that a
// huge photo is decoded small.
QImage readPreviewPicture(const QString& path) {
    // Called on a worker thread, hence a QImage: a QPixmap belongs to the GUI thread and is made
    // later, in refresh().
    return readPicture(path, QSizeF(640, 480), Qt::KeepAspectRatio).image;
}

} // namespace

// What one running import needs. The cancel flag is shared with the worker, which keeps its own
// reference, so the flag outlives both this struct and the sheet if the worker is still busy.
struct MediaImportView::Job {
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    QFuture<MediaImportOutcome> future;
    QFutureWatcher<MediaImportOutcome>* watcher = nullptr;
};

MediaImportView::MediaImportView(QString projectName, ImportCallback onImport, QWidget* parent)
    : QDialog(parent), projectName_(std::move(projectName)), onImport_(std::move(onImport)) {
    setObjectName(QStringLiteral("media-import-sheet"));
    setWindowTitle(QStringLiteral("Import Media"));
    setWindowModality(Qt::WindowModal);
    resize(600, 400);
    // The default way to ask for a file, held in a replaceable function that chooseFileNow()
    // calls. Dismissing the dialog gives a selection with neither files nor an error, which
    // handleFileSelection() passes over silently.
    chooseFile = [this](MediaAsset::MediaType type, const QStringList& filters) {
        FileSelection selection;
        const DialogFileKind kind = type == MediaAsset::MediaType::audio   ? DialogFileKind::sound
                                    : type == MediaAsset::MediaType::image ? DialogFileKind::image
                                                                           : DialogFileKind::movie;
        // Qt expects the name filters in one string separated by ";;".
        const QString file = QFileDialog::getOpenFileName(
            this, QStringLiteral("Choose File"), dialogStartFolder(kind), filters.join(QStringLiteral(";;")));
        if (!file.isEmpty()) {
            // Remembered only after a real choice, so a dismissed dialog leaves the start folder
            // for this kind unchanged.
            rememberDialogFolder(kind, file);
            selection.files << file;
        }
        return selection;
    };
    // The widgets must exist before the first refresh(), which uses them without null checks.
    buildInterface();
    refresh();
}

// An import still running is told to stop and its files are discarded. The worker holds copies of
// the request and the flag and no pointer to the sheet, so destruction need not wait for it.
MediaImportView::~MediaImportView() {
    cancelImport();
}

// Extensions in lower case and without the dot; allowedContentTypes() puts "*." before each. The
// list is built on the first call and shared afterwards, so the returned reference stays valid.
const QStringList& MediaImportView::soundExtensions() {
    // Ogg's .oga is the desktop's own (its event sounds); .mka and .weba are Matroska and WebM
    // holding sound alone.
    static const QStringList extensions{
        QStringLiteral("mp3"),  QStringLiteral("wav"),  QStringLiteral("m4a"),  QStringLiteral("aac"),
        QStringLiteral("aif"),  QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("caf"),
        QStringLiteral("flac"), QStringLiteral("ogg"),  QStringLiteral("oga"),  QStringLiteral("opus"),
        QStringLiteral("spx"),  QStringLiteral("mka"),  QStringLiteral("weba"), QStringLiteral("wma"),
        QStringLiteral("ac3"),  QStringLiteral("mp2"),  QStringLiteral("au"),   QStringLiteral("snd"),
        QStringLiteral("wv"),   QStringLiteral("tta"),  QStringLiteral("ape"),  QStringLiteral("mpc"),
        QStringLiteral("amr"),  QStringLiteral("dts"),
    };
    return extensions;
}

// Name filters for the file dialog. The broad filter comes first because the dialog starts with
// the first one selected; the narrower ones follow.
QStringList MediaImportView::allowedContentTypes(MediaAsset::MediaType type) {
    switch (type) {
    case MediaAsset::MediaType::audio: {
        QStringList patterns;
        for (const QString& extension : soundExtensions())
            patterns << QStringLiteral("*.") + extension;
        // With the list above the text begins "Audio (*.mp3 *.wav *.m4a", the form Qt parses: a
        // label, then space-separated patterns in parentheses.
        return {QStringLiteral("Audio (%1)").arg(patterns.join(QLatin1Char(' '))),
                QStringLiteral("MP3 audio (*.mp3)"), QStringLiteral("WAV audio (*.wav)")};
    }
    case MediaAsset::MediaType::image:
        return {QStringLiteral("Images (*.png *.jpg *.jpeg *.tif *.tiff *.gif *.bmp *.webp *.heic)"),
                QStringLiteral("JPEG images (*.jpg *.jpeg)"), QStringLiteral("PNG images (*.png)"),
                QStringLiteral("TIFF images (*.tif *.tiff)")};
    case MediaAsset::MediaType::video:
    // Shares the movie filters returned after the switch; the break also gives the function a
    // value on that path.
    case MediaAsset::MediaType::cameraRecording:
        break;
    }
    return {QStringLiteral("Movies (*.mov *.mp4 *.m4v *.avi *.mkv *.webm *.mpg *.mpeg *.3gp)"),
            QStringLiteral("MPEG-4 movies (*.mp4)"), QStringLiteral("QuickTime movies (*.mov)"),
            QStringLiteral("AVI movies (*.avi)")};
}

// Display text for the choose page. It names a few common formats, while the dialog's filters
// admit more, such as FLAC for sound or WebP for pictures.
QString MediaImportView::formatNote(MediaAsset::MediaType type) {
    switch (type) {
    case MediaAsset::MediaType::audio:
        return QStringLiteral("Supported formats: MP3, WAV, AAC\nMax file size: 500MB");
    case MediaAsset::MediaType::image:
        return QStringLiteral("Supported formats: JPG, PNG, TIFF\nMax file size: 100MB");
    case MediaAsset::MediaType::video:
    case MediaAsset::MediaType::cameraRecording:
        break;
    }
    return QStringLiteral("Supported formats: MP4, MOV, AVI\nMax file size: 2GB");
}

// Creates the widgets and connections once and fills in no state; that is left to refresh(). Qt
// parent ownership frees the widgets with the sheet.
void MediaImportView::buildInterface() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel(QStringLiteral("Import Media"), this);
    title->setObjectName(QStringLiteral("media-import-title"));
    title->setFont(scaledFont(font(), 1.15, true));
    header->addWidget(title);
    header->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("media-import-cancel"));
    // Push buttons in a dialog are auto-default unless told otherwise; without this, Return could
    // trigger Cancel.
    cancel->setAutoDefault(false);
    header->addWidget(cancel);
    column->addLayout(header);
    connect(cancel, &QPushButton::clicked, this, &MediaImportView::reject);
    // QDialog already rejects on plain Escape. This adds Ctrl+Escape, and both arrive at reject(),
    // which also stops a running import.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this,
            &MediaImportView::reject);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    auto* body = new QVBoxLayout;
    body->setSpacing(20);
    body->setContentsMargins(16, 12, 16, 12);
    column->addLayout(body, 1);

    // The kind picker: one segmented row of three exclusive buttons.
    auto* picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("media-type-picker"));
    picker->setAccessibleName(QStringLiteral("Media Type"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* pickerLabel = new QLabel(QStringLiteral("Media Type:"), picker);
    segments->addWidget(pickerLabel);
    segments->addSpacing(8);
    kindGroup_ = new QButtonGroup(this);
    kindGroup_->setExclusive(true);
    for (const MediaAsset::MediaType kind : offeredKinds) {
        const QString raw = MediaAsset::rawValue(kind);
        auto* segment = new QPushButton(raw.left(1).toUpper() + raw.mid(1), picker);
        segment->setObjectName(QStringLiteral("media-type-") + raw);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        // The button's id is the enum value itself, so the click handler below can cast it back
        // and refresh() can find the button for the current kind.
        kindGroup_->addButton(segment, int(kind));
        segments->addWidget(segment, 1);
    }
    // idClicked comes from clicks and not from setChecked(), so refresh() can check a segment
    // without calling back into the setter.
    connect(kindGroup_, &QButtonGroup::idClicked, this,
            [this](int id) { setSelectedMediaType(MediaAsset::MediaType(id)); });
    body->addWidget(picker);

    // The order in which pages are added matters: refresh() shows index 0 (choose) while no file
    // is selected and index 1 (preview and options) afterwards.
    content_ = new QStackedWidget(this);
    body->addWidget(content_, 1);

    // Before a file is chosen: the choose area.
    auto* choose = new QFrame(content_);
    choose->setObjectName(QStringLiteral("media-import-choose-area"));
    choose->setStyleSheet(QStringLiteral("#media-import-choose-area { border: 1px solid palette(mid); "
                                         "border-radius: 8px; background: palette(alternate-base); }"));
    auto* chooseColumn = new QVBoxLayout(choose);
    chooseColumn->setSpacing(12);
    chooseColumn->addStretch(1);
    chooseIcon_ = new QLabel(choose);
    chooseIcon_->setAlignment(Qt::AlignCenter);
    chooseColumn->addWidget(chooseIcon_);
    chooseTitle_ = new QLabel(choose);
    chooseTitle_->setObjectName(QStringLiteral("media-import-choose-title"));
    chooseTitle_->setAlignment(Qt::AlignCenter);
    chooseTitle_->setFont(scaledFont(font(), 1.1, true));
    chooseColumn->addWidget(chooseTitle_);
    chooseNote_ = new QLabel(choose);
    chooseNote_->setObjectName(QStringLiteral("media-import-format-note"));
    chooseNote_->setAlignment(Qt::AlignCenter);
    chooseNote_->setFont(scaledFont(font(), 0.85, false));
    chooseNote_->setForegroundRole(QPalette::PlaceholderText);
    chooseColumn->addWidget(chooseNote_);
    auto* chooseButton = new QPushButton(QStringLiteral("Choose File..."), choose);
    chooseButton->setObjectName(QStringLiteral("media-import-choose-file"));
    // Return opens the file dialog until a file is chosen; refresh() then makes the Import button
    // the default.
    chooseButton->setDefault(true);
    chooseColumn->addWidget(chooseButton, 0, Qt::AlignHCenter);
    chooseColumn->addStretch(1);
    connect(chooseButton, &QPushButton::clicked, this, &MediaImportView::chooseFileNow);
    content_->addWidget(choose);

    // After: the preview, the kind's options and the Import button.
    auto* chosen = new QWidget(content_);
    auto* chosenColumn = new QVBoxLayout(chosen);
    chosenColumn->setContentsMargins(0, 0, 0, 0);
    chosenColumn->setSpacing(12);
    QFrame* preview = roundedBox(chosen, QStringLiteral("media-import-preview"));
    // Kept as a member because updateWaveform() later appends its view under the picture and
    // details row.
    previewColumn_ = new QVBoxLayout(preview);
    auto* previewRow = new QHBoxLayout;
    previewRow->setAlignment(Qt::AlignTop);
    previewColumn_->addLayout(previewRow);
    previewPicture_ = new QLabel(preview);
    previewPicture_->setObjectName(QStringLiteral("media-import-thumbnail"));
    previewPicture_->setFixedSize(160, 120);
    previewPicture_->setAlignment(Qt::AlignCenter);
    previewPicture_->setAccessibleName(QStringLiteral("Preview of the chosen file"));
    previewRow->addWidget(previewPicture_, 0, Qt::AlignTop);
    auto* details = new QVBoxLayout;
    details->setSpacing(6);
    details->setContentsMargins(0, 4, 0, 0);
    fileNameLabel_ = new QLabel(preview);
    fileNameLabel_->setObjectName(QStringLiteral("media-import-file-name"));
    fileNameLabel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    details->addWidget(fileNameLabel_);
    durationLabel_ = new QLabel(preview);
    durationLabel_->setObjectName(QStringLiteral("media-import-duration"));
    durationLabel_->setForegroundRole(QPalette::PlaceholderText);
    details->addWidget(durationLabel_);
    nameField_ = new QLineEdit(preview);
    nameField_->setObjectName(QStringLiteral("media-import-name"));
    nameField_->setPlaceholderText(QStringLiteral("Enter a name for the media"));
    nameField_->setAccessibleName(QStringLiteral("Media name"));
    nameField_->setAccessibleDescription(QStringLiteral("The name the imported media will bear"));
    details->addWidget(nameField_);
    details->addStretch(1);
    previewRow->addLayout(details, 1);
    chosenColumn->addWidget(preview);
    // textEdited is emitted for the user's typing and not for setText(), so refresh() can write
    // the name into the field without coming back here.
    connect(nameField_, &QLineEdit::textEdited, this, &MediaImportView::setAssetName);

    QFrame* options = roundedBox(chosen, QStringLiteral("media-import-options"));
    optionsBox_ = options;
    auto* optionsColumn = new QVBoxLayout(options);
    optionsColumn->setSpacing(10);
    optionsTitle_ = new QLabel(options);
    optionsTitle_->setFont(scaledFont(font(), 1.0, true));
    optionsColumn->addWidget(optionsTitle_);
    extractToggle_ = new QCheckBox(QStringLiteral("Extract audio track"), options);
    extractToggle_->setObjectName(QStringLiteral("media-import-extract-audio"));
    optionsColumn->addWidget(extractToggle_);
    waveformToggle_ = new QCheckBox(QStringLiteral("Show waveform visualization"), options);
    waveformToggle_->setObjectName(QStringLiteral("media-import-show-waveform"));
    optionsColumn->addWidget(waveformToggle_);
    chosenColumn->addWidget(options);
    // toggled is also emitted when refresh() calls setChecked(). This ends after one extra round:
    // the setter stores the value first, so the nested refresh() finds the box already in that
    // state and no further signal follows.
    connect(extractToggle_, &QCheckBox::toggled, this, &MediaImportView::setExtractAudioTrack);
    connect(waveformToggle_, &QCheckBox::toggled, this, [this](bool on) {
        showAudioWaveform_ = on;
        refresh();
    });
    chosenColumn->addStretch(1);

    importButton_ = new QPushButton(QStringLiteral("Import Media"), chosen);
    importButton_->setObjectName(QStringLiteral("media-import-confirm"));
    importButton_->setFixedHeight(36);
    // The progress bar sits inside the button. During an import refresh() blanks the button's text
    // and shows the bar in its place, so the page does not shift.
    auto* buttonLayout = new QHBoxLayout(importButton_);
    buttonLayout->setContentsMargins(12, 6, 12, 6);
    progressBar_ = new QProgressBar(importButton_);
    progressBar_->setObjectName(QStringLiteral("media-import-progress"));
    progressBar_->setRange(0, progressSteps);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(20);
    buttonLayout->addWidget(progressBar_);
    chosenColumn->addWidget(importButton_);
    connect(importButton_, &QPushButton::clicked, this, &MediaImportView::importMedia);
    content_->addWidget(chosen);

    // One message box is reused for successive messages; showAlertMessage() sets its text and
    // opens it.
    alert_ = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Import"), QString(), QMessageBox::Ok, this);
    alert_->setObjectName(QStringLiteral("media-import-alert"));
    alert_->setWindowModality(Qt::WindowModal);
    // Runs however the box is closed, so showAlert_ drops back to false on OK and on Escape alike.
    connect(alert_, &QMessageBox::finished, this, [this] {
        showAlert_ = false;
        emit stateChanged();
    });
}

// Brings the widgets in line with the members and may be called at any time after
// buildInterface(). It ends by emitting stateChanged, so a listener must not answer that signal
// with an unconditional setter call, which would recurse.
void MediaImportView::refresh() {
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    if (QAbstractButton* segment = kindGroup_->button(int(selectedMediaType_)))
        segment->setChecked(true);
    content_->setCurrentIndex(selectedFile_ ? 1 : 0);
    chooseIcon_->setPixmap(mediaTypeIcon(selectedMediaType_, secondary, 48).pixmap(48, 48));
    chooseTitle_->setText(QStringLiteral("Select a ") + MediaAsset::rawValue(selectedMediaType_) +
                          QStringLiteral(" file to import"));
    chooseNote_->setText(formatNote(selectedMediaType_));

    // The picture is fitted into the 160 by 120 label with its proportions kept: 640 by 360
    // becomes 160 by 90. The grey placeholder style is cleared so that it does not show around the
    // picture.
    if (!thumbnailImage_.isNull()) {
        previewPicture_->setStyleSheet(QString());
        previewPicture_->setPixmap(QPixmap::fromImage(
            thumbnailImage_.scaled(previewPicture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        // Shown while a reading is in progress and also when it yielded no picture, as for a
        // sound. Alpha 77 of 255 is about 30 percent.
        previewPicture_->setStyleSheet(
            QStringLiteral("background: rgba(128, 128, 128, 77); border-radius: 4px;"));
        previewPicture_->setPixmap(mediaTypeIcon(selectedMediaType_, Qt::white, 32).pixmap(32, 32));
    }
    fileNameLabel_->setText(selectedFile_ ? QFileInfo(*selectedFile_).fileName() : QString());
    const bool timed = selectedMediaType_ != MediaAsset::MediaType::image;
    durationLabel_->setVisible(timed);
    // Until the length is read the line shows the formatter's empty form.
    durationLabel_->setText(QStringLiteral("Duration: ") + (durationLoaded_
                                                                ? mediaDurationText(assetDuration_)
                                                                : QStringLiteral("00:00:00")));
    // setText() moves the cursor to the end, so the field is left alone when it already holds the
    // name; otherwise typing in the middle of a name would jump after each character.
    if (nameField_->text() != assetName_)
        nameField_->setText(assetName_);
    optionsBox_->setVisible(timed);
    // Called on each refresh, so it must leave a view that still fits in place.
    updateWaveform();
    const bool video = selectedMediaType_ == MediaAsset::MediaType::video;
    optionsTitle_->setText(video ? QStringLiteral("Video Options") : QStringLiteral("Audio Options"));
    extractToggle_->setVisible(video);
    waveformToggle_->setVisible(!video);
    extractToggle_->setChecked(extractAudioTrack_);
    waveformToggle_->setChecked(showAudioWaveform_);
    // Disabled during an import, so a second click cannot start another, and while the name is
    // empty.
    importButton_->setEnabled(!isImporting_ && !assetName_.isEmpty());
    importButton_->setDefault(selectedFile_.has_value());
    importButton_->setText(isImporting_ ? QString() : QStringLiteral("Import Media"));
    progressBar_->setVisible(isImporting_);
    // Rounded rather than truncated, because a float fraction times 1000 may land just under the
    // whole number.
    progressBar_->setValue(int(std::lround(importProgress_ * progressSteps)));
    emit stateChanged();
}

void MediaImportView::setSelectedMediaType(MediaAsset::MediaType type) {
    if (std::find(offeredKinds.begin(), offeredKinds.end(), type) == offeredKinds.end())
        return;
    selectedMediaType_ = type;
    refresh();
}

void MediaImportView::setAssetName(const QString& name) {
    assetName_ = name;
    refresh();
}

void MediaImportView::setExtractAudioTrack(bool on) {
    extractAudioTrack_ = on;
    refresh();
}

// open() returns at once, so callers carry on while the box is up. A message that arrives while
// another is showing replaces its text.
void MediaImportView::showAlertMessage(const QString& message) {
    alertMessage_ = message;
    showAlert_ = true;
    alert_->setText(message);
    alert_->open();
    emit stateChanged();
}

void MediaImportView::chooseFileNow() {
    if (chooseFile)
        handleFileSelection(chooseFile(selectedMediaType_, allowedContentTypes(selectedMediaType_)));
}

// Takes the dialog's answer. The checks come before any member is changed, so a failed or
// dismissed choice leaves an earlier file and its preview as they were.
void MediaImportView::handleFileSelection(const FileSelection& selection) {
    if (selection.error) {
        showAlertMessage(QStringLiteral("File selection failed: ") + *selection.error);
        return;
    }
    if (selection.files.isEmpty())
        return;
    // One file is imported at a time, so further ones in the selection are ignored. The absolute
    // path is what the workers receive and what their callbacks compare.
    const QString file = QFileInfo(selection.files.first()).absoluteFilePath();
    // What stands for the grant of access to a chosen file: it must be a readable regular file.
    if (!isRegularFile(file) || !QFileInfo(file).isReadable()) {
        showAlertMessage(QStringLiteral("Cannot access the selected file."));
        return;
    }
    selectedFile_ = file;
    // The file's base name is the suggested name and replaces whatever was in the field:
    // "/a/clip.mov" suggests "clip".
    assetName_ = fileNameWithoutExtension(file);
    // Nothing of a file chosen before stays in the preview.
    thumbnailImage_ = QImage();
    assetDuration_ = 0.0;
    durationLoaded_ = false;
    // Shows the second page with the placeholder straight away, before the reading on the worker
    // thread has ended.
    refresh();
    if (selectedMediaType_ == MediaAsset::MediaType::video ||
        selectedMediaType_ == MediaAsset::MediaType::audio)
        startLoading();
    else if (selectedMediaType_ == MediaAsset::MediaType::image)
        startLoadingPicture();
}

void MediaImportView::startLoadingPicture() {
    // Decoded on a worker thread: a large photo takes a while.
    auto* watcher = new QFutureWatcher<QImage>(this);
    const QString file = *selectedFile_;
    // Connected before setFuture() so that a very quick reading cannot finish unnoticed. With the
    // sheet as the watcher's parent and the connection's context, nothing is delivered after the
    // sheet is destroyed.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, file] {
        // Deferred deletion, because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        // A file chosen since then has a reading of its own.
        if (selectedFile_ != file)
            return;
        // result() does not block here, since the future has finished. A null image simply leaves
        // the placeholder showing.
        thumbnailImage_ = watcher->result();
        refresh();
        emit mediaLoaded();
    });
    watcher->setFuture(QtConcurrent::run(readPreviewPicture, file));
}

// Makes the waveform view match the state: present when a sound is chosen and its toggle is on,
// absent otherwise. A view for the same file is kept, so frequent refreshes, such as those during
// an import, do not read the sound again.
void MediaImportView::updateWaveform() {
    const bool wanted =
        selectedFile_ && selectedMediaType_ == MediaAsset::MediaType::audio && showAudioWaveform_;
    const QUrl url = selectedFile_ ? QUrl::fromLocalFile(*selectedFile_) : QUrl();
    // After the delete waveformView_ reads as null, which the next check relies on to build a view
    // for the new file.
    if (waveformView_ && (!wanted || waveformView_->property("file").toUrl() != url))
        delete waveformView_.data();
    if (!wanted || waveformView_)
        return;
    // Read on a worker thread by the view when it is first shown; drawn without a player.
    auto* view = new AudioWaveformView(url, QColor(52, 199, 89), Qt::transparent, 1.5, false, false,
                                       AudioPlayerFactory(), previewColumn_->parentWidget());
    view->setObjectName(QStringLiteral("media-import-waveform"));
    view->setAccessibleName(QStringLiteral("Waveform of the chosen sound"));
    // The next call compares this property with the selected file to decide whether the view can
    // stay.
    view->setProperty("file", url);
    view->setFixedHeight(60);
    connect(view, &AudioWaveformView::loaded, this, &MediaImportView::stateChanged);
    previewColumn_->addWidget(view);
    waveformView_ = view;
}

// Reads a movie or sound in the background, in the same way as startLoadingPicture() reads a
// picture; the result goes to applyProbe().
void MediaImportView::startLoading() {
    // Read on a worker thread: a long movie's frame at 0.5 s may take a while to decode.
    auto* watcher = new QFutureWatcher<MediaProbe>(this);
    const QString file = *selectedFile_;
    connect(watcher, &QFutureWatcher<MediaProbe>::finished, this, [this, watcher, file] {
        watcher->deleteLater();
        // The captured path tells whether the answer still belongs to the current choice. If A is
        // chosen and then B, the late result for A ends here and B's values stay.
        if (selectedFile_ != file)
            return;
        applyProbe(watcher->result());
    });
    watcher->setFuture(
        QtConcurrent::run(probeMedia, *selectedFile_, selectedMediaType_ == MediaAsset::MediaType::video));
}

// Takes over whatever the probe found, each part on its own: a probe with an error may still carry
// a length or a thumbnail. Without a length durationLoaded_ stays false, and the label keeps
// showing zeros.
void MediaImportView::applyProbe(const MediaProbe& probe) {
    if (probe.duration) {
        assetDuration_ = *probe.duration;
        durationLoaded_ = true;
    }
    if (!probe.thumbnail.isNull())
        thumbnailImage_ = probe.thumbnail;
    refresh();
    if (probe.error)
        showAlertMessage(QStringLiteral("Failed to load media: ") + probe.error->message);
    // Emitted after a failure too: it says that the reading has ended, not that it succeeded.
    emit mediaLoaded();
}

// Starts the import and returns at once; finishImport() runs later on the UI thread. Parameters
// are copied into the request, so edits made to the sheet meanwhile do not reach the worker.
void MediaImportView::importMedia() {
    if (!selectedFile_) {
        showAlertMessage(QStringLiteral("No file selected"));
        return;
    }
    if (isImporting_)
        return;
    // Set before refresh() so that the button is already disabled and the bar visible when control
    // returns to the event loop.
    isImporting_ = true;
    importProgress_ = importProgressStart;
    refresh();

    MediaImportRequest request;
    request.sourcePath = *selectedFile_;
    request.mediaFolder = mediaFolder_.isEmpty() ? mediaFolderPath() : mediaFolder_;
    request.name = assetName_;
    request.type = selectedMediaType_;
    // A picture has a known length of zero. For a timed file whose length was not read, the field
    // is left unset rather than given a misleading zero.
    if (selectedMediaType_ == MediaAsset::MediaType::image)
        request.duration = 0.0;
    else if (durationLoaded_)
        request.duration = assetDuration_;
    request.extractAudioTrack = extractAudioTrack_;

    job_ = std::make_shared<Job>();
    job_->watcher = new QFutureWatcher<MediaImportOutcome>(this);
    connect(job_->watcher, &QFutureWatcher<MediaImportOutcome>::progressValueChanged, this,
            [this](int value) {
                if (!isImporting_)
                    return;
                importProgress_ = float(value) / progressSteps;
                refresh();
            });
    // job_ is emptied before finishImport() runs the callback and closes the sheet. A
    // cancelImport() reached from there then finds no job and cannot discard files that have just
    // been handed over.
    connect(job_->watcher, &QFutureWatcher<MediaImportOutcome>::finished, this, [this] {
        const std::shared_ptr<Job> job = std::exchange(job_, nullptr);
        job->watcher->deleteLater();
        finishImport(job->future.result());
    });
    // The worker gets its own reference to the flag and captures nothing of the sheet, which may
    // be gone before it ends.
    const std::shared_ptr<std::atomic<bool>> cancel = job_->cancel;
    job_->future = QtConcurrent::run([request, cancel](QPromise<MediaImportOutcome>& promise) {
        // The range must be set first, since QPromise ignores progress values that fall outside
        // it.
        promise.setProgressRange(0, progressSteps);
        promise.addResult(runMediaImport(request, cancel.get(), [&promise](float value) {
            promise.setProgressValue(int(std::lround(value * progressSteps)));
        }));
    });
    // Comes last: the handlers are connected and job_->future is stored, which the finished
    // handler reads for its result.
    job_->watcher->setFuture(job_->future);
}

// Handles the three endings: cancelled, failed and done. The first two leave the sheet open with
// its file and name, so the user can try again; each path clears isImporting_ and emits
// importEnded once, as its last step.
void MediaImportView::finishImport(const MediaImportOutcome& outcome) {
    if (outcome.cancelled) {
        isImporting_ = false;
        refresh();
        emit importEnded();
        return;
    }
    if (outcome.failure) {
        isImporting_ = false;
        refresh();
        showAlertMessage(*outcome.failure);
        emit importEnded();
        return;
    }
    // The outcome may hold several assets, and the callback receives them one by one in order,
    // before the sheet closes.
    if (onImport_)
        for (const MediaAsset& asset : outcome.assets)
            onImport_(asset);
    importProgress_ = 1.0f;
    isImporting_ = false;
    refresh();
    // Deletion on close is carried out later by the event loop, so the members and signals below
    // can still be used after this call.
    accept();
    // A failed extraction does not undo the import: the assets have already been passed on and the
    // sheet has closed as for a success.
    if (outcome.extractionFailure) {
        // The sheet is gone: the presenter shows the message.
        alertMessage_ = *outcome.extractionFailure;
        emit importErrorOccurred(*outcome.extractionFailure);
    }
    emit importEnded();
}

// Lets go of the running import without waiting for it; does nothing when there is none. The
// cleanup attached to the future captures nothing of the sheet, so it also works after the sheet
// is destroyed.
void MediaImportView::cancelImport() {
    if (!job_)
        return;
    const std::shared_ptr<Job> job = std::exchange(job_, nullptr);
    job->cancel->store(true);
    // The finished handler takes job_ and dereferences it. Since job_ is now null, the handler
    // must not run any more.
    job->watcher->disconnect(this);
    job->watcher->deleteLater();
    // Whatever the import made before it saw the request is thrown away; an import that
    // stopped on it has removed its files itself.
    job->future.then([](MediaImportOutcome outcome) { outcome.removeFiles(); });
    // No refresh() here, because the destructor also comes this way; reject() refreshes for
    // itself.
    isImporting_ = false;
}

// The common way out for the Cancel button, Escape and the shortcut. Whether an import was running
// is noted first, because cancelImport() empties job_.
void MediaImportView::reject() {
    const bool wasImporting = job_ != nullptr;
    cancelImport();
    QDialog::reject();
    // Restores the button's text and hides the bar, and tells listeners that the import is over;
    // closing an idle sheet emits no importEnded.
    if (wasImporting) {
        refresh();
        emit importEnded();
    }
}

} // namespace tavrello
