/*
 * Drives the preference tabs the way a user does, finding controls by object name, clicking or
 * moving them, and checking the result both in the model and in the other controls of the tab. A
 * change goes from the control to the model and into QSettings, and the tab then updates the
 * labels and the rows that depend on it. The tests share a fixture with one model and a cleared
 * store. Outside services, such as the folder chooser, the capture permission status and the
 * desktop's settings program, are replaced by functions or helpers passed in or set up by the
 * test.
 */
#include "app/AppearancePreferencesView.h"
#include "app/ExportPreferencesView.h"
#include "app/GeneralPreferencesView.h"
#include "app/PreferencesForm.h"
#include "app/PreferencesViewModel.h"
#include "app/RecordingPreferencesView.h"
#include "canvas_views/ColorWell.h"
#include "support/DesktopPrograms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

// Searches the whole widget tree below the parent, by type and object name together, so the names
// set in the views are a contract with these tests. A miss is recorded as a failure but does not
// end the test, and null is returned; callers that use the pointer directly rely on the child
// being there.
template <class T> T* child(QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        ADD_FAILURE() << "no child " << name;
    return found;
}

// The model is a member of the fixture, so it outlives the tabs that the tests create as locals.
// It is constructed before SetUp clears the store.
class PreferenceTabsTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
    PreferencesViewModel model;
};

} // namespace

TEST(PreferenceNumbers, PercentagesRoundAndSizesTruncate) {
    struct Case {
        double value;
        const char* percentage;
    };
    // Rounding matters for 0.57, since 0.57 * 100 is 56.99999999999999 in a double and would be
    // cut to 56%. The pair 0.004 and 0.005 marks the boundary: 0.4 rounds down to 0, 0.5 rounds up
    // to 1.
    for (const Case& c : {Case{0.9, "90%"}, Case{0.57, "57%"}, Case{0.999, "100%"}, Case{1.0, "100%"},
                          Case{0.0, "0%"}, Case{0.004, "0%"}, Case{0.005, "1%"}}) {
        EXPECT_EQ(percentageText(c.value), QString(c.percentage)) << c.value;
    }
    EXPECT_EQ(wholeNumberText(500.0), QString("500"));
    EXPECT_EQ(wholeNumberText(16.9), QString("16"));
    // Truncation goes toward zero, so -3.7 gives -3 where rounding down would give -4.
    EXPECT_EQ(wholeNumberText(-3.7), QString("-3"));
    // Neither NaN nor 1e300 fits an integer type, and converting them directly is undefined in
    // C++. The exact text is left open; only some text has to come back.
    EXPECT_FALSE(percentageText(std::numeric_limits<double>::quiet_NaN()).isEmpty());
    EXPECT_FALSE(wholeNumberText(1e300).isEmpty());
}

