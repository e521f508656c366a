// Shared main for every test executable: one QApplication (widgets work under the
// offscreen platform that ctest sets), settings kept in a throw-away folder so tests
// never touch the user's, and GoogleTest/GoogleMock.
#include <QApplication>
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

} // namespace

int main(int argc, char** argv) {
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
