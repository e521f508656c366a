#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QPushButton;

namespace tavrello {

// The two recording defaults of the user's settings ("defaultIncludeMicrophone" and
// "defaultCountdown", both true unless set), read the way the preferences store them.
struct RecordingDefaults {
    bool includeMicrophone = true;
    bool countdown = true;

    static RecordingDefaults stored();
};

// The recording source picker: "Screen", "Camera" or "Both", with the switches "Include
// microphone" and "3s countdown" whose positions come from the settings each time the picker
// is shown. A source button calls its callback with (include microphone, countdown) and then
// closes the picker; the close button closes it without a callback. Nothing is written back
// to the settings.
class RecordingPickerSheet : public QDialog {
    Q_OBJECT
public:
    using Choice = std::function<void(bool includeMicrophone, bool countdown)>;

    RecordingPickerSheet(Choice onScreen, Choice onCamera, Choice onBoth, QWidget* parent = nullptr);

    // Where the switch positions come from when the picker is shown (the stored settings
    // unless a test sets another source).
    std::function<RecordingDefaults()> preferences = &RecordingDefaults::stored;

    bool includeMicrophone() const;
    bool countdown() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose(const Choice& callback);

    Choice onScreen_;
    Choice onCamera_;
    Choice onBoth_;
    QCheckBox* includeMicrophone_ = nullptr;
    QCheckBox* countdown_ = nullptr;
};

} // namespace tavrello
