// The media browser's list rules, the element an asset becomes, the duration text, the drag
// payload's exact bytes and the rule that decides whether deleting an asset removes its file.
#include "media/MediaList.h"
#include "MediaTestSupport.h"
#include "document/JsonCoding.h"
#include "media/DragPayload.h"
#include "media/MediaAssetRow.h"
#include "media/MediaImporter.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tavrello;
using Type = MediaAsset::MediaType;

namespace {

// Called with a name alone it gives a video with no duration, added at 0. The helper draws a new
// random id on every call, so two assets made with the same name, type and url still count as
// different assets; the deletion test at the end depends on that.
MediaAsset asset(const QString& name, Type type = Type::video, std::optional<double> duration = std::nullopt,
                 double dateAdded = 0) {
    return test::mediaAsset(name, type, duration, dateAdded);
}

QStringList names(const std::vector<MediaAsset>& assets) {
    QStringList out;
    for (const MediaAsset& a : assets)
        out << a.name;
    return out;
}

// One row of the search table. An unset filter lets every type through, and expected lists the
// names in project order, since nothing is sorted in this test.
struct SearchCase {
    const char* search;
    std::optional<Type> filter;
    QStringList expected;
};

class SearchAndFilter : public testing::TestWithParam<SearchCase> {};

// Asks matchesFilter about one asset at a time instead of calling displayedAssets, so the sort
// order set below has no influence and kept holds the survivors in the order they stand in
// project.
TEST_P(SearchAndFilter, KeepsProjectOrderOfWhatPasses) {
    const std::vector<MediaAsset> project = {asset("IMG_0042", Type::image),
                                             asset("Img holiday", Type::image),
                                             asset("Café", Type::audio),
                                             asset("two words", Type::video),
                                             asset("Cam take", Type::cameraRecording),
                                             asset("clip", Type::video)};
    MediaListRules rules;
    // The search text is stored as UTF-8 bytes, which lets a row spell out the combining accent
    // U+0301 as CC 81. Reading those bytes in another encoding would turn them into other
    // characters, and the decomposed é could not match.
    rules.searchText = QString::fromUtf8(GetParam().search);
    rules.filterType = GetParam().filter;
    rules.sortOrder = MediaSortOrder::name; // every name sorts after... only filtering is looked at here
    std::vector<MediaAsset> kept;
    for (const MediaAsset& a : project)
        if (rules.matchesFilter(a))
            kept.push_back(a);
    EXPECT_EQ(names(kept), GetParam().expected);
}

// The search and the type filter are joined by "and". With "o" and image, both "Img holiday" and
// "two words" contain the letter, but "two words" is a video and drops out. An empty search passes
// every name, so the rows without search text show the filter by itself.
INSTANTIATE_TEST_SUITE_P(
    MediaList, SearchAndFilter,
    testing::Values(
        SearchCase{"", std::nullopt, {"IMG_0042", "Img holiday", "Café", "two words", "Cam take", "clip"}},
        SearchCase{"img", std::nullopt, {"IMG_0042", "Img holiday"}},
        SearchCase{"cafe", std::nullopt, {}},               // accents still have to match
        SearchCase{"CAFÉ", std::nullopt, {"Café"}},         // only letter case is folded
        SearchCase{"Cafe\xCC\x81", std::nullopt, {"Café"}}, // a decomposed é is the same letter
        SearchCase{" ", std::nullopt, {"Img holiday", "two words", "Cam take"}}, // not trimmed
        SearchCase{"", Type::video, {"two words", "clip"}}, // camera recordings are not videos
        SearchCase{"", Type::cameraRecording, {"Cam take"}},
        SearchCase{"o", Type::image, {"Img holiday"}}, // both must pass
        SearchCase{"", Type::audio, {"Café"}}));

// One sort order and the "name/duration" strings it must give. The name alone would not do,
// because two assets are both called "Banana".
struct SortCase {
    MediaSortOrder order;
    QStringList expected;
};

class SortOrders : public testing::TestWithParam<SortCase> {};

TEST_P(SortOrders, AreStableAndLeaveTheProjectAlone) {
    // Project order, with ties in every key so that stability shows.
    const std::vector<MediaAsset> project = {
        asset("apple", Type::video, 12.5, 10), asset("Banana", Type::audio, std::nullopt, 30),
        asset("cherry", Type::image, 3.0, 20), asset("10 clips", Type::cameraRecording, 0.0, 30),
        asset("2 clips", Type::video, 3.0, 5), asset("Banana", Type::audio, 12.5, 20)};
    const std::vector<MediaAsset> before = project;
    // Search text and type filter keep their defaults, which hide nothing: every row below expects
    // all six assets back.
    MediaListRules rules;
    rules.sortOrder = GetParam().order;
    const std::vector<MediaAsset> sorted = rules.displayedAssets(project);
    QStringList got;
    // A missing duration is written as -1 so that it can be told from a recorded 0. That gives
    // "Banana/-1" for the first Banana and "10 clips/0" for the camera recording, although sorting
    // by duration treats the two as equal.
    for (const MediaAsset& a : sorted)
        got << a.name + QLatin1Char('/') + QString::number(a.duration.value_or(-1));
    EXPECT_EQ(got, GetParam().expected);
    EXPECT_EQ(names(project), names(before));
}

// By type the groups come out as audio, camera recording, image, video. Both Bananas therefore
// lead, then "10 clips" and "cherry", and the two videos end the list with "apple" before "2
// clips" because that is their project order.
INSTANTIATE_TEST_SUITE_P(
    MediaList, SortOrders,
    testing::Values(
        // Newest first; the two added at 30 and the two at 20 keep their project order.
        SortCase{MediaSortOrder::dateAdded,
                 {"Banana/-1", "10 clips/0", "cherry/3", "Banana/12.5", "apple/12.5", "2 clips/3"}},
        // Scalar order: digits, then upper case, then lower case; equal names stay in order.
        SortCase{MediaSortOrder::name,
                 {"10 clips/0", "2 clips/3", "Banana/-1", "Banana/12.5", "apple/12.5", "cherry/3"}},
        // Longest first, a missing duration counting as 0 and keeping its place among the 0s.
        SortCase{MediaSortOrder::duration,
                 {"apple/12.5", "Banana/12.5", "cherry/3", "2 clips/3", "Banana/-1", "10 clips/0"}},
        SortCase{MediaSortOrder::type,
                 {"Banana/-1", "Banana/12.5", "10 clips/0", "cherry/3", "apple/12.5", "2 clips/3"}}));

TEST(MediaList, SortOrderRawValuesAndPlainTextOrder) {
    QStringList raw;
    // Each order is turned into its text and back again, so a text that two orders shared, or one
    // that the reverse lookup did not know, would fail here. The list checked after the loop also
    // fixes the sequence of allMediaSortOrders.
    for (MediaSortOrder order : allMediaSortOrders) {
        raw << mediaSortOrderRawValue(order);
        EXPECT_EQ(mediaSortOrderFromRawValue(raw.last()), order);
    }
    EXPECT_EQ(raw, QStringList({"Date Added", "Name", "Duration", "Type"}));
    // The lookup respects letter case: "Name" is a raw value, "name" is not, and an unknown text
    // gives an empty result instead of some default order.
    EXPECT_FALSE(mediaSortOrderFromRawValue("name"));
    EXPECT_TRUE(plainTextLess("app", "apple"));        // a prefix comes first
    // Neither spelling is less than the other, checked in both directions, which is how a "less"
    // function says "equal". A stable sort then leaves two such names in project order.
    EXPECT_FALSE(plainTextLess("Cafe\u0301", "Café")); // canonically equal
    EXPECT_FALSE(plainTextLess("Café", "Cafe\u0301"));
    // Above the surrogate range UTF-16 units and scalar values disagree: U+1F600 > U+FF5E.
    EXPECT_TRUE(plainTextLess(QString::fromUtf8("\xEF\xBD\x9E"), QString::fromUtf8("\xF0\x9F\x98\x80")));
}

TEST(MediaList, DurationTexts) {
    // Hours are neither padded nor wrapped at a day: 3725 is 1 hour, 2 minutes and 5 seconds, and
    // 90000 / 3600 gives 25 hours. Values that are no length at all (NaN, negative, infinite) get
    // "00:00:00" with two hour digits, which differs from the "0:00:00" of a real zero.
    const std::pair<double, const char*> cases[] = {
        {65, "0:01:05"},     {3725, "1:02:05"},
        {0, "0:00:00"},      {59, "0:00:59"},
        {90000, "25:00:00"}, {std::nan(""), "00:00:00"},
        {-1, "00:00:00"},    {std::numeric_limits<double>::infinity(), "00:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MediaAssetRow::formattedDuration(seconds), QString(text)) << seconds;
}

TEST(MediaList, CanvasElementOfAnAsset) {
    const QSizeF canvas(1280, 720);
    // The image is given a duration of 4 on purpose: the element made from it must still have no
    // videoDuration, because the type decides and not the recorded value.
    MediaAsset image = asset("Logo.png", Type::image, 4.0);
    image.width = 800;
    image.height = 600;
    const CanvasElement fromImage = canvasElementForAsset(image, canvas);
    EXPECT_EQ(fromImage.type, CanvasElement::ElementType::image);
    EXPECT_EQ(fromImage.displayName, "Logo.png");
    EXPECT_EQ(fromImage.assetURL, image.url);
    EXPECT_FALSE(fromImage.videoDuration);

    // Audio and camera recordings become video elements just as videos do; there is no separate
    // element type for them here. The asset supplies the duration, while start time 0, 30 frames a
    // second, no rotation and full opacity are the same for all three.
    for (Type type : {Type::video, Type::cameraRecording, Type::audio}) {
        const CanvasElement clip = canvasElementForAsset(asset("c", type, 12.5), canvas);
        EXPECT_EQ(clip.type, CanvasElement::ElementType::video);
        EXPECT_EQ(clip.videoDuration, 12.5);
        EXPECT_EQ(clip.videoStartTime, 0.0);
        EXPECT_EQ(clip.videoFrameRate, 30.0f);
        EXPECT_EQ(clip.rotation, 0.0);
        EXPECT_EQ(clip.opacity, 1.0);
        EXPECT_TRUE(clip.isAspectRatioLocked);
    }
    // An unknown duration stays unknown on the element instead of turning into 0.
    const MediaAsset plain = asset("c");
    EXPECT_FALSE(canvasElementForAsset(plain, canvas).videoDuration);
    // Each call makes a new id, so adding the same asset twice gives two elements that can be told
    // apart.
    EXPECT_NE(canvasElementForAsset(plain, canvas).id, canvasElementForAsset(plain, canvas).id);
    // The first letter is raised and the rest lowered, so the inner capital of "cameraRecording"
    // is lost.
    EXPECT_EQ(capitalizedMediaTypeName(Type::cameraRecording), "Camerarecording");
    EXPECT_EQ(capitalizedMediaTypeName(Type::video), "Video");
}

// "Add to Canvas" puts the whole picture on the canvas: centred, at its own size when it fits,
// else shrunk with its proportions kept.
TEST(MediaList, AddedMediaLiesWhollyOnTheCanvasCentred) {
    // Width and height are optional separately, because a record may hold just one of them. One
    // without the other counts as no size, as the row with 800 and no height shows.
    struct Case {
        QSizeF canvas;
        std::optional<double> width, height;
        QSizeF size;
    };
    // The smaller of the two ratios sets the scale, and nothing is enlarged. 1000 x 2000 on 1280 x
    // 720 gives 1.28 and 0.36, so 0.36 is used and the result is 360 x 720. 4000 x 500 gives 0.32,
    // hence 1280 x 160. The default 300 x 200 on a 200 x 100 canvas is halved to 150 x 100.
    const Case cases[] = {
        {{1280, 720}, 800, 600, {800, 600}},          // fits: its own size, no longer half off the canvas
        {{1280, 720}, 1920, 1080, {1280, 720}},       // larger, same shape: the canvas's size
        {{1280, 720}, 1000, 2000, {360, 720}},        // taller than the canvas
        {{1280, 720}, 4000, 500, {1280, 160}},        // wider than the canvas
        {{1280, 720}, 800, std::nullopt, {300, 200}}, // no size: the default
        {{200, 100}, std::nullopt, std::nullopt, {150, 100}}, // the default shrunk too
        {{1920, 1080}, 1280, 720, {1280, 720}},
    };
    for (const Case& k : cases) {
        MediaAsset a = asset("Picture", Type::image);
        a.width = k.width;
        a.height = k.height;
        const CanvasElement element = canvasElementForAsset(a, k.canvas);
        // Names the row in any failure below; -1 stands for a missing width or height.
        SCOPED_TRACE(QStringLiteral("%1 x %2 on %3 x %4")
                         .arg(k.width.value_or(-1))
                         .arg(k.height.value_or(-1))
                         .arg(k.canvas.width())
                         .arg(k.canvas.height())
                         .toStdString());
        EXPECT_EQ(element.size, k.size);
        // An element's position is its centre, not its top left corner, so the rectangle below has
        // to step back by half the size. The 360 x 720 picture sits at 640, 360 and starts at x =
        // 460.
        EXPECT_EQ(element.position, QPointF(k.canvas.width() / 2, k.canvas.height() / 2));
        const QRectF bounds(element.position - QPointF(element.size.width() / 2, element.size.height() / 2),
                            element.size);
        // contains accepts shared edges, which the rows that fill the canvas completely need.
        EXPECT_TRUE(QRectF(QPointF(0, 0), k.canvas).contains(bounds));
    }
}

// A still has no length: its row and its details show none, even when its record holds 0.
TEST(MediaList, ImagesShowNoDuration) {
    // shown is the expected result, empty where no duration may appear. A video recorded with 0
    // still shows 0; for an image the same 0 is dropped.
    struct Case {
        Type type;
        std::optional<double> duration, shown;
    };
    const Case cases[] = {
        {Type::image, 0.0, std::nullopt}, {Type::image, std::nullopt, std::nullopt},
        {Type::video, 0.0, 0.0},          {Type::video, 65.0, 65.0},
        {Type::audio, 2.0, 2.0},          {Type::cameraRecording, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        const MediaAsset a = asset("a", k.type, k.duration);
        EXPECT_EQ(shownMediaDuration(a), k.shown) << MediaAsset::rawValue(k.type).toStdString();
        MediaAssetRow row(a, false);
        // The row's spoken name must agree with shownMediaDuration. The asset is called just "a",
        // so the word "duration" can come from nowhere but the row's own text.
        EXPECT_EQ(row.accessibleName().contains("duration"), k.shown.has_value())
            << row.accessibleName().toStdString();
    }
}

// ---- Drag payload ----

struct PayloadCase {
    // Also supplies the test's name through the generator at the end of the table.
    const char* what;
    QString name;
    Type type;
    std::optional<double> duration, width, height;
    QByteArray expected; // empty: the encoding fails
};

class DragPayloadBytes : public testing::TestWithParam<PayloadCase> {};

TEST_P(DragPayloadBytes, AreWrittenExactly) {
    const PayloadCase& c = GetParam();
    MediaAsset a = asset(c.name, c.type, c.duration);
    // Replaces the helper's url with a path that contains a space, so that the percent encoding is
    // part of the bytes compared.
    a.url = QUrl::fromLocalFile(QStringLiteral("/home/a/Media/My Clip.mov"));
    a.width = c.width;
    a.height = c.height;
    const std::optional<QByteArray> bytes = DragPayload::fromMediaAsset(a).encode();
    // The caller owns the returned mime data, and the smart pointer frees it on the early return
    // as well.
    std::unique_ptr<QMimeData> data(makeDragMimeData(a));
    ASSERT_TRUE(data->hasFormat("text/plain"));
    ASSERT_EQ(data->urls(), QList<QUrl>{a.url}) << "the file travels whatever the text";
    // When the values cannot be encoded, the drag still offers text/plain, but with no bytes in
    // it. The file url checked above is not affected, so the drop can still deliver the file.
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(bytes);
        EXPECT_TRUE(data->data("text/plain").isEmpty());
        return;
    }
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, c.expected);
    EXPECT_EQ(data->data("text/plain"), c.expected);
    // What the canvas reads back is what was written.
    const std::optional<DragPayload> back = DragPayload::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, c.name);
    // The decoded url has lost the JSON escapes before its slashes but keeps %20: it is the url's
    // encoded text, not a file path.
    EXPECT_EQ(back->url, "file:///home/a/Media/My%20Clip.mov");
    EXPECT_EQ(back->duration, c.duration);
}

// The keys come in a fixed order: name, type, url, duration, width, height. Missing values are
// left out instead of being written as null, and width and height go together: 640 without a
// height writes neither. A NaN or an infinite number makes the whole encoding fail, since JSON has
// no way to write one.
INSTANTIATE_TEST_SUITE_P(
    DragPayload, DragPayloadBytes,
    testing::Values(
        PayloadCase{
            "slash and quotes", "A/B \"cut\"", Type::video, 12.5, 1920, 1080,
            R"({"name":"A\/B \"cut\"","type":"video","url":"file:\/\/\/home\/a\/Media\/My%20Clip.mov",)"
            R"("duration":12.5,"width":1920,"height":1080})"},
        PayloadCase{
            "missing height", "Cam", Type::cameraRecording, 0.1, 640, std::nullopt,
            R"({"name":"Cam","type":"cameraRecording","url":"file:\/\/\/home\/a\/Media\/My%20Clip.mov",)"
            R"("duration":0.1})"},
        PayloadCase{"no duration", "tone", Type::audio, std::nullopt, std::nullopt, std::nullopt,
                    R"({"name":"tone","type":"audio","url":"file:\/\/\/home\/a\/Media\/My%20Clip.mov"})"},
        PayloadCase{"non-finite duration", "bad", Type::video, std::nan(""), 10, 10, {}},
        PayloadCase{"infinite width",
                    "bad",
                    Type::image,
                    std::nullopt,
                    std::numeric_limits<double>::infinity(),
                    10,
                    {}}),
    [](const testing::TestParamInfo<PayloadCase>& param) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "no duration"
        // becomes "no_duration". Names must also stay different from each other after the
        // replacement.
        std::string name = param.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
        return name;
    });

