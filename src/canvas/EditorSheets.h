#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace tavrello {

class AuthenticationManager;
class DesignCanvasController;
struct Project;

// The editor's sheets: the export dialog, the camera and screen recording sheets, the
// recording source picker, the media library and the sign-in sheet. Each is a window-modal
// dialog over the editor, shown while its flag in the controller is set; closing a sheet
// clears its flag, and clearing a flag closes its sheet. The sheets' callbacks land in the
// controller. The media library and the recording sheets are not modal to the window system:
// a modal window's owner refuses drops (the library's rows are dragged onto the canvas) and
// the desktop's request to close it (which, during a take, stops and keeps the take and closes
// the window). While one of them is shown, the editor window takes no pointer or key input,
// only drops and the close.
class EditorSheets : public QObject {
    Q_OBJECT
public:
    enum class Sheet { exportModal, camera, screenRecording, recordingPicker, mediaBrowser, authentication };
    static constexpr int sheetCount = 6;

    // host: the editor widget the sheets belong to.
    EditorSheets(DesignCanvasController& controller, QWidget* host);
    ~EditorSheets() override;

    // The sign-in state the sign-in sheet shows; the editor keeps an offline one of its own
    // until the application hands over the shared one.
    void setAuthenticationManager(AuthenticationManager* manager);

    // Moves the media library, before it shows, to where it leaves the design in view (its rows
    // are dragged onto the canvas).
    std::function<void(QWidget* sheet)> placeBesideDesign;

    // The dialog shown for a sheet, or nothing.
    QDialog* presented(Sheet sheet) const { return open_[std::size_t(sheet)]; }

    // The project the media library works on: the selected project, or a fresh placeholder
    // "Untitled" project while none is selected. Writing stores it as the selected project.
    Project mediaLibraryProject() const;
    void setMediaLibraryProject(const Project& project);

private:
    void sync();
    void syncSheet(Sheet sheet, bool shown);
    QDialog* create(Sheet sheet);
    void recordingChosen(bool includeMicrophone, bool countdown, bool screen, bool camera);

    DesignCanvasController& controller_;
    QPointer<QWidget> host_;
    std::unique_ptr<AuthenticationManager> ownAuthManager_;
    QPointer<AuthenticationManager> authManager_;
    std::array<QPointer<QDialog>, sheetCount> open_;
    // Keep pointer and key input from the editor window while a sheet that is not modal to
    // the window system is up, one for each such sheet.
    std::array<std::unique_ptr<QObject>, sheetCount> inputBlockers_;
    bool syncing_ = false;
    bool resyncPending_ = false;
};

} // namespace tavrello
