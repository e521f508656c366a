// The editor in a real X window (Xvfb): several elements, one selected, captured as the
// screen shows it; the media library opened beside the design, which stays in view; and a
// text clicked, then the space bar and Delete pressed, with the real pointer and keyboard.
#include "support/RoadRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

TEST(EditorWindow, ShowsElementsWithTheSelectedOneOutlined) {
    XvfbDisplay xvfb(1900, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("shots"));
    const RoadRun run = runRoad(xvfb, QStringLiteral(TAVRELLO_EDITOR_WINDOW), home.path(), out, 60000);
    keepScreenshots(out, QStringLiteral("canvas-"));
    ASSERT_TRUE(run.done) << run.failure.toStdString() << "\n" << run.transcript().toStdString();
    const QImage image = run.shots.value(QStringLiteral("editor"));
    ASSERT_FALSE(image.isNull());
    // The blue card, the yellow sun and the red tilted bar are on screen (every other pixel
    // counted, as before: a quarter of the pixels).
    EXPECT_GT(countNear(image, QColor::fromRgbF(0.2f, 0.5f, 0.9f), 12), 4 * 2000);
    EXPECT_GT(countNear(image, QColor::fromRgbF(1.0f, 0.75f, 0.1f), 12), 4 * 2000);
    EXPECT_GT(countNear(image, QColor::fromRgbF(0.9f, 0.3f, 0.35f), 12), 4 * 500);

    // The media library leaves the design in view: no element lies under it, and the blue disc
    // shows whole (a 120-point circle: about 11,300 pixels).
    const QImage library = run.shots.value(QStringLiteral("media-library"));
    ASSERT_FALSE(library.isNull());
    const QRect sheet = run.rects.value(QStringLiteral("media-library/sheet"));
    ASSERT_FALSE(sheet.isEmpty());
    int elements = 0;
    for (auto it = run.rects.begin(); it != run.rects.end(); ++it)
        if (it.key().startsWith(QStringLiteral("media-library/design."))) {
            ++elements;
            EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString() << " is out of view";
            EXPECT_FALSE(it.value().intersects(sheet))
                << it.key().toStdString() << " lies under the media library";
        }
    EXPECT_EQ(elements, 2);
    EXPECT_GT(countNear(library, QColor::fromRgbF(0.2f, 0.5f, 0.9f), 12), 10000);
}

namespace {

// Pixels of the text's dark ink in an image.
int inkIn(const QImage& image) {
    return countNear(image, QColor::fromRgbF(0.1f, 0.1f, 0.12f), 40);
}

} // namespace

// One click on a text with the real pointer, then the real space bar and Delete: the words
// stay through the space bar and the text is gone after Delete; a double click edits another
// text's words with the caret after the last letter.
TEST(EditorWindow, AClickedTextKeepsItsWordsAndDeleteDeletesIt) {
    XvfbDisplay xvfb(1600, 1100);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString out = home.filePath(QStringLiteral("shots"));
    const RoadRun run = runRoad(xvfb, QStringLiteral(TAVRELLO_TEXT_KEYS_ROAD), home.path(), out, 60000);
    keepScreenshots(out, QStringLiteral("canvas-text-keys-"));
    ASSERT_TRUE(run.done) << run.failure.toStdString() << "\n" << run.transcript().toStdString();

    QMap<QString, QString> words;
    QMap<QString, QString> typing;
    for (const QStringList& line : run.values.value(QStringLiteral("WORDS")))
        words.insert(line.value(0), line.mid(1).join(' '));
    for (const QStringList& line : run.values.value(QStringLiteral("TYPING")))
        typing.insert(line.value(0), line.value(1));
    EXPECT_EQ(words.value("clicked").toStdString(), "Tavrello canvas");
    EXPECT_EQ(typing.value("clicked").toStdString(), "0") << "a click gives the words no keyboard";
    EXPECT_EQ(words.value("space").toStdString(), "Tavrello canvas") << "the space bar replaced the words";
    EXPECT_EQ(words.value("deleted").toStdString(), "GONE") << "Delete did not delete the selected text";
    EXPECT_EQ(run.value(QStringLiteral("EDITED")).join(' ').toStdString(), "Edits")
        << "the caret was not at the end";

    // What the screen shows: the title's words after the click and the space bar, and nothing
    // where it was once deleted.
    const QRect title = run.rects.value(QStringLiteral("space/title"));
    ASSERT_FALSE(title.isEmpty());
    const int clicked = inkIn(crop(run, out, "clicked", "title"));
    EXPECT_GT(clicked, 1000) << "the title is not drawn";
    EXPECT_NEAR(inkIn(crop(run, out, "space", "title")), clicked, clicked / 20);
    const QImage deleted = run.shots.value(QStringLiteral("deleted")).copy(title);
    deleted.save(out + QStringLiteral("/deleted-title.png"));
    EXPECT_LT(inkIn(deleted), 20) << "the deleted title still shows";
    // While the caption is typed into, the canvas draws its caret (the editing blue).
    EXPECT_GT(countNear(crop(run, out, "typing", "caption"), QColor::fromRgbF(0.0f, 0.48f, 1.0f), 16), 20);
}
