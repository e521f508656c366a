/*
 * Exercises the preferences model against the real QSettings store of the test process. A setter
 * on the model writes to QSettings and announces the change by signal, and a getter, on the same
 * model or one built later, gives the stored value back or a default where nothing usable is
 * stored. The tests share that one store, so each starts and ends by clearing it. Where bad or
 * textual input is tested, the value goes into QSettings directly, before the model that has to
 * read it is built.
 */
#include "app/PreferencesViewModel.h"

#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

// Clearing before a test removes what an earlier run left behind, and clearing after it leaves
// nothing for other suites in the same process. Each QSettings() here is a short-lived object, but
// all of them work on the same application-wide store.
class PreferencesViewModelTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }
};

// One key and the unusable value to store under it. The value is a QVariant so that the table can
// mix numbers, text, lists and no value at all; the default expected instead is checked in the
// test.
struct DefaultCase {
    const char* key;
    QVariant value;
};

} // namespace

TEST_F(PreferencesViewModelTest, FreshInstallReadsEveryDefaultAndStoresNothing) {
    PreferencesViewModel model;
    EXPECT_EQ(model.appearance(), AppAppearance::system);
    EXPECT_FALSE(model.useAccentColor());
    EXPECT_EQ(model.accentColor(), Color::rgba(0.0, 0.5, 1.0, 1.0));
    EXPECT_TRUE(model.showGrid());
    EXPECT_TRUE(model.snapToGrid());
    EXPECT_DOUBLE_EQ(model.gridSize(), 16.0);
    EXPECT_EQ(model.gridColor(), Color::rgba(0.7, 0.7, 0.7, 0.3));
    EXPECT_EQ(model.canvasBackgroundColor(), Color::rgba(0.95, 0.95, 0.95, 1.0));
    EXPECT_EQ(model.defaultVideoFormat(), VideoFormat::mp4);
    EXPECT_EQ(model.defaultFrameRate(), 30);
    EXPECT_FALSE(model.includeAlphaChannel());
    EXPECT_EQ(model.exportLocation(), QString());
    EXPECT_EQ(model.defaultImageFormat(), PreferenceImageFormat::png);
    EXPECT_DOUBLE_EQ(model.jpegQuality(), 0.9);
    EXPECT_TRUE(model.restorePreviousSession());
    EXPECT_TRUE(model.autoSaveProjects());
    EXPECT_EQ(model.autoSaveInterval(), 5);
    EXPECT_TRUE(model.checkForUpdates());
    EXPECT_TRUE(model.enableHardwareAcceleration());
    EXPECT_DOUBLE_EQ(model.timelineCacheSize(), 500.0);
    EXPECT_TRUE(model.defaultIncludeMicrophone());
    EXPECT_TRUE(model.defaultCountdown());
    // This has to follow the reads above: it shows that a getter which falls back to its default
    // does not write that default into the store.
    EXPECT_TRUE(QSettings().allKeys().isEmpty());

    // The comparison covers order as well as content. Each of the three colours takes four keys,
    // one per component, so the 22 settings read above make 19 + 3 * 4 = 31 keys.
    const QStringList expectedKeys = {"appearance",        "useAccentColor",
                                      "accentColorR",      "accentColorG",
                                      "accentColorB",      "accentColorA",
                                      "showGrid",          "snapToGrid",
                                      "gridSize",          "gridColorR",
                                      "gridColorG",        "gridColorB",
                                      "gridColorA",        "canvasBgColorR",
                                      "canvasBgColorG",    "canvasBgColorB",
                                      "canvasBgColorA",    "defaultVideoFormat",
                                      "defaultFrameRate",  "includeAlphaChannel",
                                      "exportLocation",    "defaultImageFormat",
                                      "jpegQuality",       "restorePreviousSession",
                                      "autoSaveProjects",  "autoSaveInterval",
                                      "checkForUpdates",   "enableHardwareAcceleration",
                                      "timelineCacheSize", "defaultIncludeMicrophone",
                                      "defaultCountdown"};
    EXPECT_EQ(PreferencesViewModel::keys(), expectedKeys);
}