TEST_F(PreferenceTabsTest, ExportTabShowsDefaultsAndStoresEachChange) {
    ExportPreferencesView tab(model);
    // The number at the end of a radio button's object name is the enum value it selects, so 0 is
    // mp4 here and 2 is proRes422HQ below.
    EXPECT_TRUE(child<QRadioButton>(tab, "preferences-video-format-0")->isChecked());
    EXPECT_EQ(child<QComboBox>(tab, "preferences-frame-rate")->currentText(), QString("30 fps"));
    EXPECT_FALSE(child<QCheckBox>(tab, "preferences-include-alpha")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-include-alpha")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(tab, "preferences-export-location")->text(), QString());
    // The field only displays the path, which is why it is disabled even while it is empty.
    EXPECT_FALSE(child<QLineEdit>(tab, "preferences-export-location")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(tab, "preferences-image-format-0")->isChecked());
    QWidget* jpegRow = child<QWidget>(tab, "preferences-jpeg-row");
    // The quality row belongs to JPEG alone and the default image format is png, so it starts
    // disabled while still showing the stored 90%.
    EXPECT_FALSE(jpegRow->isEnabled());
    EXPECT_EQ(child<QLabel>(tab, "preferences-jpeg-percentage")->text(), QString("90%"));

    child<QRadioButton>(tab, "preferences-video-format-2")->click();
    EXPECT_EQ(model.defaultVideoFormat(), VideoFormat::proRes422HQ);
    // Alpha stays available for every format.
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-include-alpha")->isEnabled());
    child<QCheckBox>(tab, "preferences-include-alpha")->click();
    EXPECT_TRUE(model.includeAlphaChannel());
    QComboBox* rate = child<QComboBox>(tab, "preferences-frame-rate");
    rate->setCurrentIndex(0);
    // Setting the index from code does not emit activated, which QComboBox reserves for a choice
    // by the user, so the test emits it to stand for that choice.
    emit rate->activated(0);
    EXPECT_EQ(model.defaultFrameRate(), 24);

    child<QRadioButton>(tab, "preferences-image-format-1")->click();
    EXPECT_EQ(model.defaultImageFormat(), PreferenceImageFormat::jpeg);
    EXPECT_TRUE(jpegRow->isEnabled());
    // The slider counts in thousandths: 570 becomes 0.57.
    child<QSlider>(tab, "preferences-jpeg-quality")->setValue(570);
    EXPECT_DOUBLE_EQ(model.jpegQuality(), 0.57);
    EXPECT_EQ(child<QLabel>(tab, "preferences-jpeg-percentage")->text(), QString("57%"));
    child<QRadioButton>(tab, "preferences-image-format-2")->click();
    EXPECT_FALSE(jpegRow->isEnabled());
    // Leaving JPEG disables the row but keeps its quality, so returning to JPEG finds 0.57 again.
    EXPECT_DOUBLE_EQ(model.jpegQuality(), 0.57);
}

TEST_F(PreferenceTabsTest, ExportLocationChangesOnlyThroughBrowse) {
    std::optional<QString> answer = QString("/tmp/exports/");
    // The lambda captures the answer by reference, so resetting it below turns the same chooser
    // into one that cancels.
    model.setFolderChooser([&] { return answer; });
    ExportPreferencesView tab(model);
    child<QPushButton>(tab, "preferences-export-browse")->click();
    EXPECT_EQ(child<QLineEdit>(tab, "preferences-export-location")->text(), QString("/tmp/exports"));
    answer.reset();
    child<QPushButton>(tab, "preferences-export-browse")->click();
    EXPECT_EQ(model.exportLocation(), QString("/tmp/exports"));
}

TEST_F(PreferenceTabsTest, UnknownStoredRateOrIntervalLeavesThePickerEmpty) {
    // Both values are stored before the tabs are built, because what matters is how a tab starts
    // on a value that its list does not offer.
    model.setDefaultFrameRate(25);
    model.setAutoSaveInterval(7);
    ExportPreferencesView exportTab(model);
    GeneralPreferencesView generalTab(model);
    EXPECT_EQ(child<QComboBox>(exportTab, "preferences-frame-rate")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(generalTab, "preferences-auto-save-interval")->currentIndex(), -1);
    // Building the tabs must not write a listed choice over the stored one, which would lose the
    // user's 25 and 7.
    EXPECT_EQ(model.defaultFrameRate(), 25);
    EXPECT_EQ(model.autoSaveInterval(), 7);
}

TEST_F(PreferenceTabsTest, GeneralTabDefaultsIntervalRowAndClearCache) {
    GeneralPreferencesView tab(model);
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-restore-session")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-auto-save")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-check-updates")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-hardware-acceleration")->isChecked());
    EXPECT_EQ(child<QComboBox>(tab, "preferences-auto-save-interval")->currentText(), QString("5 minutes"));
    EXPECT_EQ(child<QLabel>(tab, "preferences-cache-size-text")->text(), QString("500 MB"));
    QWidget* intervalRow = child<QWidget>(tab, "preferences-auto-save-interval-row");
    EXPECT_TRUE(intervalRow->isEnabled());

    child<QCheckBox>(tab, "preferences-auto-save")->click();
    EXPECT_FALSE(model.autoSaveProjects());
    EXPECT_FALSE(intervalRow->isEnabled());
    // Switching auto-save off only disables the interval row. The stored 5 minutes stay, and they
    // show again once it is switched back on.
    EXPECT_EQ(model.autoSaveInterval(), 5);
    child<QCheckBox>(tab, "preferences-auto-save")->click();
    EXPECT_TRUE(intervalRow->isEnabled());
    EXPECT_EQ(child<QComboBox>(tab, "preferences-auto-save-interval")->currentText(), QString("5 minutes"));

    QSlider* cache = child<QSlider>(tab, "preferences-cache-size");
    // The test uses the slider's own ends, so it fixes the range at 100 to 2000 MB without
    // depending on the slider's internal units.
    cache->setValue(cache->maximum());
    EXPECT_DOUBLE_EQ(model.timelineCacheSize(), 2000.0);
    cache->setValue(cache->minimum());
    EXPECT_DOUBLE_EQ(model.timelineCacheSize(), 100.0);
    EXPECT_EQ(child<QLabel>(tab, "preferences-cache-size-text")->text(), QString("100 MB"));

    QSignalSpy cleared(&tab, &GeneralPreferencesView::clearCacheRequested);
    // Taken after the changes above, which have already stored keys of their own. The button only
    // emits a request, so the set of keys has to be the same after the click.
    const QStringList before = QSettings().allKeys();
    child<QPushButton>(tab, "preferences-clear-cache")->click();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(QSettings().allKeys(), before);
}

