// Signing in, restarting and signing out in the whole application in a real window (Xvfb),
// against a scripted service, with the session kept where the application keeps it: in a
// desktop keyring (GNOME's keyring daemon on a private session bus) or, with none, in the
// private file. The sign-in sheet before and after typing and the profile sheet are kept as
// screenshots in account-road-screenshots/.
#include "support/PrivateKeyring.h"
#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

bool tokenFileExists(const RoadRun& run) {
    return QFile::exists(run.value(QStringLiteral("DATAFOLDER")).value(0) + QStringLiteral("/session-token"));
}

TEST(AccountRoad, SignInIsKeptAcrossARestartAndSignOutForgetsIt) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    // Without GNOME's keyring daemon (scripts/setup.sh installs it) the road shows the
    // fallback instead: no keyring answers on the tests' absent session bus.
    PrivateKeyring keyring;
    const bool withKeyring = keyring.isRunning();
    if (!withKeyring)
        std::printf("no private keyring (%s): the session goes to the private file\n",
                    qPrintable(keyring.error()));
    QMap<QString, QString> environment;
    if (withKeyring)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.busAddress());
    auto inKeyring = [&] {
        QStringList found;
        for (const QByteArray& secret :
             keyring.secrets({{QStringLiteral("server"), QStringLiteral("Tavrello")},
                              {QStringLiteral("user"), QStringLiteral("session-token")}}))
            found << QString::fromUtf8(secret);
        return found.join(',').toStdString();
    };

    QTemporaryDir home;
    const QString output = QDir::current().absoluteFilePath(QStringLiteral("account-road-screenshots"));
    QDir(output).removeRecursively();

    environment.insert(QStringLiteral("TAVRELLO_ACCOUNT_ROAD_RUN"), QStringLiteral("sign-in"));
    const RoadRun signIn = runRoad(xvfb, TAVRELLO_ACCOUNT_ROAD, home.path(), output, 90000, environment);
    for (const char* stop : {"sign-in-empty", "sign-in"})
        crop(signIn, output, QString::fromLatin1(stop), QStringLiteral("sheet"));
    keepScreenshots(output, QStringLiteral("account-road-"));
    ASSERT_TRUE(signIn.failure.isEmpty()) << signIn.failure.toStdString() << "\n"
                                          << signIn.transcript().toStdString();
    ASSERT_TRUE(signIn.done) << signIn.transcript().toStdString();
    EXPECT_EQ(signIn.value(QStringLiteral("SIGNEDIN")), QStringList{QStringLiteral("AL")});
    EXPECT_EQ(signIn.value(QStringLiteral("KEPT")), QStringList{QStringLiteral("yes")});
    if (withKeyring) {
        EXPECT_EQ(inKeyring(), "road-token");
        EXPECT_FALSE(tokenFileExists(signIn)) << "no copy of the session outside the keyring";
    } else {
        EXPECT_TRUE(tokenFileExists(signIn));
    }
    // The sheet as it opens: the form across the sheet (32 on either side), no message under
    // an input nobody has left, no strength meter on a form that only enters a password.
    const QStringList form = signIn.value(QStringLiteral("FORM"));
    ASSERT_EQ(form.size(), 4) << signIn.transcript().toStdString();
    EXPECT_EQ(form[0].toInt(), form[1].toInt() - 64);
    EXPECT_EQ(form[2], "0");
    EXPECT_EQ(form[3], "0");
    for (const char* stop : {"sign-in-empty", "sign-in"}) {
        const QImage sheet = crop(signIn, output, QString::fromLatin1(stop), QStringLiteral("sheet"));
        ASSERT_FALSE(sheet.isNull()) << stop;
        const Contents contents = contentsOf(sheet);
        EXPECT_GT(contents.foreground, 0.05) << stop;
        EXPECT_GT(contents.colours, 30) << stop;
        // Nothing in the error red of the light appearance: no message, no red frame.
        EXPECT_LT(countNear(sheet, QColor(0xC6, 0x28, 0x28), 40), 20) << stop;
    }

    environment.insert(QStringLiteral("TAVRELLO_ACCOUNT_ROAD_RUN"), QStringLiteral("restart"));
    const RoadRun restart = runRoad(xvfb, TAVRELLO_ACCOUNT_ROAD, home.path(), output, 90000, environment);
    crop(restart, output, QStringLiteral("profile"), QStringLiteral("sheet"));
    keepScreenshots(output, QStringLiteral("account-road-"));
    ASSERT_TRUE(restart.failure.isEmpty()) << restart.failure.toStdString() << "\n"
                                           << restart.transcript().toStdString();
    ASSERT_TRUE(restart.done) << restart.transcript().toStdString();
    // Still signed in: the kept session went with the first request, nothing was typed.
    EXPECT_EQ(restart.value(QStringLiteral("TOKENSENT")), QStringList{QStringLiteral("yes")});
    EXPECT_EQ(restart.value(QStringLiteral("SIGNEDIN")), QStringList{QStringLiteral("AL")});
    EXPECT_TRUE(restart.values.contains(QStringLiteral("SIGNEDOUT")));
    // Signed out: the store is empty, wherever it kept the session.
    EXPECT_EQ(restart.value(QStringLiteral("KEPT")), QStringList{QStringLiteral("no")});
    if (withKeyring) {
        EXPECT_EQ(inKeyring(), "");
    }
    EXPECT_FALSE(tokenFileExists(restart));
    const QImage profile = crop(restart, output, QStringLiteral("profile"), QStringLiteral("sheet"));
    ASSERT_FALSE(profile.isNull());
    EXPECT_GT(contentsOf(profile).foreground, 0.05);
    EXPECT_GT(contentsOf(profile).colours, 30);

    // The password is masked in the screenshots and never printed.
    EXPECT_FALSE(signIn.transcript().contains(QStringLiteral("Sup3r-secret")));
}

} // namespace
