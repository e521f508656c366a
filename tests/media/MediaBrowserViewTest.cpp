// The media browser sheet under the offscreen platform: the list and its controls, each
// asset type's menu, the add actions and their notices, the notice's 2.0 s on a test clock,
// deletion (confirmation, the file removed only when it is the media folder's own and
// unused, a failed removal shown), and the preview through a fake player.
#include "media/MediaBrowserView.h"
#include "MediaTestSupport.h"
#include "document/ProjectData.h"
#include "media/DragPayload.h"
#include "media/MediaAssetRow.h"
#include "media/MediaImportView.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tavrello;
using Type = MediaAsset::MediaType;

namespace {

// Records what the browser asks of its player.
class FakePlayer : public MediaPreviewPlayer {
public:
    // The address is kept so that a test can compare it with the URL of the asset it selected.
    explicit FakePlayer(QUrl u) : url(std::move(u)) {}
    // Each request is only noted as a word, in the order it arrives, so a test can compare a whole
    // session with one string list. No playback state is kept here, so what the tests read of
    // playing or paused comes from the browser.
    void play() override { calls << "play"; }
    void pause() override { calls << "pause"; }
    void seekToStart() override { calls << "seek0"; }
    QWidget* createVideoView(QWidget* parent) override { return new QLabel(QStringLiteral("video"), parent); }
    // Nothing plays here, so the end of the media never comes by itself; the test emits it at the
    // moment it wants.
    void finish() { emit playedToEnd(); }
    QUrl url;
    QStringList calls;
};

class MediaBrowserViewTest : public testing::Test {
protected:
    // The last argument of each asset sets its age: the greater number is the newer one, so 30,
    // 20, 10 and 5 put Beach, tone, Logo and Take in that order. The lengths of 65, 2, none and 3
    // seconds do the same for the duration sort.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        mediaFolder = root.filePath("Media");
        ASSERT_TRUE(QDir().mkpath(mediaFolder));
        project.name = "Demo";
        video = test::mediaAsset("Beach", Type::video, 65, 30);
        video.width = 320;
        video.height = 240;
        audio = test::mediaAsset("tone", Type::audio, 2, 20);
        image = test::mediaAsset("Logo", Type::image, std::nullopt, 10);
        camera = test::mediaAsset("Take", Type::cameraRecording, 3, 5);
        // This stored order, Logo, tone, Beach, Take, equals none of the four sorted orders tested
        // below, so a list that merely copied the project would be noticed.
        project.mediaAssets = {image, audio, video, camera};
    }

    // Builds and shows the browser on the fixture's project. Tests that need other assets change
    // the project before this call. The folder, the clock and the player factory are replaced
    // before the sheet is shown, so no selection can reach the real ones. The time is what an
    // audio layer is expected to start at.
    void open(double time = 3.2) {
        browser = std::make_unique<MediaBrowserView>(
            MediaBrowserView::ProjectBinding{[this] { return project; },
                                             [this](const Project& p) {
                                                 // The reading callback returns a copy, so a change
                                                 // made by the browser reaches the fixture only
                                                 // through this writing callback, and each one is
                                                 // counted.
                                                 project = p;
                                                 ++writes;
                                             }},
            [this](const CanvasElement& e) { elements.push_back(e); },
            [this](const AudioLayer& l) { layers.push_back(l); }, [this] { ++imported; }, time);
        browser->mediaFolder = mediaFolder;
        browser->scheduleAfter = [this](int ms, std::function<void()> task) {
            // The task is stored with its delay and not run. A test checks the delay and then
            // calls the task itself, which spares it the real wait.
            scheduled.push_back({ms, std::move(task)});
        };
        browser->makePreviewPlayer = [this](const QUrl& url) {
            auto player = std::make_unique<FakePlayer>(url);
            // The browser receives the player itself and the fixture notes a plain pointer for
            // reading the calls. The length of this list also tells how many players have been
            // asked for.
            players.push_back(player.get());
            return player;
        };
        browser->show();
    }