TEST(DragPayloadDecode, ARecordNestedTooDeeplyIsRefusedBeforeItIsParsed) {
    // A drop from another program carries whatever text it likes: 50,000 brackets before the
    // next key exhausted the stack while the record was parsed.
    const QByteArray deep = QByteArray(50000, '[') + QByteArray(50000, ']');
    const QByteArray tail = R"("type":"image","url":"file:\/\/\/home\/a\/A.png"})";
    EXPECT_FALSE(DragPayload::decode(R"({"name":)" + deep + "," + tail));
    // The object's own brace is one level, so maxNestingDepth - 1 arrays inside it reach the limit
    // exactly and must still be read. The unknown key "extra" is skipped and does not spoil the
    // record.
    const QByteArray limit =
        QByteArray(json::maxNestingDepth - 1, '[') + "1" + QByteArray(json::maxNestingDepth - 1, ']');
    const std::optional<DragPayload> withinLimit =
        DragPayload::decode(R"({"name":"A","extra":)" + limit + "," + tail);
    ASSERT_TRUE(withinLimit);
    EXPECT_EQ(withinLimit->url, "file:///home/a/A.png");
}

// ---- Which deletions may remove the file ----

TEST(MediaList, OnlyTheMediaFoldersOwnUnusedFilesAreRemoved) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString media = root.filePath("Media");
    ASSERT_TRUE(QDir().mkpath(media));
    ASSERT_TRUE(QDir().mkpath(root.filePath("Elsewhere")));
    // Creates a real file below root and returns its url. The files have to exist, because a path
    // with nothing behind it is refused too, as gone.mov shows further down.
    auto make = [&](const QString& relative) {
        QFile file(root.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return QUrl::fromLocalFile(root.filePath(relative));
    };
    const QUrl own = make("Media/A.mov");
    const QUrl outside = make("Elsewhere/B.mov");
    const QUrl shared = make("Media/C.mov");
    // The link lies in the media folder but leads to a file outside it, so looking at the folder
    // part of its path is not enough.
    ASSERT_TRUE(QFile::link(outside.toLocalFile(), media + "/link.mov"));
    const QUrl sneaky = QUrl::fromLocalFile(media + "/../Elsewhere/B.mov");

    MediaAsset a = asset("A");
    a.url = own;
    MediaAsset sharing = asset("C1");
    sharing.url = shared;
    MediaAsset sharing2 = asset("C2");
    // The same file as C.mov, spelled with an extra "./". The two assets must be seen to share it
    // although their urls differ as text.
    sharing2.url = QUrl::fromLocalFile(media + "/./C.mov");
    const std::vector<MediaAsset> others = {sharing, sharing2};

    EXPECT_TRUE(mayRemoveMediaFile(a, media, others, {}));
    EXPECT_FALSE(mayRemoveMediaFile(a, media, others, {own})) << "an element still shows it";
    EXPECT_FALSE(mayRemoveMediaFile(a, QString(), others, {})) << "no media folder";
    // "Med" is the beginning of the text "Media", so a plain comparison of leading characters
    // would accept it; the match has to end at a folder boundary.
    EXPECT_FALSE(mayRemoveMediaFile(a, root.filePath("Med"), others, {})) << "a prefix is no folder";
    EXPECT_FALSE(mayRemoveMediaFile(sharing, media, others, {})) << "another asset names the same file";
    const std::vector<MediaAsset> alone = {sharing};
    EXPECT_TRUE(mayRemoveMediaFile(sharing, media, alone, {})) << "the same id is the asset itself";
    // Each url fails for its own reason: a file outside the folder, a path that leaves it through
    // "..", a link to the outside, a file that does not exist, and an address that is not a local
    // file. No other asset or element is passed in, so nothing else can cause the refusal.
    for (const QUrl& url :
         {outside, sneaky, QUrl::fromLocalFile(media + "/link.mov"), QUrl::fromLocalFile(media + "/gone.mov"),
          QUrl("https://example.com/Media/A.mov")}) {
        MediaAsset b = asset("B");
        b.url = url;
        EXPECT_FALSE(mayRemoveMediaFile(b, media, {}, {})) << url.toString().toStdString();
    }
}

} // namespace
