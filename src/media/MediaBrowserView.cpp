/*
 * Shows the project's media as a searched, filtered and sorted list beside a preview of the
 * selected asset, and lets the user delete assets or place them on the canvas or timeline. The
 * project is read through its binding whenever it is needed, and a changed copy is written back
 * whole; refreshList() then rebuilds the rows. The selection is a copy of the asset, matched to
 * rows by id, and refreshSelection() rebuilds the preview from it and from the current player, so
 * both must be set first. Notices take their own path, from a message through one shown flag to an
 * animated banner.
 */
#include "media/MediaBrowserView.h"

#include "document/PictureFile.h"
#include "media/MediaAssetRow.h"
#include "media/MediaImporter.h"
#include "symbols/AudioSymbols.h"
#include "symbols/MediaSymbols.h"
#include "symbols/ToolbarSymbols.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrentRun>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcMediaBrowser, "com.app.Tavrello.MediaBrowserView")

namespace {

// The notice's soft shadow, which also fades the notice with it: a widget takes one effect
// only, and a shadow effect alone cannot fade what it draws.
class FadingShadowEffect : public QGraphicsDropShadowEffect {
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity) {
        opacity_ = opacity;
        // The base class knows nothing of this value, so the repaint has to be requested here.
        update();
    }

protected:
    void draw(QPainter* painter) override {
        painter->save();
        // Multiplied, not set, so that an opacity already on the painter still counts: 0.5 there
        // and 0.5 here draw at 0.25.
        painter->setOpacity(painter->opacity() * opacity_);
        QGraphicsDropShadowEffect::draw(painter);
        painter->restore();
    }

private:
    qreal opacity_ = 1.0;
};

// Takes a widget off the sheet at once (so nothing finds or shows it any more) and deletes it
// once control is back in the event loop: it may be running one of its own handlers.
void retire(QWidget* widget) {
    widget->hide();
    // Without a parent nothing else will free the widget, so this step and the deleteLater() after
    // it belong together.
    widget->setParent(nullptr);
    widget->deleteLater();
}

QFrame* divider(QWidget* parent, QFrame::Shape shape) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Sets a widget's object name and its screen reader texts together; an empty hint leaves the
// description untouched.
void describe(QWidget* widget, const QString& name, const QString& label, const QString& hint = {}) {
    widget->setObjectName(name);
    widget->setAccessibleName(label);
    if (!hint.isEmpty())
        widget->setAccessibleDescription(hint);
}

// Camera recordings count as time-based too, so selectAsset() asks for a player for them as it
// does for video and audio.
bool isTimeBased(MediaAsset::MediaType type) {
    return type != MediaAsset::MediaType::image;
}

// A 16:9 gray rounded picture standing for media that has no picture of its own yet.
QLabel* mediaPlaceholder(QWidget* parent, const QString& text, const QIcon& icon) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(400, 225);
    label->setStyleSheet(QStringLiteral("background: rgba(142, 142, 147, 26); border-radius: 8px;"));
    // A label shows either a pixmap or a text, so the text is used only when there is no icon.
    if (!icon.isNull())
        label->setPixmap(icon.pixmap(48, 48));
    else
        label->setText(text);
    return label;
}

// "Dec 15, 2026, 3:45 AM" in the user's locale: the medium date and the short time.
QString addedText(const Date& date) {
    const QDateTime time = date.toQDateTime().toLocalTime();
    if (!time.isValid())
        return {};
    const QLocale locale;
    // The date pattern is fixed, so day, month and year keep this order whatever the locale, while
    // the month's name is translated. The time follows the locale's own short format.
    return locale.toString(time.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
           locale.toString(time.time(), QLocale::ShortFormat);
}

// Decoded no larger than the preview shows it, so that a large photo is decoded small.
QImage loadPreviewImage(const QString& path, QSizeF bound) {
    // Runs on a pool thread and therefore returns a QImage; the pixmap is made from it on the UI
    // thread.
    return readPicture(path, bound, Qt::KeepAspectRatio).image;
}

} // namespace

