#include "MovieTestSupport.h"
#include "support/RoadRun.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

// A quit whose save fails keeps the window and the change until the user answers its one
// question; the desktop's close during a take keeps the take, in the saved project too.
TEST(QuitRoad, AFailedSaveHoldsTheQuitAndTheDesktopsCloseKeepsATake) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString output = QDir::current().absoluteFilePath(QStringLiteral("quit-road-screenshots"));
    const RoadRun road = runRoad(xvfb, TAVRELLO_QUIT_ROAD, home.path(), output, 150000, {}, 30000);
    keepScreenshots(output, QStringLiteral("quit-road-"));
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();

    // One question each time, with its three answers; no other alert ever showed.
    const QList<QStringList> questions = road.values.value(QStringLiteral("BUTTONS"));
    ASSERT_EQ(questions.size(), 2);
    for (const QStringList& buttons : questions) {
        QStringList texts = buttons.join(' ').split('|');
        texts.sort();
        EXPECT_EQ(texts, (QStringList{"Cancel", "Quit Without Saving", QString::fromUtf8("Save As…")}));
    }
    EXPECT_EQ(road.value(QStringLiteral("ALERTS")), QStringList{QStringLiteral("2")});
    // After each Cancel: the window, the editor and the unsaved rectangle are all still there.
    const QList<QStringList> kept = road.values.value(QStringLiteral("KEPT"));
    ASSERT_EQ(kept.size(), 2);
    for (const QStringList& k : kept)
        EXPECT_EQ(k, (QStringList{"1", "1", "1"}));
    for (const char* stop : {"quit-alert", "close-alert"}) {
        const QImage alert = crop(road, output, QString::fromLatin1(stop), QStringLiteral("alert"));
        ASSERT_FALSE(alert.isNull()) << stop;
        EXPECT_GT(contentsOf(alert).foreground, 0.05) << stop << ": the question is not drawn";
    }
    const QImage canvas = crop(road, output, QStringLiteral("after-cancel"), QStringLiteral("canvas"));
    ASSERT_FALSE(canvas.isNull());
    EXPECT_GT(contentsOf(canvas).colours, 3) << "the canvas shows nothing";

    // The take, stopped by the close, plays for about as long as it ran, and the project saved
    // as the window closed holds it.
    const QString take = road.value(QStringLiteral("TAKE")).join(' ');
    ASSERT_FALSE(take.isEmpty()) << road.transcript().toStdString();
    const QJsonObject probe = probeMovie(take);
    EXPECT_FALSE(probe.value("video").toObject().isEmpty());
    EXPECT_GE(probe.value("format").toObject().value("duration").toString().toDouble(), 0.9);
    QFile saved(road.value(QStringLiteral("PROJECT")).join(' '));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << saved.fileName().toStdString();
    EXPECT_TRUE(saved.readAll().contains(QFileInfo(take).fileName().toUtf8()))
        << "the project was not saved with the take";

    EXPECT_TRUE(road.endedByItself) << "the application did not end after its window closed\n"
                                    << road.transcript().toStdString();
    EXPECT_EQ(road.exitCode, 0);
}
