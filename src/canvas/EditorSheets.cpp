/*
 * Turns the controller's sheet flags into dialogs and reports their closing back into the flags. A
 * sheetsChanged signal leads to sync, which compares each flag with its slot in open_; syncSheet
 * then creates a dialog through create or takes the existing one away. Sheets that must leave the
 * window open to drops are shown non-modal, with a WindowInputBlocker in the matching slot of
 * inputBlockers_. Callbacks given to the dialogs go to the controller, and a flag they change
 * comes back through sync, so flags and not dialogs decide what is shown.
 */
#include "canvas/EditorSheets.h"

#include "account/AuthenticationManager.h"
#include "account/AuthenticationView.h"
#include "canvas/DesignCanvasController.h"
#include "canvas/InputEvents.h"
#include "document/DocumentManager.h"
#include "document/UndoRedoManager.h"
#include "export_ui/ExportModal.h"
#include "media/MediaBrowserView.h"
#include "recording/CameraRecordingView.h"
#include "recording/RecordingPickerSheet.h"
#include "recording/ScreenRecordingView.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLoggingCategory>
#include <QWidget>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcEditorSheets, "com.app.Tavrello.DesignCanvas")

namespace {

// Maps a sheet to the state member that shows it, as a pointer to member, so the same value serves
// both to read the flag in sync and to clear it through setSheetFlag.
bool EditorSheetState::*flagOf(EditorSheets::Sheet sheet) {
    switch (sheet) {
    case EditorSheets::Sheet::exportModal:
        return &EditorSheetState::showingExportModal;
    case EditorSheets::Sheet::camera:
        return &EditorSheetState::showCameraView;
    case EditorSheets::Sheet::screenRecording:
        return &EditorSheetState::showScreenRecordingView;
    case EditorSheets::Sheet::recordingPicker:
        return &EditorSheetState::showRecordingPicker;
    case EditorSheets::Sheet::mediaBrowser:
        return &EditorSheetState::showMediaBrowser;
    case EditorSheets::Sheet::authentication:
        return &EditorSheetState::showAuthenticationView;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new sheet lacks a case.
    return &EditorSheetState::showingExportModal;
}

// Canvas sizes become whole pixels toward zero; sizes that are no numbers become 0.
int truncatedSide(double side) {
    if (!std::isfinite(side))
        return 0;
    // The clamp comes before the conversion because converting an out-of-range double to int is
    // undefined. 1919.9 becomes 1919, -3.7 becomes -3 and 1e12 becomes INT_MAX.
    return int(std::clamp(std::trunc(side), double(INT_MIN), double(INT_MAX)));
}

// Swallows every pointer, wheel, key and shortcut event meant for one window (drag and drop
// events pass), as a window-modal sheet would, while leaving the window a drop target. A key
// press is offered as a shortcut override before the shortcuts are matched; swallowing the
// override alone would let Qt go on to trigger the menu bar's action for the key (whose
// shortcut event goes to the action, no widget), so the override is accepted: the key then
// arrives as a plain key press, which is swallowed too.
class WindowInputBlocker : public QObject {
public:
    // The filter sits on the application because a filter on the window alone would miss events
    // sent straight to its child widgets.
    explicit WindowInputBlocker(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~WindowInputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isPointerOrKeyInput(event->type()))
            return false;
        // Events for objects that are not widgets pass, as do those for other top-level windows. A
        // sheet is a window of its own even with the editor as parent, so it keeps its input. Once
        // the blocked window is gone, nothing is swallowed.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !window_ || widget->window() != window_)
            return false;
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }

private:
    QPointer<QWidget> window_;
};

// The sheets that keep input from the window themselves instead of being modal to the window
// system (see the class comment).
bool blocksWindowItself(EditorSheets::Sheet sheet) {
    return sheet == EditorSheets::Sheet::mediaBrowser || sheet == EditorSheets::Sheet::camera ||
           sheet == EditorSheets::Sheet::screenRecording;
}

} // namespace

EditorSheets::EditorSheets(DesignCanvasController& controller, QWidget* host)
    : QObject(host), controller_(controller), host_(host) {
    connect(&controller_, &DesignCanvasController::sheetsChanged, this, &EditorSheets::sync);
    // Flags that were set before this object existed have sent their signal already, so their
    // sheets are opened here.
    sync();
}

EditorSheets::~EditorSheets() {
    // The dialogs go before the members do, since the sign-in sheet is given a reference to a
    // manager that ownAuthManager_ may own. Disconnecting first keeps the finished and destroyed
    // handlers from running during teardown; a dialog already deleted reads as null and is
    // skipped.
    for (QPointer<QDialog>& dialog : open_)
        if (dialog) {
            dialog->disconnect(this);
            delete dialog.data();
        }
}

