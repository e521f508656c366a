/*
 * Checks the records a project is stored as: colours, media assets, audio layers, the project
 * entry and the list of projects. The builders below make small valid records; a test changes one,
 * writes it to JSON, compares the keys in order, reads it back and then damages the JSON to see it
 * refused. Beside the stored form, the tests fix the rules for equality, duplicate layers, frame
 * counts and what is heard. Projects and layers compare by id alone, so round trips have to be
 * checked field by field.
 */
#include "DocumentTestSupport.h"
#include "document/AudioLayer.h"
#include "document/CanvasElement.h"
#include "document/CodableColor.h"
#include "document/Project.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace tavrello;
using tavrello::test::keysOf;

namespace {

// Duration, thumbnail, width and height are left unset, which the test of optional keys relies on.
// The space in the path shows whether the URL is percent-encoded when written.
MediaAsset asset(MediaAsset::MediaType type = MediaAsset::MediaType::video) {
    MediaAsset a;
    a.id = test::uuid("11111111-2222-3333-4444-555555555555");
    a.name = QStringLiteral("Clip");
    a.type = type;
    a.url = QUrl::fromLocalFile(QStringLiteral("/media/clip one.mov"));
    // At this size neighbouring doubles lie about 1.2e-7 apart, so the last digits of the literal
    // are rounded away. The date still has to come back equal, which a text cut to fewer digits
    // would not manage.
    a.dateAdded = Date{724000000.123456789};
    return a;
}

// With the defaults the layer runs from 2.0 to 5.0. The id is new on each call, so two layers made
// here differ even when the rest agrees.
AudioLayer layer(double start = 2.0, double duration = 3.0) {
    AudioLayer l;
    l.id = QUuid::createUuid();
    l.name = QStringLiteral("Beat");
    l.assetURL = QUrl::fromLocalFile(QStringLiteral("/media/beat.m4a"));
    l.startTime = start;
    l.duration = duration;
    l.volume = 0.8;
    l.waveformColor = Color{0.1, 0.2, 0.3, 0.9};
    return l;
}

// The id is the same on each call, unlike that of layer(), so two projects made here count as
// equal. The date is fixed and lies in the past, so a change that stamps the current time moves it
// forward.
Project project() {
    Project p;
    p.id = test::uuid("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    p.name = QStringLiteral("Poster");
    p.thumbnail = QStringLiteral("thumb");
    p.lastModified = Date{723456789.5};
    return p;
}

} // namespace

TEST(StoredColourTest, ElementColourRecordWritesTheSpaceNameOnlyWhenPresent) {
    CanvasElement::CodableColor c{0.1, 0.2, 0.3, 1.0, std::nullopt};
    Json json = c.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"r", "g", "b", "a"}));
    EXPECT_EQ(CanvasElement::CodableColor::fromJson(json), c);
    c.colorSpaceName = QStringLiteral("sRGB");
    EXPECT_EQ(keysOf(c.toJson()).back(), "colorSpaceName");
    // json was made before the space name was set and holds just the four components. Alpha is
    // required like the others and is not taken as 1 when missing.
    json.erase("a");
    EXPECT_THROW(CanvasElement::CodableColor::fromJson(json), DecodingError);
}

TEST(StoredColourTest, WaveformColourRecordRoundTripsUnclamped) {
    // Components outside 0 to 1 have to survive, so neither writing nor reading may clamp them.
    const CodableColor c(Color{1.5, -0.25, 0.5, 0.75});
    const Json json = c.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"red", "green", "blue", "alpha"}));
    EXPECT_EQ(CodableColor::fromJson(json).color(), (Color{1.5, -0.25, 0.5, 0.75}));
    // A colour without an sRGB form is stored as opaque black.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A single NaN component replaces the whole colour, not just that component.
    EXPECT_EQ(CodableColor(Color{nan, 0, 0, 1}), CodableColor(0, 0, 0, 1));
}

