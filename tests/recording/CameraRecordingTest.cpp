/*
 * Drives the camera sheet, its settings sheet and the CameraManager behind them, mostly with fake
 * permissions and pictures generated by FFmpeg, so no real camera is needed. The sheet tests
 * arrange the permissions first, then open the sheet, wait for its permission check and read what
 * it shows. The manager tests leave the sheet out and go through prepareCamera, the wait for
 * set-up, and stopSession. The last test uses the system's own permissions with device paths
 * written to QSettings. The settings and the manager's encoder check outlive a single object, so
 * the tests that change them put them back.
 */
#include "RecordingFakes.h"
#include "support/DesktopPrograms.h"

#include "recording/CameraManager.h"
#include "recording/CameraPreviewView.h"
#include "recording/CameraRecordingView.h"
#include "recording/CameraSettingsView.h"
#include "recording/PrivacySettings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// The fixture and the sheet share one FakePermissions object, so a test can change its answers
// between two openings. view is declared last and is therefore destroyed first, while permissions
// still exists.
class CameraSheetTest : public ::testing::Test {
protected:
    void SetUp() override { permissions = std::make_shared<FakePermissions>(); }

    // Permissions must be arranged before this call, because the sheet starts its check on
    // opening. Assigning to view destroys an older sheet only after the new one has been built, so
    // tests that open several reset view first.
    void open(bool microphone = true) {
        view = std::make_unique<CameraRecordingView>(microphone, true, nullptr, permissions);
        view->show();
    }
    // Names the visible page in one string: a label page by its text, such as "Initializing
    // camera...", and other pages by their object name, such as "camera-access-panel".
    QString page() {
        auto* stack = view->findChild<QStackedWidget*>("camera-recording-status");
        QWidget* current = stack->currentWidget();
        if (auto* label = qobject_cast<QLabel*>(current))
            return label->text();
        return current->objectName();
    }
    // Reads the label whether or not it is visible, so a test that cares about visibility has to
    // check that separately.
    QString accessMessage() { return view->findChild<QLabel*>("camera-access-message")->text(); }
    QAbstractButton* record() { return view->findChild<QAbstractButton*>("camera-record"); }

    std::shared_ptr<FakePermissions> permissions;
    std::unique_ptr<CameraRecordingView> view;
};

} // namespace

TEST_F(CameraSheetTest, EveryRefusalShowsTheAccessPanelWithItsMessage) {
    // With no program added, desktopSettings() finds none, and the refusal takes the wording for a
    // desktop without a settings program. The message would otherwise depend on what is installed
    // on the machine running the test.
    const DesktopPrograms noSettingsProgram;
    const char* const denied =
        "Camera access denied. Please make sure your user may open the camera (usually by "
        "being a member of the \"video\" group), then close and open the camera sheet again.";
    // 1 and 2 are different states that share one message. 7 stands for a value the sheet does not
    // know, which must still end at the access panel with a message of its own.
    const struct {
        bool camera;
        int status;
        const char* message;
    } cases[] = {
        {false, 3, "No camera available on this device."},
        {true, 1, denied},
        {true, 2, denied},
        {true, 7, "Unknown camera authorization status."},
    };
    for (const auto& c : cases) {
        // Both the camera and the status are set in every round, since the permissions object is
        // reused and would otherwise carry over the previous row.
        if (!c.camera)
            permissions->camera.reset();
        else
            permissions->camera = fakeCamera();
        permissions->cameraAuthorization = AuthorizationStatus(c.status);
        open();
        EXPECT_EQ(view->size(), QSize(480, 360));
        // The check finishes after open() has returned; this runs the event loop until it has.
        // Reading the page earlier could find the one shown before the answer.
        QTRY_VERIFY(view->permissionChecked());
        EXPECT_EQ(page(), QString("camera-access-panel")) << c.status;
        EXPECT_EQ(accessMessage(), QString::fromUtf8(c.message));
        ASSERT_TRUE(view->cameraManager()->error());
        EXPECT_EQ(view->cameraManager()->error()->domain, QString("CameraManager"));
        // Refusals found by the sheet carry code 0, unlike the manager's own set-up errors, which
        // are numbered from 1.
        EXPECT_EQ(view->cameraManager()->error()->code, 0);
        EXPECT_FALSE(record()->isEnabled());
        // The message belongs to the access panel; the banner must not show the same error a
        // second time.
        EXPECT_FALSE(view->findChild<QLabel*>("camera-error-banner")->isVisible());
        view.reset();
    }
}