TEST_F(PreferencesViewModelTest, WritesStoreUnderTheSettingNameAndSurviveANewModel) {
    {
        PreferencesViewModel model;
        QSignalSpy changed(&model, &PreferencesViewModel::settingChanged);
        model.setAppearance(AppAppearance::dark);
        model.setGridSize(32);
        model.setDefaultFrameRate(60);
        model.setShowGrid(false);
        model.setExportLocation("/home/me/Movies");
        model.setDefaultImageFormat(PreferenceImageFormat::tiff);
        // Each of the six setters moves its setting away from the default, so each gives one
        // signal. The assertion stops the test here if signals are lacking, because the next line
        // indexes into the list.
        ASSERT_EQ(changed.count(), 6);
        // Index 1 is the second setter called, and the first signal argument is the key of the
        // setting that changed.
        EXPECT_EQ(changed.at(1).at(0).toString(), QString("gridSize"));
    }
    QSettings settings;
    settings.sync();
    // Enum settings are stored as their number, and dark is 2. Renumbering the enum would change
    // the meaning of settings already stored.
    EXPECT_EQ(settings.value("appearance").toInt(), 2);
    EXPECT_EQ(settings.value("gridSize").toDouble(), 32.0);
    PreferencesViewModel again;
    EXPECT_EQ(again.appearance(), AppAppearance::dark);
    EXPECT_DOUBLE_EQ(again.gridSize(), 32.0);
    EXPECT_EQ(again.defaultFrameRate(), 60);
    EXPECT_FALSE(again.showGrid());
    EXPECT_EQ(again.exportLocation(), QString("/home/me/Movies"));
    EXPECT_EQ(again.defaultImageFormat(), PreferenceImageFormat::tiff);
}

// Stored values that name no choice, or are of the wrong kind, read as the default.
TEST_F(PreferencesViewModelTest, InvalidStoredValuesFallBackToDefaults) {
    // The entries cover different ways to be wrong: numbers outside an enum (7, -1), text that is
    // no number, a fraction where a whole number is needed ("5.5"), text that Qt can parse as a
    // double but that is not a finite value ("nan"), digits with trailing text ("0.3x"), an empty
    // variant, and a list where text is expected.
    const std::vector<DefaultCase> stored = {
        {"appearance", 7},
        {"defaultVideoFormat", 4},
        {"defaultImageFormat", 3},
        {"showGrid", "maybe"},
        {"gridSize", "wide"},
        {"defaultFrameRate", "fast"},
        {"autoSaveInterval", "5.5"},
        {"jpegQuality", "nan"},
        {"timelineCacheSize", QVariant()},
        {"gridColorA", "0.3x"},
        {"exportLocation", QVariantList{1, 2}},
        {"appearance", -1},
    };
    for (const auto& entry : stored) {
        // Clearing inside the loop leaves exactly one bad value in the store, so a failure belongs
        // to the key named by the trace.
        QSettings().clear();
        QSettings().setValue(entry.key, entry.value);
        PreferencesViewModel model;
        SCOPED_TRACE(entry.key);
        // All the listed settings are checked for every entry, which also shows that one bad value
        // does not disturb its neighbours.
        EXPECT_EQ(model.appearance(), AppAppearance::system);
        EXPECT_EQ(model.defaultVideoFormat(), VideoFormat::mp4);
        EXPECT_EQ(model.defaultImageFormat(), PreferenceImageFormat::png);
        EXPECT_TRUE(model.showGrid());
        EXPECT_DOUBLE_EQ(model.gridSize(), 16.0);
        EXPECT_EQ(model.defaultFrameRate(), 30);
        EXPECT_EQ(model.autoSaveInterval(), 5);
        EXPECT_DOUBLE_EQ(model.jpegQuality(), 0.9);
        EXPECT_DOUBLE_EQ(model.timelineCacheSize(), 500.0);
        EXPECT_DOUBLE_EQ(model.gridColorA(), 0.3);
        EXPECT_EQ(model.exportLocation(), QString());
    }
}