TEST(MediaAssetTest, OptionalFieldsAreLeftOutAndRequiredOnesEnforced) {
    MediaAsset a = asset();
    Json json = a.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "name", "type", "url", "dateAdded"}));
    EXPECT_EQ(json["url"], "file:///media/clip%20one.mov");
    a.duration = 4.5;
    a.thumbnail = QStringLiteral("t");
    a.width = 1920;
    a.height = 1080;
    json = a.toJson();
    // Optional keys take their declared places when present: duration and thumbnail go in before
    // dateAdded, not at the end.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "name", "type", "url", "duration", "thumbnail",
                                                      "dateAdded", "width", "height"}));
    const MediaAsset back = MediaAsset::fromJson(json);
    EXPECT_EQ(back.duration, 4.5);
    EXPECT_EQ(back.thumbnail, QStringLiteral("t"));
    EXPECT_EQ(back.size(), QSizeF(1920, 1080));
    EXPECT_EQ(back.url, a.url);
    EXPECT_EQ(back.dateAdded, a.dateAdded);

    json.erase("dateAdded");
    EXPECT_THROW(MediaAsset::fromJson(json), DecodingError);
}

TEST(MediaAssetTest, KindsUseTheirExactRawValues) {
    // The names stand in the order of allMediaTypes, and the loop runs over that array's size. A
    // new kind needs its name added here at the same position, or the loop reads past the end of
    // names.
    const char* names[] = {"video", "audio", "image", "cameraRecording"};
    for (std::size_t i = 0; i < MediaAsset::allMediaTypes.size(); ++i) {
        Json json = asset(MediaAsset::allMediaTypes[i]).toJson();
        EXPECT_EQ(json["type"], names[i]);
        EXPECT_EQ(MediaAsset::fromJson(json).type, MediaAsset::allMediaTypes[i]);
    }
    Json json = asset().toJson();
    // The stored kind is matched by case, unlike the easing names of keyframes, and an unknown one
    // is an error without a fallback.
    json["type"] = "Video";
    EXPECT_THROW(MediaAsset::fromJson(json), DecodingError);
}

TEST(ProjectTest, RoundTripKeepsEveryFieldInDeclaredKeyOrder) {
    Project p = project();
    p.mediaAssets = {asset()};
    p.audioLayers = {layer()};
    p.isStarred = true;
    p.timelineLength = 7.25;
    p.zoomLevel = 1.5;
    p.panOffsetX = -12.5;
    p.panOffsetY = 3;
    const Json json = p.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{
                                "id", "name", "thumbnail", "lastModified", "mediaAssets", "audioLayers",
                                "isStarred", "timelineLength", "zoomLevel", "panOffsetX", "panOffsetY"}));
    EXPECT_EQ(json["lastModified"], 723456789.5);
    // Comparing back with p would prove little, as project equality looks at the id alone; hence
    // the separate checks.
    const Project back = Project::fromJson(json);
    EXPECT_EQ(back.id, p.id);
    EXPECT_EQ(back.name, p.name);
    EXPECT_EQ(back.thumbnail, p.thumbnail);
    EXPECT_EQ(back.lastModified, p.lastModified);
    EXPECT_EQ(back.mediaAssets.size(), 1u);
    EXPECT_EQ(back.audioLayers.size(), 1u);
    EXPECT_EQ(back.audioLayers[0].volume, 0.8);
    EXPECT_TRUE(back.isStarred);
    EXPECT_EQ(back.timelineLength, 7.25);
    EXPECT_EQ(back.zoomLevel, 1.5);
    EXPECT_EQ(back.panOffsetX, -12.5);
    EXPECT_EQ(back.panOffsetY, 3.0);
    // The date is seconds since 2001-01-01 UTC.
    EXPECT_EQ(Date{0}.toQDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // 1e300 seconds is far beyond what a QDateTime can hold, so the conversion has to give an
    // invalid one instead of an overflowed date.
    EXPECT_FALSE(Date{1e300}.toQDateTime().isValid());
}