// A refusal names the settings that "Open Settings" starts, in that desktop's words; where no
// settings program is installed it explains what to do instead, and so does the button.
TEST_F(CameraSheetTest, ARefusalNamesTheDesktopsOwnSettingsAndOpenSettingsStartsThem) {
    // An empty arguments text means the program is started with none. The last row has no program,
    // so its null arguments are not read.
    const struct {
        const char* program;
        DesktopSettings settings;
        const char* arguments;
        const char* message;
    } cases[] = {
        {"gnome-control-center", DesktopSettings::gnome, "camera",
         "Camera access denied. Please allow it in Settings > Privacy > Camera, and make sure your user may "
         "open the camera (usually by being a member of the \"video\" group)."},
        {"systemsettings", DesktopSettings::kde, "",
         "Camera access denied. Please check the camera in KDE's settings, and make sure your user may open "
         "it (usually by being a member of the \"video\" group)."},
        {nullptr, DesktopSettings::none, nullptr,
         "Camera access denied. Please make sure your user may open the camera (usually by being a member of "
         "the \"video\" group), then close and open the camera sheet again."},
    };
    for (const auto& c : cases) {
        // A new object for each row, so a program added for the previous desktop cannot be found
        // in this one.
        DesktopPrograms programs;
        ASSERT_TRUE(programs.isValid());
        if (c.program) {
            ASSERT_TRUE(programs.add(c.program));
        }
        EXPECT_EQ(desktopSettings(), c.settings) << c.message;
        permissions->cameraAuthorization = AuthorizationStatus::denied;
        open();
        QTRY_VERIFY(view->permissionChecked());
        EXPECT_EQ(page(), QString("camera-access-panel"));
        EXPECT_EQ(accessMessage(), QString::fromUtf8(c.message));

        QTest::mouseClick(view->findChild<QPushButton*>("camera-open-settings"), Qt::LeftButton);
        // The explanation is looked up after the click has returned, while the box is still open
        // as a child of the sheet. Where a settings program was started there must be no such box.
        auto* explanation = view->findChild<QMessageBox*>("privacy-settings-explanation");
        if (c.program) {
            EXPECT_EQ(programs.startedWith(c.program), std::optional<QString>(c.arguments)) << c.program;
            EXPECT_EQ(explanation, nullptr);
        } else {
            ASSERT_NE(explanation, nullptr);
            EXPECT_EQ(explanation->text(), privacySettingsExplanation(PrivacyPane::camera));
            EXPECT_FALSE(explanation->text().contains("System Settings"));
        }
        view.reset();
    }
}

TEST_F(CameraSheetTest, UndecidedAccessAsksOnceAndARefusalShowsNoMessage) {
    permissions->cameraAuthorization = AuthorizationStatus::notDetermined;
    // Access is undecided and the answer to the request will be no. The sheet then shows the panel
    // without its message, unlike a refusal that already stood before the sheet was opened.
    permissions->grantOnRequest = false;
    open();
    QTRY_VERIFY(view->permissionChecked());
    // Exactly one request: a sheet that asked again after the refusal would count 2.
    EXPECT_EQ(permissions->cameraRequests, 1);
    EXPECT_EQ(page(), QString("camera-access-panel"));
    EXPECT_FALSE(view->findChild<QLabel*>("camera-access-message")->isVisible());
    view.reset();

    permissions->grantOnRequest = true;
    open();
    QTRY_VERIFY(view->permissionChecked());
    EXPECT_TRUE(view->cameraManager()->isAuthorized());
    EXPECT_EQ(page(), QString("Initializing camera..."));
    // Being authorized and being ready are separate steps. The wait of up to 3 seconds leaves room
    // for the one-second delay between them.
    QTRY_VERIFY_WITH_TIMEOUT(view->isViewReady(), 3000);
}