    // Both the object name and the widget type have to match; otherwise the result is null. With
    // several matches Qt returns just one of them.
    template <class W> W* child(const char* name) const {
        return browser->findChild<W*>(QString::fromLatin1(name));
    }
    QStringList rowNames() const {
        QStringList out;
        for (MediaAssetRow* row : browser->rows())
            out << row->asset().name;
        return out;
    }
    // Finds a row by the id in its object name, so two assets with the same name are kept apart.
    // The tests ask again after a click instead of holding on to an earlier row. The temporary
    // byte array lives until the whole expression ends, long enough for the lookup.
    MediaAssetRow* row(const MediaAsset& a) const {
        return child<MediaAssetRow>(("media-asset-" + json::uuidString(a.id)).toLatin1().constData());
    }
    // Gives the menu as a flat list with "|" for a separator, so one comparison covers the
    // entries, their order and their grouping. The menu belongs to the caller and is never shown.
    QStringList menuTexts(const MediaAsset& a) {
        std::unique_ptr<QMenu> menu(browser->assetContextMenu(a));
        QStringList out;
        for (QAction* action : menu->actions())
            out << (action->isSeparator() ? QStringLiteral("|") : action->text());
        return out;
    }
    // Runs the first entry with exactly this text. The action's handlers run within trigger(),
    // before the menu is destroyed on return. A missing entry is recorded as a failure, but the
    // calling test goes on.
    void trigger(const MediaAsset& a, const QString& text) {
        std::unique_ptr<QMenu> menu(browser->assetContextMenu(a));
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action->trigger();
        ADD_FAILURE() << "no menu entry " << text.toStdString();
    }
    // The file is closed when the local QFile goes out of scope, so its five bytes are on disk
    // before the URL is used.
    QUrl makeFile(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("media");
        return QUrl::fromLocalFile(path);
    }
    // Answers the open delete confirmation.
    void answerDelete(bool confirm) {
        // The confirmation has to open without blocking, because the call that asked for the
        // deletion has already returned when this runs. An ASSERT here ends only this helper, not
        // the test that called it.
        auto* alert = browser->findChild<QMessageBox*>("media-delete-alert");
        ASSERT_NE(alert, nullptr);
        ASSERT_TRUE(browser->isShowingDeleteAlert());
        EXPECT_EQ(alert->windowTitle(), "Delete Asset");
        EXPECT_EQ(alert->text(), "Are you sure you want to delete this media asset? This cannot be undone.");
        QTest::mouseClick(
            alert->findChild<QPushButton*>(confirm ? "media-delete-confirm" : "media-delete-cancel"),
            Qt::LeftButton);
        // The click may take effect through the event loop, so this waits until the browser
        // reports the alert gone. Callers can then check the project and the files at once.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !browser->isShowingDeleteAlert(); }));
    }

    // Members are destroyed in reverse order: the browser goes before the project its callbacks
    // use, and the temporary folder is removed last.
    QTemporaryDir root;
    QString mediaFolder;
    Project project;
    MediaAsset video, audio, image, camera;
    std::unique_ptr<MediaBrowserView> browser;
    std::vector<CanvasElement> elements;
    std::vector<AudioLayer> layers;
    int imported = 0;
    // Counts how often the browser stored the project; controls that only change the view must
    // leave it at 0.
    int writes = 0;
    // The delay in milliseconds and the task, in the order they were scheduled.
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    std::vector<FakePlayer*> players;
};

TEST_F(MediaBrowserViewTest, ListFollowsSearchFilterAndSortControls) {
    open();
    EXPECT_EQ(browser->size(), QSize(800, 600));
    EXPECT_EQ(rowNames(), QStringList({"Beach", "tone", "Logo", "Take"})) << "newest first";
    EXPECT_EQ(child<QWidget>("media-detail-pane")->isVisible(), false) << "nothing selected, nothing shown";

    // The capital E finds the small e in Beach, tone and Take, so the search ignores case. Logo
    // has no e and drops out.
    QTest::keyClicks(child<QLineEdit>("media-search-field"), "E");
    EXPECT_EQ(rowNames(), QStringList({"Beach", "tone", "Take"}));
    child<QLineEdit>("media-search-field")->clear();
    auto* filter = child<QComboBox>("media-type-filter");
    QStringList filterItems;
    for (int i = 0; i < filter->count(); ++i)
        filterItems << filter->itemText(i);
    // Camera recordings have no entry of their own here, which is why the next step looks at where
    // they go.
    EXPECT_EQ(filterItems, QStringList({"All", "Video", "Audio", "Image"}));
    filter->setCurrentIndex(1);
    EXPECT_EQ(rowNames(), QStringList({"Beach"})) << "camera recordings go with the Video filter";
    filter->setCurrentIndex(0);
    auto* sort = child<QComboBox>("media-sort-order");
    sort->setCurrentIndex(sort->findText("Name"));
    EXPECT_EQ(browser->sortOrder(), MediaSortOrder::name);
    EXPECT_EQ(rowNames(), QStringList({"Beach", "Logo", "Take", "tone"}));
    sort->setCurrentIndex(sort->findText("Duration"));
    // Longest first: 65, 3 and 2 seconds, then Logo, which has no duration at all.
    EXPECT_EQ(rowNames(), QStringList({"Beach", "Take", "tone", "Logo"}));
    sort->setCurrentIndex(sort->findText("Type"));
    // The types in this order are audio, camera recording, image and video, which is alphabetical
    // by type.
    EXPECT_EQ(rowNames(), QStringList({"tone", "Take", "Logo", "Beach"}));
    EXPECT_EQ(project.mediaAssets[0].name, "Logo") << "the project keeps its own order";
    // Searching, filtering and sorting change only what is shown, so nothing may have been written
    // back.
    EXPECT_EQ(writes, 0);

    // Rows: the long accessible text, and the selection mark after a click.
    MediaAssetRow* beach = row(video);
    ASSERT_NE(beach, nullptr);
    // 65 seconds are read out as hours, minutes and seconds: 0 hours, 1 minute, 5 seconds.
    EXPECT_EQ(beach->accessibleName(), "Beach, video, duration 0:01:05");
    EXPECT_EQ(beach->toolTip(), "Drag onto the canvas to add this asset");
    QTest::mouseClick(beach, Qt::LeftButton);
    ASSERT_TRUE(browser->selectedAsset());
    EXPECT_EQ(browser->selectedAsset()->id, video.id);
    EXPECT_EQ(row(video)->accessibleName(), "Beach, video, duration 0:01:05, selected");
    EXPECT_EQ(row(image)->accessibleName(), "Logo, image");
    EXPECT_TRUE(child<QWidget>("media-detail-pane")->isVisible());
    // A drag carries the record and the file.
    std::unique_ptr<QMimeData> data(makeDragMimeData(video));
    // The JSON writes each slash as \/, and the raw string keeps those backslashes as they are.
    // Only the beginning is compared, so the order of name, type and url counts while later keys
    // may change.
    EXPECT_TRUE(data->text().startsWith(R"({"name":"Beach","type":"video","url":"file:\/\/\/media\/Beach")"));
}