TEST(ProjectTest, AChosenFileIsStoredOnlyWhenSetAndOnlyAsALocalFile) {
    Project p = project();
    EXPECT_FALSE(p.toJson().contains("fileURL")) << "a project in the projects folder keeps the stored form";
    EXPECT_FALSE(Project::fromJson(p.toJson()).fileURL);

    p.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/a/Beat A2 #1.quennet"));
    const Json json = p.toJson();
    EXPECT_EQ(keysOf(json).back(), "fileURL");
    // The space becomes %20 and the number sign %23; written plainly, the sign would start a
    // fragment and cut the file name short.
    EXPECT_EQ(json["fileURL"], "file:///home/a/Beat%20A2%20%231.quennet");
    EXPECT_EQ(Project::fromJson(json).fileURL, p.fileURL);

    // What no save of the application writes is no file of the project: the entry does not read.
    for (const char* bad :
         {"https://example.com/a.quennet", "", "not a url", "relative/a.quennet", "file:a.quennet"}) {
        // Having the file scheme is not enough: "file:a.quennet" carries it but names a relative
        // path, and is refused like the web address and the empty text.
        Json stored = json;
        stored["fileURL"] = bad;
        EXPECT_THROW(Project::fromJson(stored), DecodingError) << bad;
    }
    Json number = json;
    number["fileURL"] = 3;
    EXPECT_THROW(Project::fromJson(number), DecodingError);
}

TEST(ProjectTest, EqualityAndHashUseTheIdAlone) {
    Project a = project();
    Project b = project();
    b.name = QStringLiteral("Other");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Project>()(a), std::hash<Project>()(b));
    // The set drops the second project because both hash and equality agree on the id. Hashing
    // another field, such as the name, would let equal projects land in it twice.
    std::unordered_set<Project> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}

TEST(ProjectTest, DuplicateAudioLayersAreSkippedByUrlAndStartTime) {
    struct Case {
        double otherStart;
        bool sameFile;
        bool added;
    };
    // With the same file, starts 0.05 apart on either side of 2.0 count as the same layer, while
    // 0.15 apart is a new one. The same start with another file is added, so both conditions must
    // hold for a duplicate. The ids differ in all four cases and play no part.
    for (const Case c :
         {Case{2.05, true, false}, Case{2.15, true, true}, Case{1.95, true, false}, Case{2.0, false, true}}) {
        Project p = project();
        ASSERT_TRUE(p.addAudioLayer(layer(2.0)));
        const Date before = p.lastModified;
        AudioLayer other = layer(c.otherStart);
        if (!c.sameFile)
            other.assetURL = QUrl::fromLocalFile(QStringLiteral("/media/other.m4a"));
        EXPECT_EQ(p.addAudioLayer(other), c.added) << c.otherStart;
        EXPECT_EQ(p.audioLayers.size(), c.added ? 2u : 1u);
        // A refused layer must leave the project as it was, its date included.
        if (!c.added) {
            EXPECT_EQ(p.lastModified, before);
        }
    }
}

TEST(ProjectTest, RemovingAnUnknownLayerOnlyTouchesTheDate) {
    Project p = project();
    p.audioLayers = {layer()};
    const Date before = p.lastModified;
    // The id matches no layer, so the list stays as it is, but the date moves forward all the
    // same.
    p.removeAudioLayer(QUuid::createUuid());
    EXPECT_EQ(p.audioLayers.size(), 1u);
    EXPECT_GT(p.lastModified, before);
    p.removeAudioLayer(p.audioLayers[0].id);
    EXPECT_TRUE(p.audioLayers.empty());
}

TEST(ProjectTest, FrameCountTruncatesAndRefusesWhatDoesNotFit) {
    Project p = project();
    p.timelineLength = 5.0;
    // 5.0 seconds at 29.97 frames is 149.85, which is cut to 149 and not rounded to 150. A product
    // too large for the result, or NaN, gives no count, since converting it to an integer would be
    // undefined.
    EXPECT_EQ(p.frameCount(29.97f), 149);
    p.timelineLength = 1e300;
    EXPECT_EQ(p.frameCount(30.0f), std::nullopt);
    p.timelineLength = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(p.frameCount(30.0f), std::nullopt);
}

