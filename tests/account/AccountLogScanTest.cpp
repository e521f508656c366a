// No secret in any output: the service tests (every flow, with passwords, codes and client
// tokens) run again with every log category on, and nothing they print may hold a secret.
#include "AccountSecrets.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(AccountLogScan, NoSecretInAnyOutputOfTheServiceTests) {
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_LOGGING_RULES", "*.debug=true;qt.*.debug=false");
    env.insert("QT_FORCE_STDERR_LOGGING", "1");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(TAVRELLO_ACCOUNT_SERVICE_TESTS), {});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // The log was on: requests were logged (by method and path only).
    EXPECT_TRUE(output.contains("POST /v1/client/sign_ins")) << output.toStdString();
    EXPECT_TRUE(output.contains("request refused")) << output.toStdString();
    for (const char* secret : tavrello::test::secrets::all)
        EXPECT_FALSE(output.contains(QString::fromLatin1(secret))) << secret;
}
