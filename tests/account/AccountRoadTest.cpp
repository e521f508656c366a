// Signing in and out in the whole application in a real window (Xvfb), against a scripted
// service: the sign-in sheet with the typed e-mail and the masked password, then the profile
// sheet of the signed-in user. Screenshots are kept in account-road-screenshots/.
#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

TEST(AccountRoad, SignInShowsTheSheetsAndSignOutEndsTheSession) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString output = QDir::current().absoluteFilePath(QStringLiteral("account-road-screenshots"));
    QDir(output).removeRecursively();
    const RoadRun road = runRoad(xvfb, TAVRELLO_ACCOUNT_ROAD, home.path(), output, 90000);
    for (const char* stop : {"sign-in", "profile"})
        crop(road, output, QString::fromLatin1(stop), QStringLiteral("sheet"));
    keepScreenshots(output, QStringLiteral("account-road-"));
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << road.transcript().toStdString();
    EXPECT_EQ(road.value(QStringLiteral("SIGNEDIN")), QStringList{QStringLiteral("AL")});
    EXPECT_TRUE(road.values.contains(QStringLiteral("SIGNEDOUT")));
    // Both sheets were on screen and drawn: text, fields and buttons, not an empty frame.
    for (const char* stop : {"sign-in", "profile"}) {
        const QImage sheet = crop(road, output, QString::fromLatin1(stop), QStringLiteral("sheet"));
        ASSERT_FALSE(sheet.isNull()) << stop;
        const Contents contents = contentsOf(sheet);
        EXPECT_GT(contents.foreground, 0.05) << stop;
        EXPECT_GT(contents.colours, 30) << stop;
    }
    // The password is masked in the screenshot's transcript and never printed.
    EXPECT_FALSE(road.transcript().contains(QStringLiteral("Sup3r-secret")));
}