TEST_F(MediaBrowserViewTest, EachAssetTypeHasItsMenuAndAddActions) {
    open(3.2);
    EXPECT_EQ(menuTexts(video), QStringList({"Delete", "|", "Add to Canvas"}));
    EXPECT_EQ(menuTexts(image), QStringList({"Delete", "|", "Add to Canvas"}));
    EXPECT_EQ(menuTexts(audio), QStringList({"Delete", "|", "Add to Timeline"}));
    // A camera recording can be previewed and deleted but has no add action, so not even the
    // separator appears.
    EXPECT_EQ(menuTexts(camera), QStringList({"Delete"}));
    {
        std::unique_ptr<QMenu> menu(browser->assetContextMenu(image));
        // The separator is an action too: Delete is at index 0, the separator at 1 and the add
        // action at 2.
        EXPECT_EQ(menu->actions()[0]->toolTip(), "Delete Logo");
        EXPECT_EQ(menu->actions()[2]->toolTip(), "Add Logo to Canvas");
        EXPECT_EQ(menu->actions()[2]->statusTip(), "Adds this image as a new element on the design canvas");
    }
    QTest::mouseClick(row(video), Qt::LeftButton);

    // The same asset is added twice on purpose. Each call must make an element with a new id, or
    // the two could not be told apart on the canvas.
    trigger(video, "Add to Canvas");
    trigger(video, "Add to Canvas");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].type, CanvasElement::ElementType::video);
    // The size comes from the width and height that SetUp gave the video, 320 by 240.
    EXPECT_EQ(elements[0].size, QSizeF(320, 240));
    EXPECT_EQ(elements[0].videoDuration, 65.0);
    EXPECT_NE(elements[0].id, elements[1].id);
    EXPECT_EQ(browser->notificationMessage(), "Beach added to canvas");
    EXPECT_FALSE(browser->isNotificationError());

    trigger(audio, "Add to Timeline");
    ASSERT_EQ(layers.size(), 1u);
    // The layer starts at the time given to open(), not at zero.
    EXPECT_EQ(layers[0].startTime, 3.2);
    EXPECT_EQ(layers[0].assetURL, audio.url);
    EXPECT_EQ(browser->notificationMessage(), "tone added to timeline");
    // The sheet stays open with the same selection.
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->selectedAsset()->id, video.id);

    // A non-audio asset yields no layer: the error notice, nothing handed on.
    browser->addToTimeline(video);
    // The method is called directly because a video's menu offers no timeline entry. The count is
    // still 1 from the audio asset, so nothing was handed on.
    EXPECT_EQ(layers.size(), 1u);
    EXPECT_EQ(browser->notificationMessage(), "Failed to add Beach to timeline");
    EXPECT_TRUE(browser->isNotificationError());
    EXPECT_EQ(child<QLabel>("media-browser-notice-text")->text(), "Failed to add Beach to timeline");
}