TEST_F(PreferenceTabsTest, RecordingTabShowsStatesAndAHintInsteadOfASettingsPane) {
    struct Case {
        int status;
        const char* text;
    };
    // Codes 1 and 2 share one text, and a code outside 0 to 3 reads as unknown instead of being
    // taken for a grant.
    for (const Case& c : {Case{0, "⚠️ Not Requested"}, Case{1, "❌ Denied"}, Case{2, "❌ Denied"},
                          Case{3, "✅ Granted"}, Case{-1, "❓ Unknown"}, Case{9, "❓ Unknown"}}) {
        RecordingPreferencesView tab(model, nullptr, [&](CaptureMediaType) { return c.status; });
        EXPECT_EQ(child<QLabel>(tab, "preferences-camera-status")->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(child<QLabel>(tab, "preferences-microphone-status")->text(), QString::fromUtf8(c.text));
        // The screen row ignores the status function and shows the same text for every code.
        EXPECT_EQ(child<QLabel>(tab, "preferences-screen-status")->text(), QString("System Managed"));
    }
    EXPECT_EQ(authorizationStatusDisplay(2).color, authorizationStatusDisplay(1).color);

    RecordingPreferencesView tab(model, nullptr, [](CaptureMediaType) { return 3; });
    // A child of a window that is not shown reports isVisible() as false whatever its own state,
    // so the hint checks below mean something only after this call.
    tab.show();
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-include-microphone")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-countdown")->isChecked());
    child<QCheckBox>(tab, "preferences-countdown")->click();
    EXPECT_FALSE(model.defaultCountdown());
    // "Open Settings" starts the desktop's own settings on their camera page; where none is
    // installed it explains where access is decided instead.
    QLabel* hint = child<QLabel>(tab, "preferences-privacy-hint");
    EXPECT_FALSE(hint->isVisible());
    QPushButton* open = child<QPushButton>(tab, "preferences-open-settings");
    EXPECT_EQ(open->text(), QString("Open Settings"));
    {
        test::DesktopPrograms programs;
        ASSERT_TRUE(programs.add("gnome-control-center"));
        open->click();
        // The helper reports the argument the program was started with, which shows that the
        // camera page was asked for and not just the settings in general.
        EXPECT_EQ(programs.startedWith("gnome-control-center"), std::optional<QString>("camera"));
        EXPECT_FALSE(hint->isVisible());
    }
    {
        // No program is added here, so the click finds no settings to start and the hint has to
        // appear.
        const test::DesktopPrograms none;
        open->click();
        EXPECT_TRUE(hint->isVisible());
    }
}