TEST_F(CameraSheetTest, RecordStaysDisabledForOneSecondThenThePreviewArrives) {
    open();
    QTRY_VERIFY(view->permissionChecked());
    EXPECT_EQ(page(), QString("Initializing camera..."));
    EXPECT_FALSE(record()->isEnabled());
    // Pressing it while the camera cannot record changes nothing.
    view->toggleRecording();
    EXPECT_FALSE(view->cameraManager()->isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(view->isViewReady(), 3000);
    EXPECT_TRUE(record()->isEnabled());
    // Recording is enabled before the first picture is there. The preview page, and then its first
    // image, follow once the capture delivers, so both get a long limit of 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(page(), QString("camera-preview"), 20000);
    auto* preview = view->findChild<CameraPreviewView*>("camera-preview");
    QTRY_VERIFY_WITH_TIMEOUT(!preview->previewLayer().isNull(), 20000);
    // testsrc2 has colour: the picture is not blank.
    const QImage image = preview->previewLayer();
    // Compares two points far apart: in a 640 x 480 picture these are 160, 120 and 480, 240. A
    // picture of one flat colour would give equal pixels.
    EXPECT_NE(image.pixel(image.width() / 4, image.height() / 4),
              image.pixel(3 * image.width() / 4, image.height() / 2));
}

TEST_F(CameraSheetTest, ClosingBeforeTheReadyStepNeverStartsTheCamera) {
    open();
    QTRY_VERIFY(view->permissionChecked());
    // The fixture keeps the sheet alive after it is closed, so this pointer stays valid for the
    // checks at the end.
    CameraManager* manager = view->cameraManager();
    // Makes sure the test closes the sheet within the delay. Were the step already done, the
    // checks below would prove nothing about dropping it.
    EXPECT_TRUE(view->isReadyStepPending());
    QTest::mouseClick(view->findChild<QPushButton*>("camera-recording-close"), Qt::LeftButton);
    EXPECT_FALSE(view->isVisible());
    // The ready step is dropped, not merely late: nothing is left to start the camera.
    EXPECT_FALSE(view->isReadyStepPending());
    // Delivers whatever is already queued, so that a start posted before the close would take
    // effect here and fail the checks that follow.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isViewReady());
    EXPECT_FALSE(manager->isConfigured());
    EXPECT_FALSE(manager->hasPreviewLayer());
}

TEST_F(CameraSheetTest, SettingsSheetShowsFixedChoicesAndDoneCloses) {
    // Before a camera is found the sheet says so rather than naming one.
    EXPECT_EQ(CameraSettingsView(QString()).findChild<QComboBox*>("camera-settings-camera")->currentText(),
              QString("No camera"));

    open();
    // The camera is named as the set-up found it: here FFmpeg's generated picture.
    QTRY_VERIFY_WITH_TIMEOUT(!view->cameraManager()->cameraName().isEmpty(), 20000);
    QTest::mouseClick(view->findChild<QPushButton*>("camera-recording-settings"), Qt::LeftButton);
    auto* settings = view->findChild<CameraSettingsView*>("camera-settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->size(), QSize(300, 200));
    auto* resolution = settings->findChild<QComboBox*>("camera-settings-resolution");
    EXPECT_EQ(resolution->currentText(), QString("720p"));
    // The choice is there to be read and cannot be changed.
    EXPECT_FALSE(resolution->isEnabled());
    EXPECT_EQ(settings->findChild<QComboBox*>("camera-settings-camera")->currentText(),
              QString("Generated picture (testsrc2)"));
    QTest::mouseClick(settings->findChild<QPushButton*>("camera-settings-done"), Qt::LeftButton);
    EXPECT_FALSE(settings->isVisible());

    // Full screen changes the corner and the symbol, not the framed size.
    auto* fullScreen = view->findChild<QPushButton*>("camera-full-screen");
    // Remembered before the click, since the test requires only that the symbol changes, not which
    // one is shown.
    const QString symbol = fullScreen->text();
    QTest::mouseClick(fullScreen, Qt::LeftButton);
    EXPECT_TRUE(view->isFullScreen());
    EXPECT_NE(fullScreen->text(), symbol);
    EXPECT_EQ(view->size(), QSize(480, 360));
}

TEST(CameraManagerTest, SetUpErrorsCarryTheirCodes) {
    // arrange changes the fake before the manager is built. The manager is told in every row that
    // it is authorized, yet in "access" the set-up asks the permissions itself, finds them denied
    // and takes the authorization back; the other failures leave it in place. "no pictures" offers
    // a generated tone, an input without video, which gives code 2.
    const struct {
        const char* name;
        std::function<void(FakePermissions&)> arrange;
        int code;
        const char* message;
        bool authorizedAfter;
    } cases[] = {
        {"access", [](FakePermissions& p) { p.cameraAuthorization = AuthorizationStatus::denied; }, 1,
         "Camera access not authorized", false},
        {"no camera", [](FakePermissions& p) { p.camera.reset(); }, 1, "No camera available on this computer",
         true},
        {"no pictures",
         [](FakePermissions& p) { p.camera = CaptureInput::lavfi("sine=frequency=440", true); }, 2,
         "Could not add video input", true},
        {"no encoder", [](FakePermissions&) { CameraManager::setEncoderCheck([] { return false; }); }, 3,
         "Could not add video output", true},
    };
    for (const auto& c : cases) {
        auto permissions = std::make_shared<FakePermissions>();
        c.arrange(*permissions);
        CameraManager manager(permissions);
        manager.prepareCamera(); // not authorized yet: nothing happens
        EXPECT_FALSE(manager.isConfigured());
        manager.setAuthorized(true);
        manager.prepareCamera();
        // prepareCamera returns while the set-up is still running, so its result can be read only
        // after the wait below. The second call must not start another set-up beside the first.
        EXPECT_TRUE(manager.isSettingUp());
        manager.prepareCamera(); // once only
        QTRY_VERIFY_WITH_TIMEOUT(!manager.isSettingUp(), 20000);
        ASSERT_TRUE(manager.error()) << c.name;
        EXPECT_EQ(manager.error()->domain, QString("CameraManager"));
        EXPECT_EQ(manager.error()->code, c.code) << c.name;
        EXPECT_EQ(manager.error()->message, QString(c.message));
        EXPECT_EQ(manager.isAuthorized(), c.authorizedAfter) << c.name;
        EXPECT_FALSE(manager.canRecord());
        // After a failed set-up a request to record is ignored and does not start a recording.
        manager.startRecording(false);
        EXPECT_FALSE(manager.isRecording());
        // A failed set-up stays until stopSession; then it runs again.
        manager.prepareCamera();
        // The old error blocks a new attempt, so calling prepareCamera again is not enough to
        // retry.
        EXPECT_FALSE(manager.isSettingUp());
        manager.stopSession();
        EXPECT_FALSE(manager.error());
        // The authorization is given anew after stopSession, because the "access" row lost it
        // during its set-up and prepareCamera does nothing without it.
        manager.setAuthorized(true);
        manager.prepareCamera();
        EXPECT_TRUE(manager.isSettingUp());
        // Also stops a set-up that is still running, so the manager does not leave the round in
        // the middle of its work.
        manager.stopSession();
        // The encoder check belongs to the class and not to one manager. Left in place, the
        // replacement would go on reporting no encoder to later managers in the same process.
        CameraManager::setEncoderCheck(nullptr);
    }
}

TEST(CameraNameTest, TheDevicesOwnNameElseWhatOpensIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An ordinary file with a camera's usual name: it can be opened, but it is not a video device
    // and has no name of its own to report.
    QFile plain(folder.filePath("video0"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // For a generated picture the name is the part before the first "=":
    // "color=c=red:size=320x240" gives "color".
    const struct {
        CaptureInput camera;
        QString name;
    } cases[] = {
        {fakeCamera(), "Generated picture (testsrc2)"},
        {CaptureInput::lavfi("color=c=red:size=320x240", false), "Generated picture (color)"},
        // Not a Video4Linux device, or none at all: the path is all there is to show.
        {CaptureInput::v4l2Camera(plain.fileName()), plain.fileName()},
        {CaptureInput::v4l2Camera(folder.filePath("video9")), folder.filePath("video9")},
        {CaptureInput::v4l2Camera("/dev/null"), "/dev/null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cameraName(c.camera), c.name) << c.camera.url.toStdString();
}

TEST(CameraProblemTest, ACameraThatDoesNotExistIsNamedAndNoRefusalIsClaimed) {
    // The camera named in the settings, as a user without one at the usual place sets it.
    QTemporaryDir folder;
    const QString directory = folder.path() + "/not-a-camera";
    // A directory exists and so is not missing, yet it cannot be opened as a camera. It must get
    // the general "cannot be opened" text, not the one about a camera that does not exist.
    QDir().mkpath(directory);
    const QString locked = folder.path() + "/video-locked";
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // With every permission bit removed even the file's owner may not open it, which produces a
    // real refusal by the system.
    QFile::setPermissions(locked, {});
    const struct {
        QString device;
        const char* message; // empty: the refusal is not shown as a missing camera
        bool accessPanel;    // "Camera access is required" and "Open Settings" shown
    } cases[] = {
        {"/dev/video9",
         "The camera /dev/video9 does not exist. Connect it, or choose another camera in the settings.",
         false},
        {directory, "", false},
        {locked, "Camera access denied: this user may not open ", true},
    };
    auto system = std::make_shared<SystemCapturePermissions>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        // Skipped before any setting is written, so leaving the round here has nothing to undo.
        if (c.device == locked && ::geteuid() == 0)
            continue; // root opens any file: no refusal to show
        // The device goes into the application's settings before the sheet is built, because this
        // time the system permissions find the camera there and no fake supplies it.
        QSettings settings;
        settings.setValue("cameraInputFormat", "v4l2");
        settings.setValue("cameraInput", c.device);
        CameraRecordingView view(false, false, nullptr, system);
        view.show();
        WAIT_FOR(view.permissionChecked(), 20000);
        const QString message = view.findChild<QLabel*>("camera-access-message")->text();
        // Whatever went wrong, the message names the path that was tried, so the user can see
        // which setting it came from.
        EXPECT_TRUE(message.contains(c.device)) << message.toStdString();
        if (QString(c.message).isEmpty())
            EXPECT_TRUE(message.startsWith("The camera " + c.device + " cannot be opened: "))
                << message.toStdString();
        else
            EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        // Only the locked file is a matter of access rights. For a missing or unusable device,
        // words about denial or a way through the privacy settings would send the user to the
        // wrong place.
        if (c.device != locked) {
            EXPECT_FALSE(message.contains("denied")) << message.toStdString();
            EXPECT_FALSE(message.contains("Settings >")) << message.toStdString();
        }
        auto* openSettings = view.findChild<QPushButton*>("camera-open-settings");
        // The button follows the same division: it appears for the refusal and stays hidden where
        // changing permissions would not help.
        EXPECT_EQ(openSettings->isVisible(), c.accessPanel);
        // These settings last beyond this object, so they are removed to keep the device from
        // reaching later tests.
        settings.remove("cameraInputFormat");
        settings.remove("cameraInput");
    }
}
