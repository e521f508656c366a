#pragma once

// The test side of a real-window road test (see RoadDriver.h): runs the driver program on
// an Xvfb display, takes a screenshot at each stop, keeps the widget rectangles and reports,
// and helps check that what was captured is what a person would see.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavrello::test::road {

struct RoadRun {
    QMap<QString, QImage> shots;
    QMap<QString, QRect> rects;               // "<shot>/<widget>": reported before that stop
    QMap<QString, QList<QStringList>> values; // report key → the values of each such line
    QStringList lines;                        // everything the driver said
    bool done = false;
    QString failure;
    QStringList qtWarnings;     // Qt's own warnings the driver reported: each fails the road
    QString errors;             // the end of its standard error
    bool endedByItself = false; // the driver ended within the bound after its last word
    int exitCode = -1;

    QStringList value(const QString& key) const {
        const auto all = values.value(key);
        return all.isEmpty() ? QStringList() : all.last();
    }
    QString transcript() const { return lines.join('\n') + '\n' + errors; }
};

// Runs the driver with its home in `home`; screenshots go to `outputFolder` as <shot>.png.
// A driver that has not ended `endTimeoutMs` after its last word is killed.
inline RoadRun runRoad(const XvfbDisplay& xvfb, const QString& program, const QString& home,
                       const QString& outputFolder, int timeoutMs,
                       const QMap<QString, QString>& extraEnvironment = {}, int endTimeoutMs = 5000) {
    RoadRun run;
    QDir().mkpath(outputFolder);
    QProcess driver;
    QProcessEnvironment env = xvfb.clientEnvironment(home);
    for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
        env.insert(it.key(), it.value());
    driver.setProcessEnvironment(env);
    driver.setProcessChannelMode(QProcess::SeparateChannels);
    driver.start(program, QStringList());
    if (!driver.waitForStarted(10000)) {
        run.failure = QStringLiteral("the driver did not start");
        return run;
    }
    QByteArray pending;
    QMap<QString, QRect> sinceLastShot;
    QElapsedTimer timer;
    timer.start();
    while (!run.done && run.failure.isEmpty() && timer.elapsed() < timeoutMs) {
        if (!driver.waitForReadyRead(500) && driver.state() == QProcess::NotRunning)
            break;
        pending += driver.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            run.lines << line;
            const QStringList parts = line.split(' ');
            if (parts[0] == QLatin1String("SHOT") && parts.size() == 2) {
                const QString path = outputFolder + '/' + parts[1] + QStringLiteral(".png");
                QFile::remove(path);
                // The driver says SHOT once its windows are at rest; two screenshots in a row
                // that agree show that the X server has drawn all of it. When and how long each
                // stop took goes into the transcript: a screen that never comes to rest (a
                // blinking caret, a running playhead) costs the whole wait.
                const qint64 shotStart = timer.elapsed();
                bool still = false;
                if (const QImage image = xvfb.stillScreenshot(path, 15000, &still); !image.isNull())
                    run.shots.insert(parts[1], image);
                run.lines << QStringLiteral("  (at %1 s, taken in %2 ms%3)")
                                 .arg(shotStart / 1000.0, 0, 'f', 1)
                                 .arg(timer.elapsed() - shotStart)
                                 .arg(still ? QString() : QStringLiteral(", never still"));
                std::printf("stop %s%s\n", qPrintable(parts[1]), qPrintable(run.lines.last()));
                std::fflush(stdout);
                for (auto it = sinceLastShot.begin(); it != sinceLastShot.end(); ++it)
                    run.rects.insert(parts[1] + '/' + it.key(), it.value());
                sinceLastShot.clear();
                driver.write("\n");
            } else if (parts[0] == QLatin1String("RECT") && parts.size() == 6) {
                sinceLastShot.insert(
                    parts[1], QRect(parts[2].toInt(), parts[3].toInt(), parts[4].toInt(), parts[5].toInt()));
            } else if (parts[0] == QLatin1String("QTWARNING")) {
                run.qtWarnings << line.mid(10);
            } else if (parts[0] == QLatin1String("DONE")) {
                run.done = true;
            } else if (parts[0] == QLatin1String("FAIL")) {
                run.failure = line.mid(5);
            } else if (!parts[0].isEmpty() && parts[0] == parts[0].toUpper()) {
                run.values[parts[0]].append(parts.mid(1));
            }
        }
    }
    driver.waitForFinished(endTimeoutMs);
    run.endedByItself = driver.state() == QProcess::NotRunning && driver.exitStatus() == QProcess::NormalExit;
    run.exitCode = run.endedByItself ? driver.exitCode() : -1;
    if (driver.state() != QProcess::NotRunning) {
        driver.kill();
        driver.waitForFinished(2000);
    }
    run.errors = QString::fromUtf8(driver.readAllStandardError()).right(30000);
    // What it said after its last word: the warnings of its way out count too.
    pending += driver.readAllStandardOutput();
    for (const QByteArray& rest : pending.split('\n')) {
        const QString line = QString::fromUtf8(rest);
        if (line.startsWith(QLatin1String("QTWARNING "))) {
            run.lines << line;
            run.qtWarnings << line.mid(10);
        }
    }
    // A road on which Qt warned has not come to a good end, whatever the driver said last.
    if (!run.qtWarnings.isEmpty()) {
        run.done = false;
        if (run.failure.isEmpty())
            run.failure = QStringLiteral("Qt warned: ") + run.qtWarnings.join(QStringLiteral(" | "));
    }
    return run;
}

// The part of a stop's screenshot a reported widget covered, saved beside it as
// <shot>-<widget>.png; a null image when either is missing.
inline QImage crop(const RoadRun& run, const QString& outputFolder, const QString& shotName,
                   const QString& widget) {
    const QImage screen = run.shots.value(shotName);
    const QRect area = run.rects.value(shotName + '/' + widget).intersected(screen.rect());
    if (screen.isNull() || area.isEmpty())
        return {};
    QImage part = screen.copy(area);
    part.save(outputFolder + '/' + shotName + '-' + widget + QStringLiteral(".png"));
    return part;
}

// How much of an image is not its most common colour (its background), and how many
// colours it has: a blank or unpainted region has next to nothing of either.
struct Contents {
    double foreground = 0;
    int colours = 0;
};
inline Contents contentsOf(const QImage& image) {
    QMap<QRgb, int> counts;
    int total = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            ++counts[image.pixel(x, y)];
            ++total;
        }
    int background = 0;
    for (int n : counts)
        background = std::max(background, n);
    return {total ? 1.0 - double(background) / total : 0.0, int(counts.size())};
}

// Pixels of the image within `tolerance` of a colour on every channel.
inline int countNear(const QImage& image, QColor colour, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) <= tolerance &&
                std::abs(p.green() - colour.green()) <= tolerance &&
                std::abs(p.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// Copies the PNGs of the output folder to $TAVRELLO_SCREENSHOT_DIR (when set), prefixed.
inline void keepScreenshots(const QString& outputFolder, const QString& prefix) {
    const QString keep = qEnvironmentVariable("TAVRELLO_SCREENSHOT_DIR");
    if (keep.isEmpty())
        return;
    for (const QString& png : QDir(outputFolder).entryList({QStringLiteral("*.png")})) {
        QFile::remove(keep + '/' + prefix + png);
        QFile::copy(outputFolder + '/' + png, keep + '/' + prefix + png);
    }
}

} // namespace tavrello::test::road