TEST_F(PreferenceTabsTest, AppearanceTabGridControlsFollowShowGrid) {
    // The tab receives pointers to these two values and writes the canvas size through them, so
    // they are declared before it and outlive it.
    double width = 1280, height = 720;
    std::vector<AppAppearance> applied;
    AppearancePreferencesView tab(
        model, [&](AppAppearance a) { applied.push_back(a); }, &width, &height);
    EXPECT_TRUE(child<QRadioButton>(tab, "preferences-theme-0")->isChecked());
    EXPECT_EQ(child<QLabel>(tab, "preferences-grid-size-text")->text(), QString("16"));
    EXPECT_FALSE(child<ColorWell>(tab, "preferences-accent-color")->isEnabled());

    child<QCheckBox>(tab, "preferences-use-accent")->click();
    EXPECT_TRUE(child<ColorWell>(tab, "preferences-accent-color")->isEnabled());

    child<QCheckBox>(tab, "preferences-show-grid")->click();
    EXPECT_FALSE(model.showGrid());
    EXPECT_FALSE(child<QCheckBox>(tab, "preferences-snap-to-grid")->isEnabled());
    EXPECT_FALSE(child<QWidget>(tab, "preferences-grid-size-row")->isEnabled());
    EXPECT_FALSE(child<QWidget>(tab, "preferences-grid-color-row")->isEnabled());
    // Hiding the grid disables the snap box but leaves the snap setting on, so it is back in force
    // when the grid is shown again.
    EXPECT_TRUE(model.snapToGrid());
    child<QCheckBox>(tab, "preferences-show-grid")->click();
    EXPECT_TRUE(child<QCheckBox>(tab, "preferences-snap-to-grid")->isEnabled());

    QSlider* grid = child<QSlider>(tab, "preferences-grid-size");
    // Visiting every slider position and collecting the results in a set shows which sizes can be
    // reached at all: multiples of 8 from 8 to 64, with nothing in between.
    std::set<double> sizes;
    for (int v = grid->minimum(); v <= grid->maximum(); ++v) {
        grid->setValue(v);
        sizes.insert(model.gridSize());
    }
    EXPECT_EQ(sizes, (std::set<double>{8, 16, 24, 32, 40, 48, 56, 64}));

    child<ColorWell>(tab, "preferences-grid-color")->pick(QColor(255, 0, 0));
    EXPECT_EQ(model.gridColor(), Color::rgba(1, 0, 0, 1));

    child<QRadioButton>(tab, "preferences-theme-2")->click();
    EXPECT_EQ(model.appearance(), AppAppearance::dark);
    child<QRadioButton>(tab, "preferences-theme-2")->click(); // no change, no second apply
    // The callback runs on a change of theme, not on each click or when the tab is built, so one
    // entry is expected. The assertion also guards the index on the next line.
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], AppAppearance::dark);

    child<QSlider>(tab, "preferences-canvas-width")->setValue(1000);
    EXPECT_EQ(width, 1000.0);
    // Moving the width slider must leave the height as it was.
    EXPECT_EQ(height, 720.0);
    EXPECT_EQ(child<QLabel>(tab, "preferences-canvas-width-text")->text(), QString("1000"));
}

// A slider or field beside a label is heard by a screen reader by its own name only.
TEST_F(PreferenceTabsTest, SlidersAndTheExportLocationHaveNames) {
    double width = 1280, height = 720;
    AppearancePreferencesView appearance(model, {}, &width, &height);
    GeneralPreferencesView general(model);
    ExportPreferencesView exporting(model);
    struct Case {
        QWidget* tab;
        const char* objectName;
        const char* accessibleName;
    };
    for (const Case& c : {Case{&appearance, "preferences-canvas-width", "Canvas width"},
                          Case{&appearance, "preferences-canvas-height", "Canvas height"},
                          Case{&appearance, "preferences-grid-size", "Grid size"},
                          Case{&general, "preferences-cache-size", "Timeline cache size"},
                          Case{&exporting, "preferences-jpeg-quality", "JPEG quality"},
                          Case{&exporting, "preferences-export-location", "Default export location"}}) {
        // Looked up as a plain QWidget because the table mixes sliders with a line edit, and
        // accessibleName belongs to their common base.
        const QWidget* control = child<QWidget>(*c.tab, c.objectName);
        ASSERT_TRUE(control);
        EXPECT_EQ(control->accessibleName(), QString(c.accessibleName)) << c.objectName;
    }
}

TEST_F(PreferenceTabsTest, AppearanceTabKeepsAnOutOfRangeCanvasSizeUntilMoved) {
    double width = 5000, height = 100;
    AppearancePreferencesView tab(model, {}, &width, &height);
    // The label shows the real value and not the slider's position, which cannot go beyond the
    // slider's range.
    EXPECT_EQ(child<QLabel>(tab, "preferences-canvas-width-text")->text(), QString("5000"));
    // A slider clamps whatever value it is given. If a refresh wrote the clamped position back,
    // the 5000 and 100 would change without anyone touching the sliders.
    model.setShowGrid(false); // any refresh keeps the temporary values
    EXPECT_EQ(width, 5000.0);
    EXPECT_EQ(height, 100.0);
}
