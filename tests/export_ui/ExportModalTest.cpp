/*
 * Exercises the export dialog as a user does: widgets are found by object name, clicked and typed
 * into, and the results read back from labels, button states and the dialog's settings. Most tests
 * share a fixture that builds the dialog with a chosen format, timeline length, clock and number
 * of audio layers. Two build their own: one lets an export fail at once and measures the sheet
 * that appears, the other reads the settings at the moment the save panel is asked for. The
 * widgets are real, so layout, focus and painting take part.
 */
#include "export_ui/ExportModal.h"
#include "ScriptedServices.h"
#include "animation/AnimationController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Holds the open dialog and what it calls back into. Members are destroyed in reverse order, so
// modal goes before the services it points to.
class Dialog : public ::testing::Test {
protected:
    ScriptedServices services;
    int dismissals = 0;
    // Read when the dialog asks for its layers, so a test sets it before open().
    int audioLayerCount = 0;
    std::unique_ptr<ExportModal> modal;

    // Builds and shows a new dialog in place of the previous one. Widget pointers taken from
    // child() before a second call are dangling after it. Without a clock the default frame count
    // comes from the timeline.
    void open(ExportFormat format, std::optional<double> timeline = 5.0,
              AnimationController* clock = nullptr) {
        ExportModal::Inputs inputs;
        inputs.canvasWidth = 1920;
        inputs.canvasHeight = 1080;
        inputs.timelineLength = timeline;
        if (clock)
            inputs.getAnimationController = [clock] { return clock; };
        inputs.initialFormat = format;
        inputs.getAudioLayers = [this] {
            return std::optional<std::vector<AudioLayer>>(
                std::vector<AudioLayer>(std::size_t(audioLayerCount)));
        };
        inputs.onDismiss = [this] { ++dismissals; };
        modal = std::make_unique<ExportModal>(std::move(inputs), &services);
        modal->show();
    }
    template <class T> T* child(const char* name) {
        T* found = modal->findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Sends key events instead of calling setText(), so the dialog reacts as to a user, for the
    // emptied field and again for each character. Typing 1921 passes through 1, 19 and 192 first.
    void type(const char* field, const QString& text) {
        QLineEdit* edit = child<QLineEdit>(field);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    bool checked(const char* name) { return child<QPushButton>(name)->isChecked(); }
};

} // namespace

TEST_F(Dialog, FormatPickerEntriesAndTheFormatPart) {
    open(ExportFormat::imageSequence(ImageFormat::jpeg));
    EXPECT_FALSE(checked("export-format-video"));
    EXPECT_FALSE(checked("export-format-image-sequence")); // jpeg has no entry of its own
    EXPECT_TRUE(child<QRadioButton>("image-format-jpeg")->isChecked());
    EXPECT_TRUE(child<QSlider>("jpeg-quality-slider")->isVisible());
    EXPECT_EQ(child<QLabel>("jpeg-quality-label")->text(), QStringLiteral("JPEG Quality: 90%"));
    // GIF is offered, disabled, with the engine's reason.
    QPushButton* gif = child<QPushButton>("export-format-gif");
    EXPECT_FALSE(gif->isEnabled());
    EXPECT_TRUE(gif->toolTip().contains(QStringLiteral("cannot write GIF")));

    // The entry sets the format to the PNG sequence, while the JPEG choice lives on in
    // selectedImageFormat. That second field decides which kind of image a request asks for.
    QTest::mouseClick(child<QPushButton>("export-format-image-sequence"), Qt::LeftButton);
    EXPECT_EQ(modal->settings().selectedFormat, ExportFormat::imageSequence(ImageFormat::png));
    EXPECT_EQ(modal->settings().selectedImageFormat, ImageFormat::jpeg); // kept
    // Going over to video hides the JPEG controls, yet the way back finds JPEG still marked.
    QTest::mouseClick(child<QPushButton>("export-format-video"), Qt::LeftButton);
    EXPECT_TRUE(child<QComboBox>("video-format-picker")->isVisible());
    EXPECT_FALSE(child<QSlider>("jpeg-quality-slider")->isVisible());
    QTest::mouseClick(child<QPushButton>("export-format-image-sequence"), Qt::LeftButton);
    EXPECT_TRUE(child<QRadioButton>("image-format-jpeg")->isChecked());
}

TEST_F(Dialog, AGifOrProjectFileDialogCannotStartAndSaysWhy) {
    open(ExportFormat::gif());
    EXPECT_TRUE(checked("export-format-gif"));
    EXPECT_EQ(child<QLabel>("gif-format-info")->text(),
              QStringLiteral("GIF exports are optimized for web sharing"));
    EXPECT_FALSE(child<QPushButton>("export-modal-start-button")->isEnabled());
    EXPECT_TRUE(child<QLabel>("export-modal-reason")->text().contains(QStringLiteral("GIF")));
    open(ExportFormat::projectFile());
    EXPECT_FALSE(checked("export-format-video"));
    EXPECT_FALSE(child<QPushButton>("export-modal-start-button")->isEnabled());
}

TEST_F(Dialog, FieldsPresetsDurationAndReason) {
    // The default frame count is the length times 60 fps: 2.5 × 60 = 150.
    open(ExportFormat::video(), 2.5);
    EXPECT_EQ(child<QLineEdit>("frames-field")->text(), QStringLiteral("150"));
    EXPECT_EQ(child<QLabel>("duration-info")->text(), QStringLiteral("Duration: 2.50 seconds @ 60 fps"));
    // The three presets act on separate settings: size, rate and frame count. 600 frames at 24 fps
    // give the 25.00 seconds expected below.
    QTest::mouseClick(child<QPushButton>("4k-preset-button"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("24fps-preset-button"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("600frames-preset-button"), Qt::LeftButton);
    EXPECT_EQ(modal->settings().exportWidth, QStringLiteral("3840"));
    EXPECT_EQ(modal->settings().exportHeight, QStringLiteral("2160"));
    EXPECT_EQ(child<QLabel>("duration-info")->text(), QStringLiteral("Duration: 25.00 seconds @ 24 fps"));
    QPushButton* start = child<QPushButton>("export-modal-start-button");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(start->accessibleDescription(),
              QStringLiteral("Begins exporting your project with the configured settings"));

    // An odd width, which an H.264 movie cannot have. The start button, its description and the
    // reason label must change together.
    type("export-width-field", QStringLiteral("1921"));
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->accessibleDescription(), QStringLiteral("Export is disabled due to invalid settings"));
    EXPECT_TRUE(
        child<QLabel>("export-modal-reason")->text().contains(QStringLiteral("even width and height")));
    // The width is put right first, so the comma in the rate is the only thing left that can
    // disable the button.
    type("export-width-field", QStringLiteral("1920"));
    type("framerate-field", QStringLiteral("29,97"));
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(child<QLabel>("duration-info")->text(), QStringLiteral("Duration: 0.00 seconds @ 29,97 fps"));
    type("framerate-field", QStringLiteral("29.97"));
    EXPECT_TRUE(start->isEnabled());
    QTest::mouseClick(child<QPushButton>("export-modal-close"), Qt::LeftButton);
    EXPECT_EQ(dismissals, 1);
}

// The project record's timeline length stays at 5 s whatever the design's duration; a 3 s design
// must not export 2 s of frozen frames by default.
TEST_F(Dialog, TheFrameCountDefaultsToTheDesignsDuration) {
    AnimationController clock;
    clock.setDuration(3.0);
    open(ExportFormat::video(), 5.0, &clock);
    // 3.0 × 60 = 180, where the 5 s timeline would have given 300. With no timeline at all the
    // clock decides just the same.
    EXPECT_EQ(child<QLineEdit>("frames-field")->text(), QStringLiteral("180"));
    EXPECT_EQ(child<QLabel>("duration-info")->text(), QStringLiteral("Duration: 3.00 seconds @ 60 fps"));
    open(ExportFormat::imageSequence(ImageFormat::png), std::nullopt, &clock);
    EXPECT_EQ(child<QLineEdit>("frames-field")->text(), QStringLiteral("180"));
}

TEST_F(Dialog, AudioNoteAndToggle) {
    open(ExportFormat::video());
    EXPECT_EQ(child<QLabel>("audio-info")->text(), QStringLiteral("No audio tracks available"));
    QCheckBox* audio = child<QCheckBox>("include-audio-toggle");
    EXPECT_FALSE(audio->isEnabled());
    EXPECT_TRUE(audio->isChecked()); // disabled, value kept
    audioLayerCount = 1;
    open(ExportFormat::video());
    EXPECT_EQ(child<QLabel>("audio-info")->text(), QStringLiteral("1 audio track available"));
    EXPECT_TRUE(child<QCheckBox>("include-audio-toggle")->isEnabled());
    audioLayerCount = 2;
    open(ExportFormat::video());
    EXPECT_EQ(child<QLabel>("audio-info")->text(), QStringLiteral("2 audio tracks available"));
    // The codec is kept apart from the format: picking ProRes 422 HQ sets the profile and leaves
    // the format at video.
    QComboBox* profile = child<QComboBox>("video-format-picker");
    profile->setCurrentIndex(profile->findText(QStringLiteral("ProRes 422 HQ")));
    EXPECT_EQ(modal->settings().selectedProResProfile, VideoExporter::ProResProfile::proRes422HQ);
    EXPECT_EQ(modal->settings().selectedFormat, ExportFormat::video());
}

namespace {

// An engine whose run fails at once with the given message.
class FailingEngine : public ExportEngine {
public:
    explicit FailingEngine(QString message) : message_(std::move(message)) {}
    // Looks at neither the configuration nor the cancel flag and reports no progress, so the sheet
    // reaches its failed state without anything being rendered.
    ExportResult<QUrl> run(const ExportCoordinator::ExportConfiguration&,
                           const ExportCoordinator::ProgressCallback&, const std::atomic<bool>*) override {
        return AppError{QStringLiteral("ExportCoordinator"), 110, message_};
    }

private:
    QString message_;
};

// Whether a widget's own painting differs from a plain fill at a point near its left edge,
// halfway down, where a button draws its frame and a flat one shows only the background.
bool drawsAFrame(QWidget* widget) {
    // grab() paints the widget into an image. Columns 0 to 3 at half height are compared with the
    // window colour, and one differing pixel is enough.
    const QImage image = widget->grab().toImage();
    const QColor background = widget->palette().color(QPalette::Window);
    for (int x = 0; x < 4; ++x)
        if (image.pixelColor(x, image.height() / 2) != background)
            return true;
    return false;
}

} // namespace

// A failed export opens its sheet over the export dialog, with the whole message and buttons
// that look like buttons.
TEST(FailureSheet, SitsOverTheDialogWithItsWholeMessageAndRealButtons) {
    // A failure long enough for several lines at the sheet's width.
    const QString message =
        QStringLiteral("Failed to move rendered video to final location: Permission denied. The folder "
                       "/home/someone/Videos/Client work/2024/Spring campaign/Final renders/Versions for "
                       "review is not writable: choose another folder or ask its owner for access, then "
                       "try the export again.");
    ScriptedServices services;
    // The panel has to be answered with a path, or the start would end before there is a sheet.
    services.saveAnswers = {{true, QStringLiteral("/tmp/out/clip.mp4")}};
    ExportModal::Inputs inputs;
    inputs.canvasWidth = 320;
    inputs.canvasHeight = 240;
    inputs.timelineLength = 1.0;
    inputs.initialFormat = ExportFormat::video();
    inputs.onDismiss = [] {};
    ExportModal modal(std::move(inputs), &services, nullptr, [message](const ExportProgressView::Inputs&) {
        return std::make_shared<FailingEngine>(message);
    });
    // Away from the screen's origin: a sheet left at 0,0 would fall outside the dialog and fail
    // the check below.
    modal.move(160, 90);
    modal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&modal));
    modal.startExport();
    ExportProgressView* sheet = modal.progressView();
    ASSERT_TRUE(sheet);
    // The wait keeps the event loop turning until the sheet has taken in the failure, for 5
    // seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->state() == ExportProgressView::State::failed; }, 5000));
    // Pending layout requests have to be handled before anything is measured, as the message and
    // buttons only get their final sizes and places then.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sheet->isVisible());