// Follows one notice through its entrance, a change of content, its exit and the start of the next
// one. The animation runs in real time, while the two seconds pass only when the test runs the
// stored task.
TEST_F(MediaBrowserViewTest, NoticeStaysTwoSecondsFromItsFirstShowing) {
    open();
    auto* banner = child<QWidget>("media-browser-notice");
    EXPECT_FALSE(banner->isVisible());
    browser->addToCanvas(image);
    EXPECT_TRUE(banner->isVisible());
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, 2000);
    // It comes in from the bottom edge, fading in, and comes to rest 20 points above it.
    EXPECT_LT(browser->notificationProgress(), 1.0);
    // QRect::bottom() is the last row inside the rectangle. In a sheet 600 high the notice rests
    // with its last row at 579, leaving rows 580 to 599, which are 20, below it. A greater value
    // means it is still on its way up.
    EXPECT_GT(banner->geometry().bottom(), browser->height() - 21);
    std::vector<double> seen;
    // The condition is polled while events are processed, so each poll adds one sample of the
    // progress. The wait ends when the value is exactly 1.0.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        seen.push_back(browser->notificationProgress());
        return seen.back() == 1.0;
    }));
    // At least one value strictly between 0 and 1 is needed. A notice that jumped straight to its
    // place would leave only the end values.
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](double p) { return p > 0.0 && p < 1.0; }), 0)
        << "seen between transparent and opaque";
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(banner->geometry().bottom(), browser->height() - 21) << "20 points above the bottom";
    // A second notice while it is up only changes the content and schedules nothing.
    browser->addToTimeline(image);
    // Still one task: the second notice does not extend the time, and both leave at the moment set
    // by the first.
    EXPECT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(child<QLabel>("media-browser-notice-text")->text(), "Failed to add Logo to timeline");
    EXPECT_EQ(browser->findChildren<QLabel*>().size() > 0, true);
    // The clock reaches 2.0 s: it fades out and slides away, then is hidden.
    scheduled[0].second();
    // The flag drops as soon as the exit begins, while the banner stays visible until the
    // animation is over. The two are therefore checked separately.
    EXPECT_FALSE(browser->isShowingNotification());
    EXPECT_TRUE(banner->isVisible()) << "still leaving";
    // The rising samples of the entrance have to go first, or the check for falling values below
    // would fail.
    seen.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        seen.push_back(browser->notificationProgress());
        return !banner->isVisible();
    }));
    EXPECT_EQ(browser->notificationProgress(), 0.0);
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](double p) { return p > 0.0 && p < 1.0; }), 0);
    // Read from the back the values must rise, so in time they fall: the notice never brightens
    // again on its way out.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    // A notice after that starts a new period, green again.
    browser->addToCanvas(image);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(browser->isNotificationError());
    // The count goes from 1 to 2, since the earlier notice had gone and this one needs a time of
    // its own.
    EXPECT_EQ(scheduled.size(), 2u);
}

// A still has no length: its details hold no duration line, even when its record holds 0.
TEST_F(MediaBrowserViewTest, AnImageShowsNoDurationInItsDetails) {
    // A stored 0 differs from no value: a check for the mere presence of a duration would let it
    // through and show a line of zero length. The project is changed before open() so that the
    // sheet starts with this record.
    image.duration = 0.0;
    project.mediaAssets = {image, video};
    open();
    // Collects the accessible text of the detail rows and keeps those with "Duration". A row whose
    // window is not the browser itself, such as one in a separate child window, is left out.
    auto detailLines = [this] {
        QStringList lines;
        for (QWidget* line : browser->findChildren<QWidget*>("media-details-row"))
            if (line->window() == browser.get())
                lines << line->accessibleName();
        return lines.filter("Duration");
    };
    QTest::mouseClick(row(image), Qt::LeftButton);
    ASSERT_EQ(browser->selectedAsset()->id, image.id);
    EXPECT_EQ(detailLines(), QStringList());
    EXPECT_FALSE(row(image)->accessibleName().contains("duration"));
    QTest::mouseClick(row(video), Qt::LeftButton);
    ASSERT_EQ(browser->selectedAsset()->id, video.id);
    // The video afterwards shows that the lookup does find a duration line when there is one, so
    // the empty list above means something.
    EXPECT_EQ(detailLines(), QStringList({"Duration: 0:01:05"}));
}