// Builds the widgets from top to bottom and fills them last: refreshList() needs the list's
// layout, and refreshSelection() needs the divider, the detail pane and the empty side, so both
// calls stay at the end.
MediaBrowserView::MediaBrowserView(ProjectBinding project,
                                   std::function<void(const CanvasElement&)> onAddElementToCanvas,
                                   std::function<void(const AudioLayer&)> onAddAudioToTimeline,
                                   std::function<void()> onMediaAssetImported, double currentTimelineTime,
                                   QWidget* parent)
    : QDialog(parent), project_(std::move(project)), onAddElementToCanvas_(std::move(onAddElementToCanvas)),
      onAddAudioToTimeline_(std::move(onAddAudioToTimeline)),
      onMediaAssetImported_(std::move(onMediaAssetImported)), currentTimelineTime_(currentTimelineTime) {
    setObjectName(QStringLiteral("media-browser"));
    setWindowTitle(tr("Media Browser"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(800, 600);
    // This factory and the scheduler below are tested before use and may be empty. Without a
    // factory a video or audio asset shows the loading placeholder; without a scheduler no timer
    // takes a notice down.
    makePreviewPlayer = qtMediaPreviewPlayerFactory();
    scheduleAfter = [this](int ms, std::function<void()> task) {
        // With this view as the timer's context, a task still waiting when the view is destroyed
        // is not run.
        QTimer::singleShot(ms, this, std::move(task));
    };
    // removeFileIfOwned() passes this folder to the test that decides whether a deleted asset's
    // file may go from disk as well.
    mediaFolder = mediaFolderPath();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    column->addWidget(divider(this, QFrame::HLine));

    auto* content = new QHBoxLayout;
    content->setSpacing(0);
    auto* list = new QScrollArea(this);
    describe(list, QStringLiteral("media-assets-list"), tr("Media Assets List"),
             tr("List of imported media files. Select an item to preview it."));
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listContent_ = new QWidget(list);
    listContent_->setBackgroundRole(QPalette::Base);
    listContent_->setAutoFillBackground(true);
    listLayout_ = new QVBoxLayout(listContent_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    listLayout_->addStretch(1);
    list->setWidget(listContent_);
    // Shares of 4 and 6 give the list about 320 of the 800 pixels. The detail pane and the empty
    // side both take 6 and are shown one at a time; as a hidden widget gets no room, the list's
    // width does not jump when something is selected.
    content->addWidget(list, 4);
    detailDivider_ = divider(this, QFrame::VLine);
    content->addWidget(detailDivider_);
    detailPane_ = new QWidget(this);
    detailPane_->setObjectName(QStringLiteral("media-detail-pane"));
    auto* detailColumn = new QVBoxLayout(detailPane_);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    content->addWidget(detailPane_, 6);
    // While nothing is selected the right-hand side stays empty but keeps its share.
    auto* emptySide = new QWidget(this);
    emptySide->setObjectName(QStringLiteral("media-detail-empty"));
    content->addWidget(emptySide, 6);
    column->addLayout(content, 1);

    banner_ = new QFrame(this);
    banner_->setObjectName(QStringLiteral("media-browser-notice"));
    // The control colour of the palette in force, rounded, lifted by a soft shadow.
    banner_->setStyleSheet(
        QStringLiteral("#media-browser-notice { background: palette(button); border-radius: 8px; }"));
    auto* shadow = new FadingShadowEffect(banner_);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setOpacity(0.0);
    // The banner now owns the effect. The animation handler below keeps a plain pointer to it, and
    // setting another effect on the banner would delete this one under that handler.
    banner_->setGraphicsEffect(shadow);
    // The notice comes in from the bottom edge and fades in, and leaves the same way.
    bannerAnimation_ = new QVariantAnimation(this);
    bannerAnimation_->setDuration(noticeTransitionMs);
    bannerAnimation_->setEasingCurve(QEasingCurve::InOutCubic);
    connect(bannerAnimation_, &QVariantAnimation::valueChanged, this, [this, shadow](const QVariant& value) {
        // One number drives both movements: at 0 the notice is transparent and below the edge, at
        // 1 it is opaque and at rest.
        bannerProgress_ = value.toDouble();
        shadow->setOpacity(bannerProgress_);
        placeNotificationBanner();
    });
    connect(bannerAnimation_, &QVariantAnimation::finished, this, [this] {
        // The flag is asked again at the end of a run, because the end of the way in must leave
        // the notice visible.
        if (!showSuccessNotification_)
            banner_->hide();
    });
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerIcon_ = new QLabel(banner_);
    bannerText_ = new QLabel(banner_);
    bannerText_->setObjectName(QStringLiteral("media-browser-notice-text"));
    bannerRow->addWidget(bannerIcon_);
    bannerRow->addWidget(bannerText_);
    banner_->hide();

    refreshList();
    refreshSelection();
}

MediaBrowserView::~MediaBrowserView() {
    if (previewPlayer_)
        previewPlayer_->pause();
}

void MediaBrowserView::buildHeader(QVBoxLayout* column) {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("media-browser-header"));
    header->setBackgroundRole(QPalette::Button);
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    auto* title = new QLabel(tr("Media Browser"), header);
    describe(title, QStringLiteral("media-browser-title"), tr("Media Browser"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    row->addWidget(title);
    row->addStretch(1);

    auto* search = new QWidget(header);
    search->setFixedWidth(150);
    search->setAutoFillBackground(true);
    search->setBackgroundRole(QPalette::Base);
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(4, 4, 4, 4);
    searchRow->setSpacing(4);
    auto* glass = new QLabel(search);
    glass->setPixmap(
        mediaSymbolIcon(MediaSymbol::magnifyingGlass, palette().color(QPalette::PlaceholderText), 14)
            .pixmap(14, 14));
    searchRow->addWidget(glass);
    searchField_ = new QLineEdit(search);
    describe(searchField_, QStringLiteral("media-search-field"), tr("Search media files"),
             tr("Type to filter media assets by name"));
    searchField_->setPlaceholderText(tr("Search media..."));
    searchField_->setFrame(false);
    searchRow->addWidget(searchField_, 1);
    row->addWidget(search);

    filterMenu_ = new QComboBox(header);
    describe(filterMenu_, QStringLiteral("media-type-filter"), tr("Filter by media type"),
             tr("Select a media type to filter the list, or choose All to show all media"));
    filterMenu_->setFixedWidth(80);
    filterMenu_->addItem(tr("All"), QString());
    // The entry's data identifies it, not its translated text: the change handler turns the raw
    // value back into a type, and setFilterType() finds the entry by it. Camera recordings have no
    // entry of their own and appear under All.
    filterMenu_->addItem(tr("Video"), MediaAsset::rawValue(MediaAsset::MediaType::video));
    filterMenu_->addItem(tr("Audio"), MediaAsset::rawValue(MediaAsset::MediaType::audio));
    filterMenu_->addItem(tr("Image"), MediaAsset::rawValue(MediaAsset::MediaType::image));
    row->addWidget(filterMenu_);

    sortMenu_ = new QComboBox(header);
    describe(sortMenu_, QStringLiteral("media-sort-order"), tr("Sort media files"),
             tr("Choose how to sort the media list: by date, name, duration, or type"));
    sortMenu_->setFixedWidth(100);
    // Entries are added in the order of allMediaSortOrders, because the change handler uses the
    // menu index directly as an index into that array. Sorting or inserting entries here would
    // select the wrong order.
    for (SortOrder order : allMediaSortOrders)
        sortMenu_->addItem(mediaSortOrderRawValue(order));
    row->addWidget(sortMenu_);

    importButton_ = new QPushButton(
        mediaSymbolIcon(MediaSymbol::plus, palette().color(QPalette::ButtonText), 14), tr("Import"), header);
    describe(importButton_, QStringLiteral("media-import-button"), tr("Import Media"),
             tr("Opens the media import dialog to add new video, audio, or image files to your project"));
    importButton_->setDefault(true);
    // Stays disabled until setImportSheetPresenter() provides something to open.
    importButton_->setEnabled(false);
    row->addWidget(importButton_);

    auto* close = new QToolButton(header);
    describe(close, QStringLiteral("media-browser-close"), tr("Close Media Browser"),
             tr("Closes the media browser and returns to the main editor"));
    close->setIcon(mediaSymbolIcon(MediaSymbol::xmarkCircle, palette().color(QPalette::ButtonText), 20));
    close->setIconSize(QSize(20, 20));
    close->setAutoRaise(true);
    // Ctrl+Escape closes the sheet wherever the focus is in it.
    auto* closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QDialog::reject);
    row->addSpacing(8);
    row->addWidget(close);
    column->addWidget(header);

    // Connected only now that the menus are filled. Adding the first entry to an empty combo box
    // changes its current index, and the signal would reach the setters before the constructor has
    // made the list.
    connect(searchField_, &QLineEdit::textChanged, this, &MediaBrowserView::setSearchText);
    connect(filterMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        setFilterType(MediaAsset::mediaTypeFromRawValue(filterMenu_->itemData(index).toString()));
    });
    // A combo box with no current entry reports -1; the lower bound turns that into the first sort
    // order where the array would otherwise be read out of range.
    connect(sortMenu_, &QComboBox::currentIndexChanged, this,
            [this](int index) { setSortOrder(allMediaSortOrders[std::size_t(std::max(0, index))]); });
    connect(importButton_, &QPushButton::clicked, this, [this] {
        if (presentImportSheet_)
            presentImportSheet_(*this);
    });
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
}

// Can be called again at any time: an empty function disables the Import button, another one
// replaces the presenter.
void MediaBrowserView::setImportSheetPresenter(std::function<void(MediaBrowserView&)> present) {
    presentImportSheet_ = std::move(present);
    importButton_->setEnabled(bool(presentImportSheet_));
}

// ---- List ----

std::vector<MediaAsset> MediaBrowserView::displayedAssets() const {
    // Asks the binding for the project on each call, so a change made elsewhere shows up at the
    // next refreshList() without being announced here.
    return rules_.displayedAssets(project_.get().mediaAssets);
}

// Serves both typing in the field and calls from code. The rule is stored before the field is
// changed, so the textChanged signal that setText() sends back finds the same text and returns at
// the first test. One change therefore gives one rebuild of the list.
void MediaBrowserView::setSearchText(const QString& text) {
    if (rules_.searchText == text)
        return;
    rules_.searchText = text;
    if (searchField_->text() != text)
        searchField_->setText(text);
    refreshList();
}

void MediaBrowserView::setFilterType(std::optional<MediaAsset::MediaType> type) {
    // Such a type is treated as no filter. Left in place, findData() would return -1 for it and
    // the menu would go blank.
    if (type == MediaAsset::MediaType::cameraRecording)
        type.reset(); // the menu offers no such choice
    if (rules_.filterType == type)
        return;
    // Stored before the menu is moved, for the same reason as in setSearchText(): the menu's own
    // signal comes back here and must find nothing left to do.
    rules_.filterType = type;
    const int index = filterMenu_->findData(type ? MediaAsset::rawValue(*type) : QString());
    if (filterMenu_->currentIndex() != index)
        filterMenu_->setCurrentIndex(index);
    refreshList();
}

void MediaBrowserView::setSortOrder(SortOrder order) {
    if (rules_.sortOrder == order)
        return;
    rules_.sortOrder = order;
    // Found by the same raw text that buildHeader() put into the menu, so neither place may
    // translate it alone.
    const int index = sortMenu_->findText(mediaSortOrderRawValue(order));
    if (sortMenu_->currentIndex() != index)
        sortMenu_->setCurrentIndex(index);
    refreshList();
}

// Walks the layout and not the child widgets, so the rows come in display order. The stretch at
// the end has no widget and drops out at the cast.
QList<MediaAssetRow*> MediaBrowserView::rows() const {
    QList<MediaAssetRow*> out;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (auto* row = qobject_cast<MediaAssetRow*>(listLayout_->itemAt(i)->widget()))
            out << row;
    return out;
}

void MediaBrowserView::refreshList() {
    // Rows may be rebuilt from inside one of their own event handlers: they go later.
    for (MediaAssetRow* row : rows()) {
        // rows() returned a list of its own, so taking items out of the layout does not disturb
        // this loop.
        listLayout_->removeWidget(row);
        retire(row);
    }
    int index = 0;
    for (const MediaAsset& asset : displayedAssets()) {
        // Compared by id, so the highlight survives a change to the asset's name or other data. A
        // selected asset that the filter hides gets no row, but it stays selected and its preview
        // stays up.
        const bool selected = selectedAsset_ && selectedAsset_->id == asset.id;
        auto* row = new MediaAssetRow(asset, selected, listContent_);
        // Alternating grounds, as a bordered list draws them.
        row->setAutoFillBackground(true);
        row->setBackgroundRole(index % 2 ? QPalette::AlternateBase : QPalette::Base);
        connect(row, &MediaAssetRow::clicked, this, [this](const MediaAsset& clicked) {
            selectedAsset_ = clicked;
            selectAsset(clicked);
        });
        connect(row, &MediaAssetRow::contextMenuRequested, this,
                [this](const MediaAsset& target, const QPoint& at) {
                    QMenu* menu = assetContextMenu(target, this);
                    // popup() returns at once, so the menu outlives this handler and has to free
                    // itself when it closes.
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    menu->popup(at);
                });
        // Inserting at 0, 1, 2 and so on keeps the constructor's stretch last, where it pushes the
        // rows to the top.
        listLayout_->insertWidget(index++, row);
    }
    emit stateChanged();
}

// ---- Selection and preview ----

void MediaBrowserView::refreshSelection() {
    // The rows are updated in place and only the preview pane is rebuilt, so choosing another
    // asset keeps the list's scroll position.
    for (MediaAssetRow* row : rows())
        row->setSelected(selectedAsset_ && selectedAsset_->id == row->asset().id);
    rebuildPreviewPane();
    const bool shown = selectedAsset_.has_value();
    detailDivider_->setVisible(shown);
    detailPane_->setVisible(shown);
    // The name must match the one given in the constructor, since findChild() returns null for a
    // name it does not know.
    findChild<QWidget*>(QStringLiteral("media-detail-empty"))->setVisible(!shown);
    emit stateChanged();
}

// Stops the old preview and leaves previewPlayer_ empty. The pause comes first because the object
// lives on until the event loop deletes it and would otherwise still be heard. Cutting its
// connections to this view keeps a late end-of-playback signal from changing the state of the next
// preview.
void MediaBrowserView::dropPreviewPlayer() {
    if (previewPlayer_) {
        previewPlayer_->pause();
        previewPlayer_->disconnect(this);
        // Its video view may still be on screen until the pane is rebuilt.
        previewPlayer_.release()->deleteLater();
    }
}

// The order is fixed: the old player goes, the new one is made, and refreshSelection() comes last
// because the pane takes its video view and controls from the player. Images get none. Selecting
// the same asset again starts over with a fresh, paused player.
void MediaBrowserView::selectAsset(const MediaAsset& asset) {
    selectedAsset_ = asset;
    dropPreviewPlayer();
    isPreviewPlaying_ = false;
    if (isTimeBased(asset.type) && makePreviewPlayer) {
        previewPlayer_ = makePreviewPlayer(asset.url);
        if (previewPlayer_) {
            MediaPreviewPlayer* player = previewPlayer_.get();
            connect(player, &MediaPreviewPlayer::playedToEnd, this, [this, player] {
                // The address is only compared, never followed, so a signal from a player that has
                // since been replaced is ignored.
                if (previewPlayer_.get() == player)
                    handlePreviewEnded();
            });
        }
    }
    refreshSelection();
}

// isPreviewPlaying_ is this view's own record and is not read back from the player. It decides
// which way the toggle goes and also which icon and name the button shows, so the button is
// updated after the flag.
void MediaBrowserView::togglePreviewPlayback() {
    if (!previewPlayer_)
        return;
    if (isPreviewPlaying_)
        previewPlayer_->pause();
    else
        previewPlayer_->play();
    isPreviewPlaying_ = !isPreviewPlaying_;
    updatePlayPauseButton();
    emit stateChanged();
}

// Only the position is reset here; the play state and the button stay as they are, whether playing
// or paused.
void MediaBrowserView::restartPreview() {
    if (previewPlayer_)
        previewPlayer_->seekToStart();
    emit stateChanged();
}

void MediaBrowserView::handlePreviewEnded() {
    isPreviewPlaying_ = false;
    // Rewound at the end, so that the next press of Play starts from the beginning.
    if (previewPlayer_)
        previewPlayer_->seekToStart();
    updatePlayPauseButton();
    emit stateChanged();
}

void MediaBrowserView::updatePlayPauseButton() {
    if (!playPauseButton_ || !selectedAsset_)
        return;
    // Anything but audio is called a video here, so a camera recording's button reads "Play
    // video".
    const bool video = selectedAsset_->type != MediaAsset::MediaType::audio;
    const QString noun = video ? QStringLiteral("video") : QStringLiteral("audio");
    playPauseButton_->setIcon(
        toolbarSymbolIcon(isPreviewPlaying_ ? ToolbarSymbol::pause : ToolbarSymbol::play,
                          palette().color(QPalette::ButtonText), 22));
    playPauseButton_->setAccessibleName(
        (isPreviewPlaying_ ? QStringLiteral("Pause ") : QStringLiteral("Play ")) + noun);
    // An icon cannot be asked which symbol it shows; this property can.
    playPauseButton_->setProperty("symbol", isPreviewPlaying_ ? QStringLiteral("pause.fill")
                                                              : QStringLiteral("play.fill"));
}

// Builds the right-hand side in one of four forms: an image loaded in the background, a
// placeholder when there is no player, a video view with controls, or a waveform picture with
// controls. The details follow below in each case. With nothing selected it only removes the old
// pane.
void MediaBrowserView::rebuildPreviewPane() {
    if (previewPane_) {
        // This can run from inside the old pane: its delete button calls requestDelete(), which
        // refreshes the selection and comes here while the button's click is still being handled.
        retire(previewPane_);
        previewPane_ = nullptr;
    }
    if (!selectedAsset_)
        return;
    const MediaAsset asset = *selectedAsset_;
    previewPane_ = new QWidget(detailPane_);
    previewPane_->setObjectName(QStringLiteral("media-preview-pane"));
    detailPane_->layout()->addWidget(previewPane_);
    auto* column = new QVBoxLayout(previewPane_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(previewPane_);
    header->setBackgroundRole(QPalette::Button);
    header->setAutoFillBackground(true);
    auto* headerRow = new QHBoxLayout(header);
    auto* title = new QLabel(asset.name, header);
    describe(title, QStringLiteral("media-preview-title"), QStringLiteral("Now previewing: ") + asset.name);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    // Ignoring the label's preferred width keeps a long file name from widening the pane.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(title, 1);
    auto* remove = new QToolButton(header);
    describe(remove, QStringLiteral("media-preview-delete"), QStringLiteral("Delete ") + asset.name,
             tr("Permanently removes this media file from the project"));
    remove->setIcon(audioSymbolIcon(AudioSymbol::trash, palette().color(QPalette::ButtonText), 16));
    remove->setAutoRaise(true);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (selectedAsset_)
            requestDelete(*selectedAsset_);
    });
    headerRow->addWidget(remove);
    column->addWidget(header);
    column->addWidget(divider(previewPane_, QFrame::HLine));

    auto* body = new QWidget(previewPane_);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setSpacing(12);
    bodyColumn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const QColor gray = systemGray();
    const bool video =
        asset.type == MediaAsset::MediaType::video || asset.type == MediaAsset::MediaType::cameraRecording;
    if (asset.type == MediaAsset::MediaType::image) {
        auto* image = new QLabel(body);
        describe(image, QStringLiteral("image-preview"), tr("Loading image"),
                 tr("Preview of the selected image file"));
        image->setText(tr("Loading image…"));
        image->setAlignment(Qt::AlignCenter);
        image->setMinimumHeight(120);
        image->setMaximumHeight(300);
        bodyColumn->addWidget(image, 0, Qt::AlignHCenter);
        // The watcher belongs to the label and goes when the retired pane is deleted. Decoding
        // already under way cannot be cancelled and runs to its end, but its result is then
        // dropped.
        auto* watcher = new QFutureWatcher<QImage>(image);
        QPointer<MediaBrowserView> guard(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, image, [guard, image, watcher, gray] {
            // A pane taken off the sheet (another selection, the sheet gone) shows nothing more.
            if (!guard || image->window() != guard)
                return;
            const QImage picture = watcher->result();
            // A null picture stands for a file that could not be read; the icon and the changed
            // accessible name say so in the label's place.
            if (picture.isNull()) {
                image->setPixmap(toolbarSymbolIcon(ToolbarSymbol::photoOnRectangle, gray, 48).pixmap(48, 48));
                image->setAccessibleName(tr("Failed to load image"));
            } else {
                // Measured again because refreshSelection() shows the pane only after it has been
                // built, so its width may have been different when loading began. A pane 480 wide
                // allows 448 x 300, which turns a 4000 x 3000 picture into 400 x 300. Smaller
                // pictures are enlarged to the bound as well.
                const QSize bound(std::max(1, guard->detailPane_->width() - 32), 300);
                image->setPixmap(
                    QPixmap::fromImage(picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
                image->setAccessibleName(tr("Image preview"));
            }
            // Set after success and failure alike: it says that loading has ended, not that a
            // picture is shown.
            image->setProperty("loaded", true);
            emit guard->stateChanged();
        });
        // The lower bound of 1 keeps the size valid while the pane is narrower than the 32 pixels
        // taken off.
        const QSizeF bound(std::max(1, detailPane_->width() - 32), 300);
        // Started only after the finished signal is connected. The task gets copies of the path
        // and the bound and touches no widget, as it runs off the UI thread.
        watcher->setFuture(QtConcurrent::run(loadPreviewImage, asset.url.toLocalFile(), bound));
    } else if (!previewPlayer_) {
        auto* placeholder = mediaPlaceholder(body, tr("Loading…"), QIcon());
        placeholder->setObjectName(QStringLiteral("media-preview-loading"));
        bodyColumn->addWidget(placeholder, 0, Qt::AlignHCenter);
    } else {
        if (video) {
            auto* frame = new QWidget(body);
            describe(frame, QStringLiteral("video-preview-player"), tr("Video preview"),
                     tr("Video player showing the selected video file"));
            frame->setFixedSize(400, 225 + 28);
            auto* frameColumn = new QVBoxLayout(frame);
            frameColumn->setContentsMargins(0, 0, 0, 0);
            // The view is made inside the frame, so it leaves the screen with the pane. If the
            // player offers none, the frame keeps its fixed size and stays empty.
            if (QWidget* view = previewPlayer_->createVideoView(frame))
                frameColumn->addWidget(view);
            bodyColumn->addWidget(frame, 0, Qt::AlignHCenter);
        } else {
            auto* waveform =
                mediaPlaceholder(body, QString(), audioSymbolIcon(AudioSymbol::waveform, gray, 48));
            describe(waveform, QStringLiteral("audio-preview-waveform"), tr("Audio waveform visualization"),
                     tr("Visual representation of the audio file"));
            bodyColumn->addWidget(waveform, 0, Qt::AlignHCenter);
        }
        // The prefix gives the controls separate object names for each kind, such as
        // "audio-restart"; a camera recording takes the video names.
        const QString prefix = video ? QStringLiteral("video") : QStringLiteral("audio");
        auto* controls = new QHBoxLayout;
        controls->setContentsMargins(0, 8, 0, 0);
        playPauseButton_ = new QToolButton(body);
        playPauseButton_->setObjectName(prefix + QStringLiteral("-play-pause"));
        playPauseButton_->setAccessibleDescription(video ? tr("Controls video playback")
                                                         : tr("Controls audio playback"));
        playPauseButton_->setAutoRaise(true);
        playPauseButton_->setIconSize(QSize(22, 22));
        connect(playPauseButton_, &QToolButton::clicked, this, &MediaBrowserView::togglePreviewPlayback);
        auto* restart = new QToolButton(body);
        describe(
            restart, prefix + QStringLiteral("-restart"), video ? tr("Restart video") : tr("Restart audio"),
            video ? tr("Seeks to the beginning of the video") : tr("Seeks to the beginning of the audio"));
        restart->setIcon(
            toolbarSymbolIcon(ToolbarSymbol::backwardToStart, palette().color(QPalette::ButtonText), 22));
        restart->setIconSize(QSize(22, 22));
        restart->setAutoRaise(true);
        connect(restart, &QToolButton::clicked, this, &MediaBrowserView::restartPreview);
        controls->addStretch(1);
        controls->addWidget(playPauseButton_);
        controls->addWidget(restart);
        controls->addStretch(1);
        bodyColumn->addLayout(controls);
        // Until this call the button has neither icon nor accessible name; both come from the
        // current play state.
        updatePlayPauseButton();
    }

    auto* details = new QFrame(body);
    describe(details, QStringLiteral("media-details"), tr("Media file details"),
             tr("Information about the selected media file"));
    details->setAutoFillBackground(true);
    details->setBackgroundRole(QPalette::Base);
    auto* detailRows = new QVBoxLayout(details);
    detailRows->setSpacing(8);
    auto addRow = [details, detailRows](const QString& label, const QString& value) {
        auto* line = new QWidget(details);
        line->setObjectName(QStringLiteral("media-details-row"));
        // Label and value are read out as one phrase, such as "Duration: 0:01:05", instead of as
        // two unrelated texts.
        line->setAccessibleName(label + QLatin1Char(' ') + value);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(label, line);
        QFont medium = name->font();
        medium.setWeight(QFont::Medium);
        name->setFont(medium);
        auto* text = new QLabel(value, line);
        text->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(name);
        row->addWidget(text, 1);
        detailRows->addWidget(line);
    };
    addRow(tr("Media Type:"), capitalizedMediaTypeName(asset.type));
    if (const std::optional<double> duration = shownMediaDuration(asset))
        addRow(tr("Duration:"), mediaDurationText(*duration));
    addRow(tr("Added:"), addedText(asset.dateAdded));
    // Only the last part of the path is shown: /media/clips/intro.mp4 reads "intro.mp4".
    addRow(tr("Location:"), QFileInfo(asset.url.path()).fileName());
    bodyColumn->addWidget(details);
    bodyColumn->addStretch(1);
    column->addWidget(body, 1);
}

// ---- Menu and actions ----

QMenu* MediaBrowserView::assetContextMenu(const MediaAsset& asset, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("media-asset-menu"));
    const QColor ink = palette().color(QPalette::WindowText);
    QAction* remove = menu->addAction(audioSymbolIcon(AudioSymbol::trash, ink, 16), tr("Delete"));
    remove->setToolTip(QStringLiteral("Delete ") + asset.name);
    remove->setStatusTip(tr("Permanently removes this media file from the project"));
    // The asset is captured by value here and in the actions below, because the row that asked for
    // the menu may be replaced while the menu is open.
    connect(remove, &QAction::triggered, this, [this, asset] { requestDelete(asset); });
    const QString raw = MediaAsset::rawValue(asset.type);
    switch (asset.type) {
    case MediaAsset::MediaType::video:
    case MediaAsset::MediaType::image: {
        menu->addSeparator();
        QAction* add =
            menu->addAction(mediaSymbolIcon(MediaSymbol::plusSquareOnSquare, ink, 16), tr("Add to Canvas"));
        add->setToolTip(QStringLiteral("Add ") + asset.name + QStringLiteral(" to Canvas"));
        add->setStatusTip(QStringLiteral("Adds this ") + raw +
                          QStringLiteral(" as a new element on the design canvas"));
        connect(add, &QAction::triggered, this, [this, asset] { addToCanvas(asset); });
        break;
    }
    case MediaAsset::MediaType::audio: {
        menu->addSeparator();
        QAction* add = menu->addAction(toolbarSymbolIcon(ToolbarSymbol::timelineSelection, ink, 16),
                                       tr("Add to Timeline"));
        add->setToolTip(QStringLiteral("Add ") + asset.name + QStringLiteral(" to Timeline"));
        add->setStatusTip(tr("Adds this audio track to the timeline for animation synchronization"));
        connect(add, &QAction::triggered, this, [this, asset] { addToTimeline(asset); });
        break;
    }
    // A camera recording gets no placing action, so its menu holds Delete alone.
    case MediaAsset::MediaType::cameraRecording:
        break;
    }
    return menu;
}

// The asset becomes the selection before the alert opens, and the confirm handler deletes the
// selected asset, so the question is about the row that is highlighted. While an alert is up, no
// second one is opened.
void MediaBrowserView::requestDelete(const MediaAsset& asset) {
    selectedAsset_ = asset;
    refreshSelection();
    if (isShowingDeleteAlert())
        return;
    auto* alert =
        new QMessageBox(QMessageBox::Warning, tr("Delete Asset"),
                        tr("Are you sure you want to delete this media asset? This cannot be undone."),
                        QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("media-delete-alert"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = alert->addButton(tr("Delete"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("media-delete-confirm"));
    QPushButton* cancel = alert->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("media-delete-cancel"));
    // With Cancel as the default, pressing Enter without looking deletes nothing.
    alert->setDefaultButton(cancel);
    connect(alert, &QMessageBox::finished, this, [this, alert, confirm] {
        // Cleared first, since the alert frees itself after closing and isShowingDeleteAlert()
        // must already answer false when deleteAsset() signals a change.
        deleteAlert_ = nullptr;
        // A button added with its own text has no standard result code, so the clicked button
        // itself is compared. Closing the alert with Escape counts as Cancel.
        if (alert->clickedButton() == confirm && selectedAsset_)
            deleteAsset(*selectedAsset_);
        emit stateChanged();
    });
    deleteAlert_ = alert;
    // open() returns at once; the decision arrives later in the finished handler above, which is
    // why the alert lives on the heap.
    alert->open();
    emit stateChanged();
}

bool MediaBrowserView::isShowingDeleteAlert() const {
    return deleteAlert_ && deleteAlert_->isVisible();
}

// The project is fetched as a copy, changed and written back whole. Nothing may change the project
// between get() and set(), or that change would be overwritten by this copy.
void MediaBrowserView::addImportedAsset(const MediaAsset& asset) {
    Project project = project_.get();
    project.mediaAssets.push_back(asset);
    project.lastModified = Date::now();
    project_.set(project);
    // The list is brought up to date before the callback, so that whoever it tells already finds
    // the new asset displayed, unless the search or filter hides it.
    refreshList();
    if (onMediaAssetImported_)
        onMediaAssetImported_();
}

// The project is written without the asset before its file is considered. If removing the file
// then fails, a stray file remains, but no asset that points to a missing one.
void MediaBrowserView::deleteAsset(const MediaAsset& asset) {
    Project project = project_.get();
    // Matched by id alone; an id that the project does not hold leaves the list unchanged.
    std::erase_if(project.mediaAssets, [&asset](const MediaAsset& a) { return a.id == asset.id; });
    project_.set(project);
    if (selectedAsset_ && selectedAsset_->id == asset.id) {
        selectedAsset_.reset();
        dropPreviewPlayer();
        isPreviewPlaying_ = false;
    }
    refreshList();
    refreshSelection();
    removeFileIfOwned(asset, project);
}

// Decides in two stages whether the file goes from disk. First come the uses in the open project:
// its remaining assets, its audio layers and the addresses from urlsInUse. Only a file that passes
// is checked against the stored projects, so these are not consulted for nothing. The project
// given here must already be without the deleted asset, or its own entry would still be among the
// remaining ones.
void MediaBrowserView::removeFileIfOwned(const MediaAsset& asset, const Project& project) {
    // An unset hook contributes no addresses; the audio layers below are added either way.
    std::vector<QUrl> inUse = urlsInUse ? urlsInUse() : std::vector<QUrl>();
    for (const AudioLayer& layer : project.audioLayers)
        inUse.push_back(layer.assetURL);
    // A file the library did not copy in, or one the design still shows, is not ours to remove.
    if (!mayRemoveMediaFile(asset, mediaFolder, project.mediaAssets, inUse))
        return;
    // Nor one a stored project names.
    const std::optional<std::vector<QUrl>> stored = mediaUrlsOfStoredProjects(projectsFolder, project.id);
    // Without an answer about the stored projects the file stays: an unneeded file does less harm
    // than a project that has lost its media.
    if (!stored || !mayRemoveMediaFile(asset, mediaFolder, {}, *stored))
        return;
    QFile file(asset.url.toLocalFile());
    // The asset has already left the project at this point, so a failure is logged and shown but
    // nothing is rolled back.
    if (!file.remove()) {
        qCWarning(lcMediaBrowser).noquote() << "Failed to delete file: " + file.errorString();
        showErrorNotification(tr("Failed to delete file: %1").arg(file.errorString()));
    }
}

void MediaBrowserView::addToCanvas(const MediaAsset& asset) {
    // Unlike deletions, placing an asset does not write through the project binding: the finished
    // element is handed to the callback.
    const CanvasElement element = canvasElementForAsset(asset, canvasSize);
    if (onAddElementToCanvas_)
        onAddElementToCanvas_(element);
    showNotification(asset, QStringLiteral(" added to canvas"));
}

void MediaBrowserView::addToTimeline(const MediaAsset& asset) {
    const std::optional<AudioLayer> layer = AudioLayer::fromMediaAsset(asset, currentTimelineTime_);
    // Not every asset yields a layer. In that case the callback is not called and the notice
    // reports the failure.
    if (!layer) {
        showTimelineError(asset);
        return;
    }
    if (onAddAudioToTimeline_)
        onAddAudioToTimeline_(*layer);
    showNotification(asset, QStringLiteral(" added to timeline"));
}

// ---- Notices ----

void MediaBrowserView::showNotification(const MediaAsset& asset, const QString& suffix) {
    // Text and kind are set before the banner is shown, because setNotificationShown() draws it
    // from both.
    notificationMessage_ = asset.name + suffix;
    isNotificationError_ = false;
    setNotificationShown(true);
}

void MediaBrowserView::showTimelineError(const MediaAsset& asset) {
    showErrorNotification(QStringLiteral("Failed to add ") + asset.name + QStringLiteral(" to timeline"));
}

void MediaBrowserView::showErrorNotification(const QString& message) {
    notificationMessage_ = message;
    isNotificationError_ = true;
    setNotificationShown(true);
}

void MediaBrowserView::setNotificationShown(bool shown) {
    // Compared before the flag is overwritten. The period runs from the first notice of a series:
    // one shown at 0 s and another at 1.5 s both leave at 2 s, so the second is up for half a
    // second.
    const bool changed = shown != showSuccessNotification_;
    showSuccessNotification_ = shown;
    updateNotificationBanner();
    // Only a change to shown starts the 2 s period; notices while it is up only replace the text.
    if (changed && shown && scheduleAfter)
        scheduleAfter(notificationDurationMs, [this] { setNotificationShown(false); });
    emit stateChanged();
}

// Fills in icon and text, then chooses between three cases: the banner is already where it should
// be, it is already on its way there, or a new run has to start from its present position.
void MediaBrowserView::updateNotificationBanner() {
    const QColor color = isNotificationError_ ? systemRed() : QColor(52, 199, 89);
    bannerIcon_->setPixmap(mediaSymbolIcon(isNotificationError_ ? MediaSymbol::xmarkCircleFill
                                                                : MediaSymbol::checkmarkCircleFill,
                                           color, 18)
                               .pixmap(18, 18));
    bannerIcon_->setProperty("symbol", isNotificationError_ ? QStringLiteral("xmark.circle.fill")
                                                            : QStringLiteral("checkmark.circle.fill"));
    bannerText_->setText(notificationMessage_);
    banner_->setAccessibleName(notificationMessage_);
    const double target = showSuccessNotification_ ? 1.0 : 0.0;
    if (showSuccessNotification_) {
        // Made visible before the run starts, or the way in would not be seen, and raised because
        // it lies over the list and the preview.
        banner_->show();
        banner_->raise();
    }
    placeNotificationBanner();
    // The exact comparison works because a finished run leaves the progress at its end value,
    // which is 0 or 1.
    if (bannerProgress_ == target && bannerAnimation_->state() != QAbstractAnimation::Running) {
        banner_->setVisible(showSuccessNotification_);
        return;
    }
    // A second notice during the way in changes the text and lets the movement run on undisturbed.
    if (bannerAnimation_->state() == QAbstractAnimation::Running &&
        bannerAnimation_->endValue().toDouble() == target)
        return;
    // From wherever it is: a notice shown again while leaving turns back. Setting new ends
    // would report the value at the old run's time; only the new run moves the notice.
    const double from = bannerProgress_;
    {
        const QSignalBlocker quiet(bannerAnimation_);
        bannerAnimation_->stop();
        // The time shrinks with the distance left, so the speed stays the same: turning back at
        // 0.4 takes 0.4 of the full time. The distance is 0 when a run is reversed before its
        // first step, hence the minimum of 1 ms.
        bannerAnimation_->setDuration(
            std::max(1, int(std::lround(noticeTransitionMs * std::abs(target - from)))));
        bannerAnimation_->setStartValue(from);
        bannerAnimation_->setEndValue(target);
    }
    // Started outside the block above, so that the signals are on again and the handler receives
    // the values of the new run.
    bannerAnimation_->start();
}

void MediaBrowserView::placeNotificationBanner() {
    // The text may have changed since the last call, so the size is worked out anew.
    banner_->adjustSize();
    const QSize size = banner_->sizeHint().boundedTo(QSize(width() - 40, 200));
    // At rest 20 points above the bottom edge; on its way, between there and just below it.
    const int rest = height() - 20 - size.height();
    // In a sheet 600 high, a banner 40 high rests at 540. Progress 0 puts it at 600, just out of
    // sight, 0.5 at 570 and 1 at 540.
    const int y = int(std::lround(height() + (rest - height()) * bannerProgress_));
    banner_->setGeometry((width() - size.width()) / 2, y, size.width(), size.height());
}

// The banner is in no layout, so nothing else moves it when the size changes. The constructor sets
// the size before the banner exists, but a hidden widget gets its resize event only when it is
// shown.
void MediaBrowserView::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeNotificationBanner();
}

void MediaBrowserView::hideEvent(QHideEvent* event) {
    // Closing a dialog hides it without destroying it, so the preview would otherwise go on
    // playing unseen.
    if (previewPlayer_)
        previewPlayer_->pause();
    QDialog::hideEvent(event);
}

} // namespace tavrello
