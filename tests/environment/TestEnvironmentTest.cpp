// The helpers that later tests rely on for a real display and a real audio device.
#include "support/TestEnvironment.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace tavrello::test;

TEST(TestEnvironment, XvfbGivesAUsableDisplayAndRestoresTheOldOne) {
    const QByteArray before = qgetenv("DISPLAY");
    {
        XvfbDisplay xvfb(320, 240);
        ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
        EXPECT_EQ(qgetenv("DISPLAY"), xvfb.display().toLocal8Bit());
        QProcess info;
        info.start("xdpyinfo", {"-display", xvfb.display()});
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_EQ(info.exitCode(), 0);
        EXPECT_TRUE(info.readAllStandardOutput().contains("320x240 pixels"));
    }
    EXPECT_EQ(qgetenv("DISPLAY"), before);
}

TEST(TestEnvironment, PulseNullSinkOffersAnOutputAndASineMicrophone) {
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    QProcess sinks;
    sinks.start("pactl", {"list", "short", "sinks"});
    ASSERT_TRUE(sinks.waitForFinished(10000));
    EXPECT_TRUE(sinks.readAllStandardOutput().contains("tavrello_null"));
    QProcess sources;
    sources.start("pactl", {"list", "short", "sources"});
    ASSERT_TRUE(sources.waitForFinished(10000));
    EXPECT_TRUE(sources.readAllStandardOutput().contains("tavrello_sine"));
}