// Before it first plays, a video preview shows the movie's first frame (red here, the rest of
// the movie blue) where it would otherwise be black.
TEST(MediaPreviewPlayerTest, AVideoShowsItsFirstFrameBeforeItPlays) {
    // Uses the real Qt player and a real clip, unlike the fixture's tests. At 10 frames a second
    // the clip has 3 red frames and then 7 blue ones, so a picture taken at 0.3 s or later would
    // be blue, and no picture at all would not be red.
    QTemporaryDir dir;
    const QString clip = dir.filePath("red-then-blue.mp4");
    ASSERT_TRUE(
        test::runFfmpeg({"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=320x240:r=10:d=0.3", "-f",
                         "lavfi", "-i", "color=c=blue:s=320x240:r=10:d=0.7", "-filter_complex",
                         "[0][1]concat=n=2:v=1:a=0", "-pix_fmt", "yuv420p", "-c:v", "libx264", clip}));
    std::unique_ptr<MediaPreviewPlayer> player = qtMediaPreviewPlayerFactory()(QUrl::fromLocalFile(clip));
    ASSERT_TRUE(player);
    QWidget frame;
    frame.resize(400, 225 + 28);
    auto* column = new QVBoxLayout(&frame);
    // Without margins the view gets the whole frame.
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* view = player->createVideoView(&frame);
    ASSERT_TRUE(view);
    column->addWidget(view);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto* first = frame.findChild<QLabel*>("video-preview-first-frame");
    ASSERT_TRUE(first) << "no first frame in the preview";
    // The first frame is loaded in the background and the label sets this property when it is
    // there. Decoding can be slow, hence ten seconds instead of Qt's usual five.
    ASSERT_TRUE(QTest::qWaitFor([first] { return first->property("loaded").toBool(); }, 10000));
    ASSERT_TRUE(first->isVisible());
    const QImage shot = frame.grab(first->geometry()).toImage();
    int red = 0, blue = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // The colors have passed through a lossy YUV encoding and need not come back as pure
            // 255 and 0, so each channel is tested against a limit. Each comparison adds 0 or 1 to
            // its count.
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    // Half is enough because a 4:3 picture does not fill a wider area: fitted into 400 by 225 it
    // is 300 wide, three quarters of the space, with the rest left to bars.
    EXPECT_GT(red, shot.width() * shot.height() / 2) << "the red first frame fills the picture";
    EXPECT_EQ(blue, 0);
}

TEST_F(MediaBrowserViewTest, ImportedAssetsAreAppendedAndReported) {
    open();
    const Date before = project.lastModified;
    // With 99 this asset is newer than the four of the fixture. It is stored last in the project
    // and yet shown first in the list.
    const MediaAsset fresh = test::mediaAsset("New", Type::video, 1, 99);
    browser->addImportedAsset(fresh);
    ASSERT_EQ(project.mediaAssets.size(), 5u);
    EXPECT_EQ(project.mediaAssets.back().id, fresh.id);
    EXPECT_GT(project.lastModified, before);
    // The import callback ran exactly once. The new asset is neither selected nor announced, as
    // the checks below show.
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(rowNames().first(), "New");
    EXPECT_FALSE(browser->selectedAsset());
    EXPECT_FALSE(browser->isShowingNotification());
    // An import error reaches the browser's own notice.
    browser->showErrorNotification(
        "Imported video, but failed to extract audio: No audio track found in the video");
    EXPECT_TRUE(browser->isNotificationError());
    EXPECT_TRUE(child<QWidget>("media-browser-notice")->isVisible());
}

// Four deletions by way of the same confirmation, each with a different reason for the file to
// stay or go. The entry goes whenever the deletion is confirmed; the file goes only in the last
// case.
TEST_F(MediaBrowserViewTest, DeletionRemovesOnlyTheMediaFoldersOwnUnusedFiles) {
    const QUrl own = makeFile(mediaFolder + "/OWN.mov");
    const QUrl outside = makeFile(root.filePath("mine.mov"));
    const QUrl shown = makeFile(mediaFolder + "/SHOWN.png");
    video.url = own;
    image.url = shown;
    audio.url = outside;
    MediaAsset twin = test::mediaAsset("Twin", Type::video);
    twin.url = own;
    // Five entries for three files: the two video entries share one id, and the twin has its own
    // id but the same file.
    project.mediaAssets = {image, audio, video, twin, video}; // the video listed twice
    open();
    // Tells the browser which files are on display; the image's file lies in the media folder and
    // would otherwise be free to go.
    browser->urlsInUse = [shown] { return std::vector<QUrl>{shown}; };

    // Cancel changes nothing.
    trigger(audio, "Delete");
    EXPECT_EQ(browser->selectedAsset()->id, audio.id) << "Delete selects its row first";
    answerDelete(false);
    EXPECT_EQ(project.mediaAssets.size(), 5u);

    // A file outside the media folder stays; the entry goes.
    trigger(audio, "Delete");
    answerDelete(true);
    // Five entries become four. The file is in the temporary root but not in its Media folder, so
    // it is left alone.
    EXPECT_EQ(project.mediaAssets.size(), 4u);
    EXPECT_TRUE(QFile::exists(outside.toLocalFile()));
    EXPECT_FALSE(browser->selectedAsset());
    EXPECT_FALSE(child<QWidget>("media-detail-pane")->isVisible());

    // An element still shows this one.
    trigger(image, "Delete");
    answerDelete(true);
    EXPECT_TRUE(QFile::exists(shown.toLocalFile()));

    // Both entries of the video go; its file stays while the twin names it.
    QTest::mouseClick(row(video), Qt::LeftButton);
    // The button in the preview leads to the same confirmation as the menu entry.
    QTest::mouseClick(child<QToolButton>("media-preview-delete"), Qt::LeftButton);
    answerDelete(true);
    // Three entries were left: the video twice and the twin. Removal goes by id, so both video
    // entries disappear at once and the twin remains.
    ASSERT_EQ(project.mediaAssets.size(), 1u);
    EXPECT_EQ(project.mediaAssets[0].id, twin.id);
    EXPECT_TRUE(QFile::exists(own.toLocalFile()));
    EXPECT_FALSE(browser->isShowingNotification());

    // The last user gone, the file goes too.
    trigger(twin, "Delete");
    answerDelete(true);
    EXPECT_TRUE(project.mediaAssets.empty());
    // No entry names the file now, it lies in the media folder and it is not on display, so all
    // conditions for removing it are met.
    EXPECT_FALSE(QFile::exists(own.toLocalFile()));
    EXPECT_FALSE(browser->isShowingNotification());
}