    // Over the export dialog, centred on it.
    const QRect dialog = modal.frameGeometry();
    const QRect placed = sheet->frameGeometry();
    EXPECT_TRUE(dialog.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " in "
        << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height();
    // Centres are whole pixels, so an odd and an even size cannot match exactly. One pixel off in
    // each direction still passes.
    EXPECT_LE((placed.center() - dialog.center()).manhattanLength(), 2);

    // The whole message: wrapped, as tall as its lines need, and inside the sheet.
    auto* text = sheet->findChild<QLabel*>(QStringLiteral("export-failed-message"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), message);
    EXPECT_TRUE(text->wordWrap());
    // Less height than the wrapped text needs at this width would cut off its last lines. The next
    // check makes sure the text takes more than three lines, as a short one would prove little.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GT(text->heightForWidth(text->width()), 3 * text->fontMetrics().lineSpacing()); // several lines
    const QRect inSheet(text->mapTo(sheet, QPoint(0, 0)), text->size());
    EXPECT_TRUE(sheet->rect().contains(inSheet));

    // Real buttons, drawn with their frames.
    for (const char* name : {"export-try-again", "export-close"}) {
        SCOPED_TRACE(name);
        auto* button = sheet->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(button->isFlat());
        EXPECT_TRUE(button->styleSheet().isEmpty());
        EXPECT_TRUE(drawsAFrame(button));
        const QRect inside(button->mapTo(sheet, QPoint(0, 0)), button->size());
        EXPECT_TRUE(sheet->rect().contains(inside));
    }
}

// Return in a number field starts the export with what the field shows: each field typed,
// then Return in it, and the settings the destination panel is asked with carry the value.
TEST_F(Dialog, ReturnInANumberFieldExportsTheTypedValue) {
    struct AskingServices : ScriptedServices {
        std::function<void()> asked;
        // The callback runs before the scripted answer is given, so it sees the settings as they
        // are when the panel is asked for. It must be set before an export starts, because calling
        // an empty std::function throws.
        PanelAnswer chooseSaveFile(const SavePanelRequest& request) override {
            asked();
            return ScriptedServices::chooseSaveFile(request);
        }
    };
    // The typed values differ from what the dialog opens with (1920, 1080, 60 fps and 2.0 × 60 =
    // 120 frames), so a field that was not taken over is noticed.
    const struct Case {
        const char* field;
        const char* typed;
        QString ExportSettings::*setting;
    } cases[] = {
        {"export-width-field", "640", &ExportSettings::exportWidth},
        {"export-height-field", "360", &ExportSettings::exportHeight},
        {"framerate-field", "25", &ExportSettings::frameRate},
        {"frames-field", "48", &ExportSettings::numberOfFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        AskingServices asking;
        ExportModal::Inputs inputs;
        inputs.canvasWidth = 1920;
        inputs.canvasHeight = 1080;
        inputs.timelineLength = 2.0;
        inputs.initialFormat = ExportFormat::video();
        ExportModal dialog(std::move(inputs), &asking);
        dialog.show();
        std::optional<QString> used;
        asking.asked = [&] { used = dialog.settings().*c.setting; };
        // Cancelled, so the test ends at the panel and no export runs.
        asking.saveAnswers.push_back({false, {}});
        QLineEdit* edit = dialog.findChild<QLineEdit*>(QString::fromUtf8(c.field));
        ASSERT_TRUE(edit);
        // The click gives the field the focus. Return is then pressed without leaving it, so the
        // value cannot depend on the field losing focus first.
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        // Exactly one request: Return must not be acted on twice, by the field and again by the
        // start button.
        ASSERT_EQ(asking.saveRequests.size(), 1u) << "Return did not start the export";
        EXPECT_EQ(used, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
    }
}