TEST(AudioLayerTest, IsMadeOnlyFromAudioAssets) {
    for (auto type :
         {MediaAsset::MediaType::video, MediaAsset::MediaType::image, MediaAsset::MediaType::cameraRecording})
        EXPECT_EQ(AudioLayer::fromMediaAsset(asset(type), 1.0), std::nullopt);
    const auto l = AudioLayer::fromMediaAsset(asset(MediaAsset::MediaType::audio), 1.5);
    ASSERT_TRUE(l);
    // The asset made here has no duration set, and the layer then starts out with 0 instead of
    // being refused.
    EXPECT_EQ(l->duration, 0.0);
    EXPECT_EQ(l->startTime, 1.5);
    EXPECT_EQ(l->volume, 1.0);
    EXPECT_FALSE(l->isMuted);
    EXPECT_TRUE(l->isVisible);
    EXPECT_EQ(l->name, QStringLiteral("Clip"));
}

TEST(AudioLayerTest, ActiveRangeIncludesBothEndsAndLocalTimeStartsAtZero) {
    AudioLayer l = layer(2.0, 3.0);
    // The layer starts at 2.0 and ends at 2.0 + 3.0 = 5.0, and both ends count as active.
    for (double t : {2.0, 3.5, 5.0})
        EXPECT_TRUE(l.isActive(t)) << t;
    for (double t : {1.99, 5.01})
        EXPECT_FALSE(l.isActive(t)) << t;
    // 0.5 lies 1.5 before the start, and the negative offset is raised to 0. For 3.5 the offset is
    // 3.5 - 2.0 = 1.5.
    EXPECT_EQ(l.localTime(0.5), 0.0);
    EXPECT_EQ(l.localTime(3.5), 1.5);
    l.isMuted = true;
    EXPECT_FALSE(l.isActive(3.5));
}

TEST(AudioLayerTest, RoundTripKeepsEveryFieldAndKeyOrder) {
    AudioLayer l = layer();
    // Both flags are set against what a freshly made layer has, so a reader that skipped them and
    // kept its defaults would be noticed.
    l.isMuted = true;
    l.isVisible = false;
    const Json json = l.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "name", "assetURL", "startTime", "duration",
                                                      "volume", "isMuted", "isVisible", "waveformColor"}));
    const AudioLayer back = AudioLayer::fromJson(json);
    EXPECT_EQ(back.id, l.id);
    EXPECT_EQ(back.name, l.name);
    EXPECT_EQ(back.assetURL, l.assetURL);
    EXPECT_EQ(back.startTime, l.startTime);
    EXPECT_EQ(back.duration, l.duration);
    EXPECT_EQ(back.volume, l.volume);
    EXPECT_EQ(back.isMuted, l.isMuted);
    EXPECT_EQ(back.isVisible, l.isVisible);
    EXPECT_EQ(back.waveformColor, l.waveformColor);

    AudioLayer sameId = l;
    sameId.volume = 0.1;
    EXPECT_EQ(sameId, l);

    // Unlike the optional fields of a media asset, these nine must be present; taking away one at
    // a time shows that none falls back to a default.
    for (const char* key : {"id", "name", "assetURL", "startTime", "duration", "volume", "isMuted",
                            "isVisible", "waveformColor"}) {
        Json damaged = json;
        damaged.erase(key);
        EXPECT_THROW(AudioLayer::fromJson(damaged), DecodingError) << key;
    }
    Json badUrl = json;
    badUrl["assetURL"] = "not a url";
    EXPECT_THROW(AudioLayer::fromJson(badUrl), DecodingError);
}