// The media folder is shared by every project and Open Project copies a project with the same
// media: a file another stored project names (in its project file or its list entry), or one
// named by a project file that cannot be read, stays when the open project deletes its asset.
TEST_F(MediaBrowserViewTest, DeletionSparesFilesTheStoredProjectsName) {
    const QString projects = root.filePath("Projects");
    ASSERT_TRUE(QDir().mkpath(projects));
    const QUrl inOtherFile = makeFile(mediaFolder + "/SHOWN ELSEWHERE.mov");
    const QUrl inOtherEntry = makeFile(mediaFolder + "/LISTED.wav");
    const QUrl inOwnEntry = makeFile(mediaFolder + "/STALE.png");
    const QUrl unused = makeFile(mediaFolder + "/UNUSED.mov");
    const QUrl late = makeFile(mediaFolder + "/LATE.mov");
    // Another project's file: a video element shows the first file.
    ProjectData other;
    CanvasElement clip(CanvasElement::ElementType::video, QPointF(10, 10), QSizeF(32, 24), "Clip");
    clip.assetURL = inOtherFile;
    other.elements.push_back(clip);
    QFile otherFile(projects + "/Other_" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                    ".quennet");
    ASSERT_TRUE(otherFile.open(QIODevice::WriteOnly));
    otherFile.write(other.encode(ProjectData::Format::pretty));
    // Closed here so that the complete project is on disk when the browser looks through the
    // folder.
    otherFile.close();
    // The stored lists: another project's entry holds the second file as an asset; the open
    // project's own entry is out of date and still names the third.
    project.id = QUuid::createUuid();
    Project listed = project;
    listed.id = QUuid::createUuid();
    listed.name = "Listed";
    listed.mediaAssets = {test::mediaAsset("Listed", Type::audio, 1)};
    listed.mediaAssets[0].url = inOtherEntry;
    Project stale = project;
    stale.mediaAssets = {test::mediaAsset("Stale", Type::image)};
    stale.mediaAssets[0].url = inOwnEntry;
    // The stale entry stands in both stored lists, so it has to be recognized as the open
    // project's own in each of them.
    QSettings().setValue("userProjects", *encodeProjectList({listed, stale}));
    QSettings().setValue("recentProjects", *encodeProjectList({stale}));

    // The copies keep the ids and names of the fixture's assets and get a file each, so every
    // deletion below decides about one file alone.
    MediaAsset a = video, b = audio, c = image, d = test::mediaAsset("Unused", Type::video),
               e = test::mediaAsset("Late", Type::video);
    a.url = inOtherFile;
    b.url = inOtherEntry;
    c.url = inOwnEntry;
    d.url = unused;
    e.url = late;
    project.mediaAssets = {a, b, c, d, e};
    open();
    // Set before the first deletion, so that the browser searches this folder and not the user's.
    browser->projectsFolder = projects;
    struct Case {
        MediaAsset asset;
        bool kept;
    };
    // The first is named by an element in another project's file and the second by another
    // project's list entry, so both stay. The third is named only by the open project's outdated
    // entry and the fourth by nobody, so both go.
    for (const Case& k : {Case{a, true}, Case{b, true}, Case{c, false}, Case{d, false}}) {
        SCOPED_TRACE(k.asset.name.toStdString());
        trigger(k.asset, "Delete");
        answerDelete(true);
        EXPECT_EQ(QFile::exists(k.asset.url.toLocalFile()), k.kept);
        // Sparing a file is a normal outcome and brings no notice.
        EXPECT_FALSE(browser->isShowingNotification());
    }
    // A project file that does not read could name anything: nothing goes.
    QFile broken(projects + "/Broken.quennet");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"elements\": [");
    broken.close();
    trigger(e, "Delete");
    answerDelete(true);
    EXPECT_TRUE(QFile::exists(late.toLocalFile()));
    EXPECT_TRUE(project.mediaAssets.empty());
    // The settings outlive this test, so the lists are taken out again and later tests do not find
    // these projects.
    QSettings().remove("userProjects");
    QSettings().remove("recentProjects");
}

