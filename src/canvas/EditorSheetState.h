#pragma once

#include <QString>
#include <optional>

namespace tavrello {

// Which of the editor's sheets are shown, and the last recording choices. Each sheet is
// shown while its flag is set and clears the flag when it closes.
struct EditorSheetState {
    bool showingExportModal = false;
    bool showCameraView = false;
    bool showScreenRecordingView = false;
    bool showRecordingPicker = false;
    bool showMediaBrowser = false;
    bool showAuthenticationView = false;
    // The choices of the recording source picker, kept for the editor's life.
    bool recordingIncludeMicrophone = true;
    bool recordingCountdown = true;
    // A movie handed to the export sheet for re-export; the sheet shows nothing without one.
    std::optional<QString> currentExportAsset;

    friend bool operator==(const EditorSheetState&, const EditorSheetState&) = default;
};

} // namespace tavrello