// Solo is written only when set, after isMuted, so that files without solo layers read and
// write byte for byte as before; a file without it reads as not solo, a wrong type fails.
TEST(AudioLayerTest, SoloIsStoredOnlyWhenSetAndReadAsOptional) {
    AudioLayer l = layer();
    Json plain = l.toJson();
    EXPECT_FALSE(plain.contains("isSolo"));
    EXPECT_FALSE(AudioLayer::fromJson(plain).isSolo);
    l.isSolo = true;
    const Json solo = l.toJson();
    EXPECT_EQ(keysOf(solo),
              (std::vector<std::string>{"id", "name", "assetURL", "startTime", "duration", "volume",
                                        "isMuted", "isSolo", "isVisible", "waveformColor"}));
    EXPECT_TRUE(AudioLayer::fromJson(solo).isSolo);
    plain["isSolo"] = false;
    EXPECT_FALSE(AudioLayer::fromJson(plain).isSolo);
    // Being optional excuses a missing key but not a wrong type: text does not read as not solo.
    plain["isSolo"] = "yes";
    EXPECT_THROW(AudioLayer::fromJson(plain), DecodingError);
}

// The one rule of what is heard, which playback and the export share.
TEST(AudioLayerTest, AudibleMeansUnmutedAndSoloWhileAnyLayerIsSolo) {
    // soloInForce is handed in and stands for whether some layer is solo, which anySolo finds out
    // for the whole list. A layer that is not solo falls silent once another is, and a muted one
    // stays silent even if it is solo itself.
    struct Case {
        bool muted, solo, soloInForce, audible;
    };
    for (const Case& c :
         {Case{false, false, false, true}, Case{true, false, false, false}, Case{false, false, true, false},
          Case{false, true, true, true}, Case{true, true, true, false}}) {
        AudioLayer l = layer();
        l.isMuted = c.muted;
        l.isSolo = c.solo;
        EXPECT_EQ(l.isAudible(c.soloInForce), c.audible) << c.muted << c.solo << c.soloInForce;
    }
    std::vector<AudioLayer> layers{layer(), layer()};
    EXPECT_FALSE(AudioLayer::anySolo(layers));
    EXPECT_FALSE(AudioLayer::anySolo({}));
    layers[1].isSolo = true;
    EXPECT_TRUE(AudioLayer::anySolo(layers));
}

TEST(ProjectListTest, DecodesEntryByEntryDroppingOnlyDamagedOnes) {
    Project first = project();
    Project second = project();
    second.id = QUuid::createUuid();
    second.name = QStringLiteral("Second");
    const auto bytes = encodeProjectList({first, second});
    ASSERT_TRUE(bytes);

    Json list = Json::parse(bytes->toStdString());
    Json damaged = list[0];
    damaged.erase("thumbnail");
    // The list now runs Poster, damaged copy, Second, plain text. Two of the four entries read and
    // two are dropped, and Second has to survive the damage in front of it.
    list.insert(list.begin() + 1, damaged);
    list.push_back("not a project");
    const std::string text = list.dump();

    const ProjectListDecodeResult result = decodeProjectList(QByteArray::fromStdString(text));
    EXPECT_TRUE(result.isReadable);
    ASSERT_EQ(result.projects.size(), 2u);
    EXPECT_EQ(result.projects[0].name, QStringLiteral("Poster"));
    EXPECT_EQ(result.projects[1].name, QStringLiteral("Second"));
    EXPECT_EQ(result.droppedEntries, 2);
    EXPECT_TRUE(result.error.contains(QStringLiteral("thumbnail"))) << result.error.toStdString();

    // Here the list itself does not read: the text is empty, cut off or not UTF-8, or, as with
    // "{}", valid JSON that is no array. That is told apart from a readable list with dropped
    // entries by isReadable.
    for (const char* bad : {"", "{", "{}", "[1,", "\xff\xfe"}) {
        const ProjectListDecodeResult none = decodeProjectList(QByteArray(bad));
        EXPECT_FALSE(none.isReadable) << bad;
        EXPECT_TRUE(none.projects.empty());
        EXPECT_FALSE(none.error.isEmpty());
    }
}

TEST(ProjectListTest, AListWithAnUnwritableNumberIsNotEncoded) {
    Project p = project();
    // JSON cannot hold infinity. The whole list is refused, so the project is not silently left
    // out of what gets stored.
    p.zoomLevel = std::numeric_limits<double>::infinity();
    EXPECT_EQ(encodeProjectList({p}), std::nullopt);
}