TEST_F(MediaBrowserViewTest, AFailedRemovalIsShown) {
    // A folder where the file should be cannot be removed as a file, whoever runs the test.
    const QString clip = mediaFolder + "/CLIP.mov";
    // The folder inside makes the clip's path a folder that is not empty, so an attempt to remove
    // it as an empty folder would fail as well.
    ASSERT_TRUE(QDir().mkpath(clip + "/inside"));
    video.url = QUrl::fromLocalFile(clip);
    project.mediaAssets = {video};
    open();
    trigger(video, "Delete");
    answerDelete(true);
    EXPECT_TRUE(QFileInfo::exists(clip));
    EXPECT_TRUE(project.mediaAssets.empty()) << "the entry does not come back";
    EXPECT_TRUE(browser->isShowingNotification());
    EXPECT_TRUE(browser->isNotificationError());
    // Only the beginning is compared; what follows the colon is left open.
    EXPECT_TRUE(browser->notificationMessage().startsWith("Failed to delete file: "));
}

// Selects a video, an image, an audio asset and a camera recording in turn in one open sheet. The
// recorded calls show what reached the player, while the browser's own state is read from its
// buttons and labels.
TEST_F(MediaBrowserViewTest, PreviewDrivesItsPlayer) {
    open();
    QTest::mouseClick(row(video), Qt::LeftButton);
    ASSERT_EQ(players.size(), 1u);
    FakePlayer* first = players[0];
    EXPECT_EQ(first->url, video.url);
    EXPECT_TRUE(first->calls.isEmpty()) << "made paused at the start";
    EXPECT_FALSE(browser->isPreviewPlaying());
    EXPECT_NE(child<QWidget>("video-preview-player"), nullptr);
    auto* toggle = child<QToolButton>("video-play-pause");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->accessibleName(), "Play video");
    EXPECT_EQ(child<QLabel>("media-preview-title")->accessibleName(), "Now previewing: Beach");

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(browser->isPreviewPlaying());
    EXPECT_EQ(toggle->property("symbol").toString(), "pause.fill");
    EXPECT_EQ(toggle->accessibleName(), "Pause video");
    // Restart while playing keeps playing from zero.
    QTest::mouseClick(child<QToolButton>("video-restart"), Qt::LeftButton);
    EXPECT_TRUE(browser->isPreviewPlaying());
    // The end: not playing, back at zero, nothing plays again.
    first->finish();
    // The browser may handle the end through the event loop, so the state is waited for before the
    // calls are compared.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !browser->isPreviewPlaying(); }));
    // "play" is from the first click, one "seek0" from the restart and one from the end. A second
    // "play" would mean that the video had started over.
    EXPECT_EQ(first->calls, QStringList({"play", "seek0", "seek0"}));
    EXPECT_EQ(toggle->property("symbol").toString(), "play.fill");

    // Details of a video: type, duration, added, location.
    QStringList details;
    for (QWidget* line : child<QWidget>("media-details")->findChildren<QWidget*>("media-details-row"))
        details << line->accessibleName();
    ASSERT_EQ(details.size(), 4);
    EXPECT_EQ(details[0], "Media Type: Video");
    EXPECT_EQ(details[1], "Duration: 0:01:05");
    EXPECT_TRUE(details[2].startsWith("Added: ") && details[2].contains("2001")) << details[2].toStdString();
    // The location is the last part of the asset's URL, without its folders.
    EXPECT_EQ(details[3], "Location: Beach");

    // Playing, then an image is chosen: the video pauses and its player goes.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTest::mouseClick(row(image), Qt::LeftButton);
    EXPECT_EQ(first->calls.last(), "pause");
    EXPECT_EQ(browser->previewPlayer(), nullptr);
    EXPECT_FALSE(browser->isPreviewPlaying());
    EXPECT_EQ(players.size(), 1u) << "an image has no player";
    EXPECT_NE(child<QLabel>("image-preview"), nullptr);
    EXPECT_EQ(child<QToolButton>("video-play-pause"), nullptr);
    QStringList imageDetails;
    // The text before the first colon is the label; the values do not matter here.
    for (QWidget* line : child<QWidget>("media-details")->findChildren<QWidget*>("media-details-row"))
        imageDetails << line->accessibleName().section(':', 0, 0);
    EXPECT_EQ(imageDetails, QStringList({"Media Type", "Added", "Location"})) << "no duration, no row";
    // The picture cannot be read: the gray symbol.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return child<QLabel>("image-preview")->property("loaded").toBool(); }));
    EXPECT_EQ(child<QLabel>("image-preview")->accessibleName(), "Failed to load image");

    // Audio: a player of its own with the audio controls; restart while paused stays paused.
    QTest::mouseClick(row(audio), Qt::LeftButton);
    ASSERT_EQ(players.size(), 2u);
    EXPECT_NE(child<QWidget>("audio-preview-waveform"), nullptr);
    QTest::mouseClick(child<QToolButton>("audio-restart"), Qt::LeftButton);
    EXPECT_FALSE(browser->isPreviewPlaying());
    // A restart while paused only seeks; a "play" in the list would mean that it had started the
    // sound.
    EXPECT_EQ(players[1]->calls, QStringList({"seek0"}));
    EXPECT_EQ(child<QToolButton>("audio-play-pause")->accessibleName(), "Play audio");

    // A camera recording previews like a video.
    QTest::mouseClick(row(camera), Qt::LeftButton);
    EXPECT_NE(child<QToolButton>("video-play-pause"), nullptr);
    QStringList cameraType;
    for (QWidget* line : child<QWidget>("media-details")->findChildren<QWidget*>("media-details-row"))
        cameraType << line->accessibleName();
    // Only the first letter is a capital, so the two words of the type run together. value(0)
    // gives an empty string for an empty list, which makes the check fail without ending the
    // program.
    EXPECT_EQ(cameraType.value(0), "Media Type: Camerarecording");

    // Closing the sheet pauses the player.
    QTest::mouseClick(child<QToolButton>("audio-play-pause") ? child<QToolButton>("audio-play-pause")
                                                             : child<QToolButton>("video-play-pause"),
                      Qt::LeftButton);
    EXPECT_TRUE(browser->isPreviewPlaying());
    browser->activateWindow();
    // The key is meant for the sheet's shortcut, which works only in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser.get()));
    QTest::keyClick(browser->windowHandle(), Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(players.back()->calls.last(), "pause");
}

