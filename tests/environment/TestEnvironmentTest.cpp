// The helpers that later tests rely on for a real display and a real audio device.
#include "support/TestEnvironment.h"
#include "support/GlyphCheck.h"

#include <QApplication>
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

// The symbols the application shows in its texts (status marks, the recording rows, the
// failed-export mark, the template and sidebar symbols, tile and menu marks): the set-up
// installs a font that has each, and Qt finds it, so none is drawn as an empty box.
TEST(TestEnvironment, AnInstalledFontDrawsEverySymbolTheApplicationShows) {
    const char32_t symbols[] = {
        0x2705,  0x274C,  0x2753,  0x26A0,  0x2757,  // ✅ ❌ ❓ ⚠ ❗ status and failure marks
        0x1F4F7, 0x1F3A4, 0x1F5A5, 0x1F5CB,          // 📷 🎤 🖥 🗋 recording rows, templates, sidebar
        0x2714,  0x2716,  0x2715,  0x2713,  0x1F5D1, // ✔ ✖ ✕ ✓ 🗑
        0x2328,  0x267F,  0x2611,  0x2302,  0x2699,  // ⌨ ♿ ☑ ⌂ ⚙ help buttons and sidebar
        0x2315,  0x25F7,  0x263B,  0x2605,  0x2606,  // ⌕ ◷ ☻ ★ ☆ search and project tiles
        0x22EF,  0x270E,  0x2295,  0x25E7,  0x2212,  // ⋯ ✎ ⊕ ◧ −
    };
    for (char32_t symbol : symbols) {
        const QString hex = QString::number(uint(symbol), 16);
        QProcess fcList;
        fcList.start("fc-list", {":charset=" + hex, "family"});
        ASSERT_TRUE(fcList.waitForFinished(10000));
        EXPECT_FALSE(fcList.readAllStandardOutput().trimmed().isEmpty())
            << "no installed font has U+" << hex.toStdString();
        EXPECT_TRUE(drawsCodePoint(QApplication::font(), symbol))
            << "Qt draws U+" << hex.toStdString() << " as a box";
    }
}
