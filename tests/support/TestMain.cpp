// Shared main for every test executable: one QApplication (widgets work under the
// offscreen platform that ctest sets), settings kept in a throw-away folder so tests
// never touch the user's, a temporary folder of the program's own (see
// sharedTemporaryFolder in TestEnvironment.h), and GoogleTest/GoogleMock.
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gmock/gmock.h>

namespace {

// QTest's checks (QVERIFY, QCOMPARE, QTRY_*) used inside a GoogleTest test print nothing
// and only return from the test, which GoogleTest then counts as passed. This listener notices
// QTest's failure mark going up during a test and fails the run, naming the test. QTest's
// mark cannot be lowered again from outside, so after the first such failure the later
// tests are not told apart; the run fails all the same.
class QTestFailureListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { failedBefore_ = QTest::currentTestFailed(); }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!failedBefore_ && QTest::currentTestFailed()) {
            std::fprintf(stderr,
                         "[  FAILED  ] %s.%s: a QTest check (QVERIFY, QCOMPARE, QTRY_...) failed in it\n",
                         info.test_suite_name(), info.name());
            failed_ = true;
        }
    }
    bool failed() const { return failed_; }

private:
    bool failedBefore_ = false;
    bool failed_ = false;
};

constexpr const char* sharedTemporaryFolderVariable = "TAVRELLO_TEST_SHARED_TMPDIR";

} // namespace

QString tavrello::test::sharedTemporaryFolder() {
    const QString shared = qEnvironmentVariable(sharedTemporaryFolderVariable);
    return shared.isEmpty() ? QDir::tempPath() : shared;
}

int main(int argc, char** argv) {
    // First of all, before anything asks where temporary files go: this program's own folder
    // (a test program started by another keeps the shared folder its starter was given).
    const QString shared = tavrello::test::sharedTemporaryFolder();
    qputenv(sharedTemporaryFolderVariable, QFile::encodeName(shared));
    QTemporaryDir temporaryFolder(
        QDir(shared).filePath(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() + "-XXXXXX"));
    if (!temporaryFolder.isValid()) {
        std::fprintf(stderr, "No temporary folder of its own could be made in %s: %s\n", qPrintable(shared),
                     qPrintable(temporaryFolder.errorString()));
        return 1;
    }
    qputenv("TMPDIR", QFile::encodeName(temporaryFolder.path()));

    ::testing::InitGoogleMock(&argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    auto* qtestFailures = new QTestFailureListener; // owned by GoogleTest's listener list
    ::testing::UnitTest::GetInstance()->listeners().Append(qtestFailures);
    const int result = RUN_ALL_TESTS();
    return result != 0 || qtestFailures->failed() ? 1 : 0;
}