TEST_F(MediaBrowserViewTest, DeleteFromTheMenuKeepsTheOldPlayerUntilConfirmed) {
    open();
    QTest::mouseClick(row(video), Qt::LeftButton);
    trigger(audio, "Delete");
    EXPECT_EQ(browser->selectedAsset()->id, audio.id);
    // Delete has moved the selection to the audio asset, and a preview player must still exist
    // while the question is open.
    EXPECT_NE(browser->previewPlayer(), nullptr);
    answerDelete(false);
    EXPECT_EQ(project.mediaAssets.size(), 4u);
    // The import button has no sheet to open yet unless one is given.
    auto* import = child<QPushButton>("media-import-button");
    // The button is enabled only once there is something to present; setting the presenter is
    // enough, with no need to open the browser again.
    EXPECT_FALSE(import->isEnabled());
    int presented = 0;
    browser->setImportSheetPresenter([&presented](MediaBrowserView&) { ++presented; });
    QTest::mouseClick(import, Qt::LeftButton);
    EXPECT_EQ(presented, 1);
}

TEST_F(MediaBrowserViewTest, ImportOpensTheImportSheetAndShowsItsLateErrors) {
    open();
    // Gives the browser the real import sheet as its presenter, which enables the button.
    connectMediaImportSheet(*browser);
    auto* import = child<QPushButton>("media-import-button");
    ASSERT_TRUE(import->isEnabled());
    QTest::mouseClick(import, Qt::LeftButton);
    auto* sheet = browser->findChild<MediaImportView*>("media-import-sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The sheet's project name comes from the project behind the browser's binding, which SetUp
    // called Demo.
    EXPECT_EQ(sheet->projectName(), "Demo");
    // The sheet has closed when the sound of an imported video could not be extracted: the
    // browser shows why.
    emit sheet->importErrorOccurred(
        "Imported video, but failed to extract audio: No audio track found in the video");
    EXPECT_TRUE(browser->isShowingNotification());
    EXPECT_TRUE(browser->isNotificationError());
    EXPECT_EQ(browser->notificationMessage(),
              "Imported video, but failed to extract audio: No audio track found in the video");
}

} // namespace