void EditorSheets::setAuthenticationManager(AuthenticationManager* manager) {
    // Takes effect when the sign-in sheet is next created; one that is already open keeps the
    // manager it was given.
    authManager_ = manager;
}

Project EditorSheets::mediaLibraryProject() const {
    if (const std::optional<Project> selected = controller_.appState().selectedProject())
        return *selected;
    Project placeholder;
    // Each call without a selected project makes a new id, so two reads give different
    // placeholders until one is stored through setMediaLibraryProject.
    placeholder.id = QUuid::createUuid();
    placeholder.name = QStringLiteral("Untitled");
    placeholder.thumbnail = QStringLiteral("placeholder");
    placeholder.lastModified = Date::now();
    placeholder.timelineLength = 5.0;
    placeholder.zoomLevel = 1.0;
    return placeholder;
}

void EditorSheets::setMediaLibraryProject(const Project& project) {
    controller_.appState().setSelectedProject(project);
}

void EditorSheets::sync() {
    // A flag can change while a sheet is being created or shown, which calls sync again from
    // inside the loop. That inner call only leaves a note, and the outer loop makes another pass,
    // so no slot is changed while syncSheet is working on it.
    if (syncing_) {
        resyncPending_ = true;
        return;
    }
    syncing_ = true;
    do {
        resyncPending_ = false;
        // The screen sheet opens before the camera sheet when both are asked for.
        for (Sheet sheet : {Sheet::exportModal, Sheet::screenRecording, Sheet::camera, Sheet::recordingPicker,
                            Sheet::mediaBrowser, Sheet::authentication})
            syncSheet(sheet, controller_.sheets().*flagOf(sheet));
    } while (resyncPending_);
    syncing_ = false;
}

void EditorSheets::syncSheet(Sheet sheet, bool shown) {
    QPointer<QDialog>& slot = open_[std::size_t(sheet)];
    std::unique_ptr<QObject>& blocker = inputBlockers_[std::size_t(sheet)];
    if (!shown) {
        // Input returns to the editor here explicitly, because the disconnect below also cuts the
        // handlers that would otherwise release the blocker.
        blocker.reset();
        if (slot) {
            // Closed by its flag: no second report of the closing.
            QDialog* dialog = slot;
            slot = nullptr;
            dialog->disconnect(this);
            dialog->hide();
            // Deletion waits for the event loop because this can run inside the dialog's own
            // finished signal: finished clears the flag, the flag change calls sync, and sync
            // arrives here.
            dialog->deleteLater();
        }
        return;
    }
    if (slot)
        return;
    // The slot stays empty when create returns nothing, so a later sync with the flag still set
    // tries again. The export case clears its flag itself to avoid that.
    QDialog* dialog = create(sheet);
    if (!dialog)
        return;
    slot = dialog;
    bool EditorSheetState::*flag = flagOf(sheet);
    // A sheet that closes itself clears its flag, which in turn takes the dialog away.
    connect(dialog, &QDialog::finished, this, [this, flag] { controller_.setSheetFlag(flag, false); });
    if (blocksWindowItself(sheet) && host_) {
        dialog->setWindowModality(Qt::NonModal);
        blocker = std::make_unique<WindowInputBlocker>(host_->window());
        const std::size_t index = std::size_t(sheet);
        // The blocker is released both on closing and on destruction, since a dialog deleted
        // without finishing would otherwise leave the editor window deaf to input.
        connect(dialog, &QObject::destroyed, this, [this, index] { inputBlockers_[index].reset(); });
        connect(dialog, &QDialog::finished, this, [this, index] { inputBlockers_[index].reset(); });
        if (sheet == Sheet::mediaBrowser && placeBesideDesign)
            placeBesideDesign(dialog);
        dialog->show();
        return;
    }
    // Window-modal and returns at once, unlike exec, so the loop in sync can go on to the
    // remaining sheets.
    dialog->open();
}