// Values written by another program as text (the settings file is plain text) still read.
TEST_F(PreferencesViewModelTest, TextValuesOfTheRightKindRead) {
    // This object stays open while the model reads. QSettings objects on the same store in one
    // process see each other's changes at once, so no sync is needed.
    QSettings settings;
    settings.setValue("appearance", "2");
    settings.setValue("showGrid", "false");
    settings.setValue("gridSize", "24");
    settings.setValue("jpegQuality", "0.57");
    settings.setValue("autoSaveInterval", "15");
    PreferencesViewModel model;
    EXPECT_EQ(model.appearance(), AppAppearance::dark);
    EXPECT_FALSE(model.showGrid());
    EXPECT_DOUBLE_EQ(model.gridSize(), 24.0);
    EXPECT_DOUBLE_EQ(model.jpegQuality(), 0.57);
    EXPECT_EQ(model.autoSaveInterval(), 15);
}

TEST_F(PreferencesViewModelTest, ColoursAreStoredAsSrgbComponents) {
    PreferencesViewModel model;
    model.setGridColor(QColor(Qt::red));
    EXPECT_EQ(model.gridColorR(), 1.0);
    EXPECT_EQ(model.gridColorG(), 0.0);
    EXPECT_EQ(model.gridColorB(), 0.0);
    EXPECT_EQ(model.gridColorA(), 1.0);
    EXPECT_EQ(model.gridColor(), Color::rgba(1, 0, 0, 1));

    // A grey (or any other model) is stored as its sRGB RGBA, not dropped.
    QColor grey = QColor::fromHsvF(0, 0, 0.5, 0.25);
    model.setCanvasBackgroundColor(grey);
    // QColor keeps its components as 16-bit integers, so 0.5 returns slightly off and needs a
    // tolerance. The tolerance is still tight enough to catch rounding to 8 bits, where 128 / 255
    // = 0.50196 misses by about 0.002.
    EXPECT_NEAR(model.canvasBgColorR(), 0.5, 1e-4);
    EXPECT_NEAR(model.canvasBgColorG(), 0.5, 1e-4);
    EXPECT_NEAR(model.canvasBgColorB(), 0.5, 1e-4);
    EXPECT_NEAR(model.canvasBgColorA(), 0.25, 1e-4);

    // Stored colours keep full precision and are not clamped.
    model.setAccentColor(Color::rgba(0.123456789, 1.25, -0.5, 0.5));
    // A second model does the reading, so the match covers the trip through the store.
    EXPECT_EQ(PreferencesViewModel().accentColor(), Color::rgba(0.123456789, 1.25, -0.5, 0.5));

    // A colour with no form at all changes nothing.
    model.setGridColor(QColor());
    // The red set at the start of this test is still there: an invalid QColor is neither stored as
    // black nor taken as a reset to the default grey.
    EXPECT_EQ(model.gridColor(), Color::rgba(1, 0, 0, 1));
}

TEST_F(PreferencesViewModelTest, ChooseExportLocationStoresTheCleanPathAndKeepsItOnCancel) {
    PreferencesViewModel model;
    model.chooseExportLocation(); // no chooser installed: nothing happens
    EXPECT_EQ(model.exportLocation(), QString());

    // The chooser answers with a trailing slash, and the stored path has none.
    model.setFolderChooser([] { return std::optional<QString>("/home/me/Movies/"); });
    model.chooseExportLocation();
    EXPECT_EQ(model.exportLocation(), QString("/home/me/Movies"));

    // An empty optional is how the chooser reports a cancel, and the earlier path must survive it.
    model.setFolderChooser([] { return std::optional<QString>(); });
    model.chooseExportLocation();
    EXPECT_EQ(model.exportLocation(), QString("/home/me/Movies"));
}