QDialog* EditorSheets::create(Sheet sheet) {
    QWidget* parent = host_;
    const EditorSheetState& state = controller_.sheets();
    switch (sheet) {
    case Sheet::exportModal: {
        if (!state.currentExportAsset) {
            // Without a movie the sheet would be an empty window with no way out.
            qCInfo(lcEditorSheets) << "Export sheet asked for without an asset; nothing to show";
            controller_.setSheetFlag(&EditorSheetState::showingExportModal, false);
            return nullptr;
        }
        ExportModal::Inputs in;
        in.assetPath = *state.currentExportAsset;
        // The canvas size is fixed when the sheet is created, while the elements and audio layers
        // are fetched through the getters below at each call. Without a selected project the
        // timeline length keeps the default of Inputs.
        in.canvasWidth = truncatedSide(controller_.canvasWidth());
        in.canvasHeight = truncatedSide(controller_.canvasHeight());
        if (const std::optional<Project> project = controller_.appState().selectedProject())
            in.timelineLength = project->timelineLength;
        in.initialFormat = ExportFormat::video();
        DesignCanvasController* c = &controller_;
        in.getAnimationController = [c] { return &c->animationController(); };
        in.getCanvasElements = [c] { return std::optional<std::vector<CanvasElement>>(c->canvasElements()); };
        in.getAudioLayers = [c] { return std::optional<std::vector<AudioLayer>>(c->audioLayers()); };
        in.onDismiss = [c] { c->setSheetFlag(&EditorSheetState::showingExportModal, false); };
        return new ExportModal(std::move(in), nullptr, parent);
    }
    case Sheet::camera:
        return new CameraRecordingView(state.recordingIncludeMicrophone, state.recordingCountdown, parent);
    case Sheet::screenRecording:
        return new ScreenRecordingView(state.recordingIncludeMicrophone, state.recordingCountdown, parent);
    case Sheet::recordingPicker:
        // The three callbacks stand for screen only, camera only and both; the last two arguments
        // of recordingChosen say which recording sheets to open.
        return new RecordingPickerSheet(
            [this](bool microphone, bool countdown) { recordingChosen(microphone, countdown, true, false); },
            [this](bool microphone, bool countdown) { recordingChosen(microphone, countdown, false, true); },
            [this](bool microphone, bool countdown) { recordingChosen(microphone, countdown, true, true); },
            parent);
    case Sheet::mediaBrowser: {
        DesignCanvasController* c = &controller_;
        MediaBrowserView::ProjectBinding binding{[this] { return mediaLibraryProject(); },
                                                 [this](const Project& p) { setMediaLibraryProject(p); }};
        auto* browser = new MediaBrowserView(
            std::move(binding),
            [c](const CanvasElement& element) {
                c->addElementToCanvas(element, QStringLiteral("Add Media Element"));
            },
            [c](const AudioLayer& layer) {
                c->addAudioToTimeline(layer);
                c->markDocumentAsChanged(QStringLiteral("Add Audio Layer"));
            },
            [c] { c->markDocumentAsChanged(QStringLiteral("Import Media Asset")); },
            controller_.animationController().currentTime(), parent);
        // Lists the media files the document still needs, evaluated at each call. An element
        // deleted from the canvas but present in an undo snapshot still has its URL listed.
        // Snapshots that do not decode are skipped, and a URL used several times appears several
        // times.
        browser->urlsInUse = [c] {
            std::vector<QUrl> urls;
            for (const CanvasElement& element : c->canvasElements())
                if (element.assetURL)
                    urls.push_back(*element.assetURL);
            for (const AudioLayer& layer : c->audioLayers())
                urls.push_back(layer.assetURL);
            // What undo or redo can bring back keeps its file.
            const UndoRedoManager& history = c->undoRedoManager();
            for (const QList<QByteArray>* stack : {&history.undoStack(), &history.redoStack()})
                for (const QByteArray& snapshot : *stack)
                    if (const std::optional<ProjectData> data =
                            DocumentManager::decodeProjectState(snapshot)) {
                        const std::vector<QUrl> named = mediaUrlsOf(*data);
                        urls.insert(urls.end(), named.begin(), named.end());
                    }
            return urls;
        };
        browser->projectsFolder = DesignCanvasController::projectsDirectory().value_or(QString());
        browser->canvasSize = QSizeF(c->canvasWidth(), c->canvasHeight());
        connectMediaImportSheet(*browser);
        return browser;
    }
    case Sheet::authentication:
        // Creates a manager only when none was handed over or the one handed over has been
        // destroyed, which the QPointer shows as null.
        if (!authManager_) {
            ownAuthManager_ = std::make_unique<AuthenticationManager>();
            authManager_ = ownAuthManager_.get();
        }
        return new AuthenticationView(*authManager_, parent);
    }
    return nullptr;
}

void EditorSheets::recordingChosen(bool includeMicrophone, bool countdown, bool screen, bool camera) {
    // The choices are stored before the show flags because the recording sheets receive them as
    // constructor arguments; in the opposite order a sheet could open with the previous choices.
    controller_.setSheetFlag(&EditorSheetState::recordingIncludeMicrophone, includeMicrophone);
    controller_.setSheetFlag(&EditorSheetState::recordingCountdown, countdown);
    if (screen)
        controller_.setSheetFlag(&EditorSheetState::showScreenRecordingView, true);
    if (camera)
        controller_.setSheetFlag(&EditorSheetState::showCameraView, true);
}

} // namespace tavrello
