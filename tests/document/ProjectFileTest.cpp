/*
 * Checks how a design turns into text and back, from single numbers up to a whole project file.
 * Numbers come first, since the texts of easings, colours and points are built from them. Tracks
 * are then written out of a live controller, whole projects go through encode and decode, and the
 * last tests hold the stored golden file against the design built in code. Errors are checked
 * together with the path they name. Tests that need a damaged or extended design change their own
 * copy of the golden one, so none depends on another's changes.
 */
#include "DocumentTestSupport.h"
#include "GoldenProject.h"
#include "animation/AnimationController.h"
#include "document/KeysNotRead.h"
#include "document/NumberText.h"
#include "document/Project.h"
#include "document/ProjectData.h"
#include "document/TemplateRegistry.h"
#include "document/TrackRebuild.h"
#include "document/ValueText.h"

#include <gtest/gtest.h>
#include <random>

using namespace tavrello;
using tavrello::test::keysOf;

// The text is the shortest that reads back to the same double, and a whole number keeps a point
// and a zero. Exponents take over at both ends: 0.0001 is written out while 1e-05 is not, and 1e15
// becomes 1e+15. Minus zero keeps its sign, and one third needs sixteen digits.
TEST(NumberTextTest, ShortestRoundTripWithPointZeroAndExponents) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {640.0, "640.0"},
        {36.0, "36.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {-12.25, "-12.25"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e15, "1e+15"},
        {1e20, "1e+20"},
        {123456.789, "123456.789"},
        {1.0 / 3.0, "0.3333333333333333"},
        {2.5e-300, "2.5e-300"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(numberText(value), text) << value;

    // Every double reads back bit for bit.
    std::mt19937_64 random(42);
    // The seed is fixed, so a failing value comes back on the next run. Raw bit patterns spread
    // over the whole range of exponents, which values drawn evenly from an interval would not.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // A pattern whose exponent bits are all ones is an infinity or a NaN. That is about one
        // draw in 2048, so some ten of the 20000 are passed over; parseNumber refuses such values
        // by design, as the next test shows.
        if (!std::isfinite(value))
            continue;
        const auto back = parseNumber(numberText(value));
        ASSERT_TRUE(back) << numberText(value);
        // The bytes are compared because == takes 0.0 and -0.0 for equal and would let a lost sign
        // through.
        ASSERT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << numberText(value);
    }
}

TEST(NumberTextTest, ParsingIsStrictAndFinite) {
    EXPECT_EQ(parseNumber(std::string_view("640.0")), 640.0);
    EXPECT_EQ(parseNumber(std::string_view("1e-05")), 1e-05);
    EXPECT_EQ(parseNumber(std::string_view("+2")), 2.0);
    EXPECT_EQ(parseNumber(std::string_view("-.5")), -0.5);
    // The whole text has to be one number: a space at either end, a trailing letter, a comma or a
    // second sign refuses it. 1e999 is well formed but beyond the largest double, about 1.8e308,
    // so it gives no value instead of infinity.
    for (const char* bad :
         {"", " 1", "1 ", "0.5x", "1,5", "+-1", "++1", "+", "nan", "inf", "-inf", "1e999", "0x10"})
        EXPECT_EQ(parseNumber(std::string_view(bad)), std::nullopt) << bad;
}

TEST(ValueTextTest, EasingTextsReadBack) {
    struct Case {
        const char* text;
        EasingFunction easing;
    };
    // Names match in either case, and an unknown one such as "ease-in" falls back to linear. For a
    // curve, empty pieces between commas are dropped before counting: "1,,2,3,4" leaves four and
    // reads, "1,2,3" leaves three and gives linear. A piece that is no number counts as 0 and the
    // others stand. A "]" in place of the closing parenthesis is accepted, and the last piece
    // still reads as 0.4.
    const Case cases[] = {
        {"linear", EasingFunction::linear()},
        {"EaseInOut", EasingFunction::easeInOut()},
        {"EASEIN", EasingFunction::easeIn()},
        {"easeinout", EasingFunction::easeInOut()},
        {"easeOut", EasingFunction::easeOut()},
        {"Bounce", EasingFunction::bounce()},
        {"elastic", EasingFunction::elastic()},
        {"spring", EasingFunction::spring()},
        {"sine", EasingFunction::sine()},
        {"ease-in", EasingFunction::linear()},
        {"", EasingFunction::linear()},
        {"customCubicBezier(0.42, 0, 0.58, 1)", EasingFunction::customCubicBezier(0.42, 0, 0.58, 1)},
        {"customCubicBezier(1,2,3)", EasingFunction::linear()},
        {"customCubicBezier(a,b,c,d)", EasingFunction::customCubicBezier(0, 0, 0, 0)},
        {"customCubicBezier(1,,2,3,4)", EasingFunction::customCubicBezier(1, 2, 3, 4)},
        {"CUSTOMCUBICBEZIER(0.25,0.1,0.25,1.0)", EasingFunction::customCubicBezier(0.25, 0.1, 0.25, 1)},
        {"customCubicBezier(0.1,0.2,0.3,0.4]", EasingFunction::customCubicBezier(0.1, 0.2, 0.3, 0.4)},
        {"customCubicBezier(", EasingFunction::linear()},
        // Pieces that are not finite count as 0, so no curve can produce NaN values.
        {"customCubicBezier(nan,1,inf,1e999)", EasingFunction::customCubicBezier(0, 1, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseEasingFunction(QString::fromUtf8(c.text)), c.easing) << c.text;

    // The writer has one form whatever spelling was read: no spaces after the commas, and numbers
    // as numberText gives them, so 1 comes out as 1.0.
    EXPECT_EQ(easingText(EasingFunction::customCubicBezier(0.25, 0.1, 0.25, 1.0)),
              QStringLiteral("customCubicBezier(0.25,0.1,0.25,1.0)"));
    EXPECT_EQ(easingText(EasingFunction::easeInOut()), QStringLiteral("easeInOut"));

    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> range(-2.0, 2.0);
    // Control points from -2 to 2 lie partly outside 0 to 1, so this also shows that they are kept
    // unclamped. C++ leaves open in which order the four arguments draw their numbers; that does
    // no harm, as a curve is compared with its own reading.
    for (int i = 0; i < 1000; ++i) {
        const auto e =
            EasingFunction::customCubicBezier(range(random), range(random), range(random), range(random));
        const auto back = parseEasingFunction(easingText(e));
        ASSERT_EQ(back.x1(), e.x1());
        ASSERT_EQ(back.y1(), e.y1());
        ASSERT_EQ(back.x2(), e.x2());
        ASSERT_EQ(back.y2(), e.y2());
    }
}

TEST(ValueTextTest, ColourTextsReadBackOrGiveWhite) {
    // The frame is stricter than for easings: the prefix must be lower case and the closing
    // parenthesis present, or the result is white. Inside it the pieces follow the same rules:
    // "1,,0,0,1" leaves four and reads, "1,0,0" leaves three and gives white, and "x" or "inf"
    // counts as 0 while the other components stand.
    const std::pair<const char*, Color> cases[] = {
        {"rgba(0.2,0.5,0.9,1.0)", Color{0.2, 0.5, 0.9, 1.0}},
        {"rgba(1,,0,0,1)", Color{1, 0, 0, 1}},
        {"rgba( 1 , 0 , 0 , 0.5 )", Color{1, 0, 0, 0.5}},
        {"rgba(x,0,0,1)", Color{0, 0, 0, 1}},
        {"rgba(1,0,0)", Color::white()},
        {"RGBA(1,0,0,1)", Color::white()},
        {"rgba(1,0,0,1", Color::white()},
        {"rgba()", Color::white()},
        {"", Color::white()},
        {"rgba(inf,0,0,1)", Color{0, 0, 0, 1}},
    };
    for (const auto& [text, color] : cases)
        EXPECT_EQ(parseColor(QString::fromUtf8(text)), color) << text;
    EXPECT_EQ(colorValueText(Color{0.2, 0.5, 0.9, 1.0}), QStringLiteral("rgba(0.2,0.5,0.9,1.0)"));
}

TEST(ValueTextTest, ValueTextsOfEveryType) {
    EXPECT_EQ(pointValueText(QPointF(640, 360)), QStringLiteral("{640.0,360.0}"));
    EXPECT_EQ(sizeValueText(QSizeF(120, 120)), QStringLiteral("{120.0,120.0}"));
    EXPECT_EQ(numberValueText(24), QStringLiteral("24.0"));
    EXPECT_EQ(pointArrayValueText({QPointF(0, 0), QPointF(10, 5)}), QStringLiteral("[{0.0,0.0},{10.0,5.0}]"));
    EXPECT_EQ(pointArrayValueText({}), QStringLiteral("[]"));
    // The small negative coordinate is written with an exponent, which the point reader has to
    // take. QPointF compares approximately, so this checks the form of the text; exact digits are
    // the business of the number tests.
    EXPECT_EQ(CanvasElement::parsePoint(pointValueText(QPointF(0.1, -1e-05))), QPointF(0.1, -1e-05));
}

TEST(TrackSerialisationTest, WritesEveryTypeAndSkipsEmptyTracks) {
    AnimationController controller;
    auto point = controller.addTrack<QPointF>(QStringLiteral("A_position"), [](const QPointF&) {});
    // The keyframe at 1.5 is added before the one at 0, yet is expected at index 1 of the written
    // track: the output goes by time, not by the order of adding.
    point->addKeyframe({1.5, QPointF(10, 5), EasingFunction::customCubicBezier(0.42, 0, 0.58, 1)});
    point->addKeyframe({0, QPointF(640, 360), EasingFunction::easeInOut()});
    controller.addTrack<double>(QStringLiteral("B_opacity"), [](const double&) {})->addKeyframe({0, 0.5, {}});
    controller.addTrack<CGFloat>(QStringLiteral("C_fontSize"), [](const CGFloat&) {})
        ->addKeyframe({0, CGFloat(24), {}});
    controller.addTrack<Color>(QStringLiteral("D_color"), [](const Color&) {})
        ->addKeyframe({0, Color{0.2, 0.5, 0.9, 1}, {}});
    controller.addTrack<QSizeF>(QStringLiteral("E_size"), [](const QSizeF&) {})
        ->addKeyframe({0, QSizeF(120, 120), {}});
    controller.addTrack<QString>(QStringLiteral("F_text"), [](const QString&) {})
        ->addKeyframe({0, QStringLiteral("Hi, {there}"), {}});
    // An empty point list is still a value, so this track has a keyframe and is written with "[]".
    // H_rotation below has no keyframe and is left out: eight tracks go in and seven come out.
    controller.addTrack<PointArray>(QStringLiteral("G_path"), [](const PointArray&) {})
        ->addKeyframe({0, PointArray{}, {}});
    controller.addTrack<double>(QStringLiteral("H_rotation"), [](const double&) {}); // no keyframes

    const auto tracks = serializeTracks(controller);
    ASSERT_EQ(tracks.size(), 7u);
    // The stored type names differ from the C++ ones: QPointF is written as CGPoint, QSizeF as
    // CGSize. double and CGFloat keep separate names although their value texts look alike, so the
    // name is what tells the two kinds of track apart.
    EXPECT_EQ(tracks[0].valueType, QStringLiteral("CGPoint"));
    ASSERT_EQ(tracks[0].keyframes.size(), 2u);
    EXPECT_EQ(tracks[0].keyframes[0],
              (KeyframeData{0, QStringLiteral("{640.0,360.0}"), QStringLiteral("easeInOut")}));
    EXPECT_EQ(tracks[0].keyframes[1], (KeyframeData{1.5, QStringLiteral("{10.0,5.0}"),
                                                    QStringLiteral("customCubicBezier(0.42,0.0,0.58,1.0)")}));
    EXPECT_EQ(tracks[1].valueType, QStringLiteral("Double"));
    EXPECT_EQ(tracks[1].keyframes[0].value, QStringLiteral("0.5"));
    EXPECT_EQ(tracks[2].valueType, QStringLiteral("CGFloat"));
    EXPECT_EQ(tracks[2].keyframes[0].value, QStringLiteral("24.0"));
    EXPECT_EQ(tracks[3].valueType, QStringLiteral("Color"));
    EXPECT_EQ(tracks[3].keyframes[0].value, QStringLiteral("rgba(0.2,0.5,0.9,1.0)"));
    EXPECT_EQ(tracks[4].valueType, QStringLiteral("CGSize"));
    EXPECT_EQ(tracks[5].valueType, QStringLiteral("String"));
    // The comma and the braces, which separate coordinates in point values, are stored here
    // without escaping.
    EXPECT_EQ(tracks[5].keyframes[0].value, QStringLiteral("Hi, {there}"));
    EXPECT_EQ(tracks[6].valueType, QStringLiteral("[CGPoint]"));
    EXPECT_EQ(tracks[6].keyframes[0].value, QStringLiteral("[]"));
    // The keyframe was given {} as its easing, and a default-made easing is written out as linear
    // instead of being left empty.
    EXPECT_EQ(tracks[6].keyframes[0].easing, QStringLiteral("linear"));
}

TEST(ProjectDataTest, KeysFollowTheDeclaredOrder) {
    const ProjectData data = test::goldenProject();
    const Json json = data.toJson();
    // The keys are compared in the order toJson writes them, which is not alphabetical:
    // audioLayers would then come first. The golden file is compared byte for byte further down,
    // so moving a field here changes that file too.
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"elements", "tracks", "duration", "canvasWidth", "canvasHeight",
                                        "mediaAssets", "audioLayers", "canvasPreferences"}));
    EXPECT_EQ(keysOf(json["tracks"][0]), (std::vector<std::string>{"id", "valueType", "keyframes"}));
    EXPECT_EQ(keysOf(json["tracks"][0]["keyframes"][0]),
              (std::vector<std::string>{"time", "value", "easing"}));
    EXPECT_EQ(keysOf(json["canvasPreferences"]),
              (std::vector<std::string>{"showGrid", "gridSize", "gridColorR", "gridColorG", "gridColorB",
                                        "gridColorA", "canvasBgColorR", "canvasBgColorG", "canvasBgColorB",
                                        "canvasBgColorA"}));
    ProjectData without = data;
    without.canvasPreferences.reset();
    // Settings that are not there leave the key out altogether; no null is written in its place.
    EXPECT_FALSE(without.toJson().contains("canvasPreferences"));
}

TEST(ProjectDataTest, SnapshotsAreCompactAndFilesPretty) {
    const ProjectData data = test::goldenProject();
    const QByteArray compact = data.encode(ProjectData::Format::compact);
    const QByteArray pretty = data.encode(ProjectData::Format::pretty);
    // This holds although the golden design has a line break inside an element's text, because
    // JSON writes that as a backslash and an n.
    EXPECT_FALSE(compact.contains('\n'));
    EXPECT_TRUE(compact.startsWith("{\"elements\":[{\"id\":"));
    EXPECT_TRUE(pretty.startsWith("{\n  \"elements\": [\n    {\n"));
    EXPECT_EQ(ProjectData::decode(compact).toJson(), ProjectData::decode(pretty).toJson());
}

// Compact text, written a record at a time, is to the byte the whole tree's: with and without
// elements, tracks, media, layers and canvas settings; a number that is not finite is named
// where it lies, in elements and tracks too.
TEST(ProjectDataTest, CompactTextIsTheWholeTreesText) {
    const ProjectData golden = test::goldenProject();
    ProjectData empty;
    ProjectData noPreferences = golden;
    noPreferences.canvasPreferences.reset();
    ProjectData onlyElements = golden;
    onlyElements.tracks.clear();
    onlyElements.mediaAssets.clear();
    onlyElements.audioLayers.clear();
    ProjectData onlyTracks = golden;
    onlyTracks.elements.clear();
    // If the golden design lost one of these sections, a variant above would no longer differ from
    // it there, and the comparison would pass without having tested that section.
    ASSERT_FALSE(golden.elements.empty() || golden.tracks.empty() || golden.mediaAssets.empty() ||
                 golden.audioLayers.empty() || !golden.canvasPreferences);
    // Pointers, since an initializer_list of ProjectData would copy the designs into it.
    for (const ProjectData* data : std::initializer_list<const ProjectData*>{&golden, &empty, &noPreferences,
                                                                             &onlyElements, &onlyTracks}) {
        const std::string whole = data->toJson().dump();
        EXPECT_EQ(data->encode(ProjectData::Format::compact).toStdString(), whole);
    }

    // Gives an empty path when nothing is thrown, so a missing error fails the comparisons below
    // instead of going unnoticed.
    const auto pathOfError = [](const ProjectData& data) {
        try {
            data.encode(ProjectData::Format::compact);
        } catch (const EncodingError& e) {
            return e.codingPath();
        }
        return QString();
    };
    ProjectData badElement = golden;
    // Although compact text is written record by record, the path must still carry the index of
    // the record in its list. The duration further down lies outside the lists and is named by its
    // bare key.
    badElement.elements[1].rotation = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(pathOfError(badElement), QStringLiteral("elements[1].rotation"));
    ProjectData badKeyframe = golden;
    badKeyframe.tracks[2].keyframes[0].time = std::numeric_limits<double>::infinity();
    EXPECT_EQ(pathOfError(badKeyframe), QStringLiteral("tracks[2].keyframes[0].time"));
    ProjectData badDuration = golden;
    badDuration.duration = std::numeric_limits<double>::infinity();
    EXPECT_EQ(pathOfError(badDuration), QStringLiteral("duration"));
}

TEST(ProjectDataTest, ReadersAcceptAnyOrderExtraKeysAndWhitespace) {
    Json json = test::goldenProject().toJson();
    Json reordered = Json::object();
    std::vector<std::string> keys = keysOf(json);
    // Walking the keys backwards puts canvasPreferences first and elements last, so a reader that
    // counted on the written order would fail.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        reordered[*it] = json[*it];
    reordered["somethingNew"] = {1, 2, 3};
    reordered["elements"][0]["extra"] = "ignored";
    const std::string text = reordered.dump(7);
    const ProjectData back = ProjectData::decode(QByteArray::fromStdString("\r\n\t " + text + "\n\n"));
    // The extra keys went into the copy, not into json, so equality means that they were ignored
    // and that the rest survived both the reversed order and the odd spacing.
    EXPECT_EQ(back.toJson(), json);
}

// What a save would drop of a file: the keys its reader does not take, wherever they stand.
// Nothing of a file the editor wrote (the golden file, every template), however it is spaced;
// keys holding null are absent to the reader and count as nothing.
TEST(ProjectDataTest, KeysNotReadNameWhatASaveWouldDrop) {
    // The function needs the raw text as well as what the reader made of it: a key the reader
    // passed over is no longer in the decoded data, and only the text still shows it.
    const auto notRead = [](const Json& json) {
        const std::string text = json.dump();
        const QByteArray bytes(text.data(), qsizetype(text.size()));
        return keysNotRead(bytes, ProjectData::decode(bytes));
    };
    const Json golden = test::goldenProject().toJson();
    EXPECT_EQ(notRead(golden), QStringList());
    const QByteArray goldenFile = test::readAll(test::goldenProjectPath());
    // The stored file has line breaks and indentation, while the helper above passes compact text;
    // neither may report a key.
    EXPECT_EQ(keysNotRead(goldenFile, ProjectData::decode(goldenFile)), QStringList());
    for (const char* id : {"grid-template", "hero-template", "video-showcase-template"})
        EXPECT_EQ(notRead(TemplateRegistry::templateForID(id)->toJson()), QStringList()) << id;

    Json extra = golden;
    extra["somethingNew"] = {1, 2, 3};
    extra["elements"][1]["glowRadius"] = 4;
    extra["tracks"][0]["keyframes"][0]["overshoot"] = true;
    extra["canvasPreferences"]["gridStyle"] = "dots";
    extra["elements"][0]["futureField"] = nullptr;
    // The list follows the text, not the assignments above: somethingNew was set first, but as a
    // new key it stands behind canvasPreferences and so comes last. futureField holds null and is
    // missing from the list.
    EXPECT_EQ(notRead(extra), QStringList({"elements[1].glowRadius", "tracks[0].keyframes[0].overshoot",
                                           "canvasPreferences.gridStyle", "somethingNew"}));
    // Text that is not JSON gives an empty list and no exception, so an empty list by itself does
    // not tell that a text was readable.
    EXPECT_EQ(keysNotRead("not json", test::goldenProject()), QStringList());
    // At most the limit, in the file's order.
    Json many = golden;
    // With 80 unknown keys and a limit of 50, thirty go unreported; the list has to begin with the
    // first in the text, unknown0.
    for (int i = 0; i < 80; ++i)
        many["unknown" + std::to_string(i)] = i;
    const std::string text = many.dump();
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    const QStringList limited = keysNotRead(bytes, ProjectData::decode(bytes), 50);
    ASSERT_EQ(limited.size(), 50);
    EXPECT_EQ(limited.front(), "unknown0");
}

TEST(ProjectDataTest, OnlyCanvasPreferencesIsOptional) {
    const Json json = test::goldenProject().toJson();
    for (const char* key :
         {"elements", "tracks", "duration", "canvasWidth", "canvasHeight", "mediaAssets", "audioLayers"}) {
        // A fresh copy per key leaves one key missing at a time, so the path in the error can be
        // checked exactly. ADD_FAILURE notes a missing exception and lets the loop go on to the
        // other keys, where FAIL would leave the test.
        Json damaged = json;
        damaged.erase(key);
        try {
            ProjectData::fromJson(damaged);
            ADD_FAILURE() << key;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), DecodingError::Kind::keyNotFound);
            EXPECT_EQ(e.codingPath(), QString::fromLatin1(key));
        }
    }
    Json without = json;
    without.erase("canvasPreferences");
    EXPECT_FALSE(ProjectData::fromJson(without).canvasPreferences);
    Json partial = json;
    // Optional covers the object as a whole: once it is there it must be complete, and a missing
    // colour component fails instead of taking a default.
    partial["canvasPreferences"].erase("gridColorB");
    EXPECT_THROW(ProjectData::fromJson(partial), DecodingError);
}

TEST(ProjectDataTest, ErrorsNameTheNestedPath) {
    Json json = test::goldenProject().toJson();
    // A number given as text is not converted, even if it would parse. It is reported as a
    // typeMismatch, apart from the keyNotFound of a missing key.
    json["tracks"][3]["keyframes"][1]["time"] = "1.5";
    try {
        ProjectData::fromJson(json);
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.codingPath(), QStringLiteral("tracks[3].keyframes[1].time"));
        EXPECT_EQ(e.kind(), DecodingError::Kind::typeMismatch);
    }
    ProjectData data = test::goldenProject();
    // JSON has no form for infinity, so writing fails as well, with a path in the same style as
    // when reading.
    data.audioLayers[0].volume = std::numeric_limits<double>::infinity();
    try {
        data.toJson();
        FAIL();
    } catch (const EncodingError& e) {
        EXPECT_EQ(e.codingPath(), QStringLiteral("audioLayers[0].volume"));
        EXPECT_EQ(e.message(), QStringLiteral("Invalid value inf at audioLayers[0].volume"));
    }
}

namespace {
// nested(2) gives "[[]]": well formed, so depth is the one thing wrong with it.
QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}
} // namespace

TEST(ProjectDataTest, DeeplyNestedInputFailsWithoutExhaustingTheStack) {
    // 100 KB of brackets: a value nested 50,000 deep followed by another key used to be copied
    // recursively while the parser stored it, and the stack ran out.
    const QByteArray deep = nested(50000);
    // A closed value with another key behind it, a deeper one, brackets that are not closed at
    // all, and 64 braces inside the outer object, which makes 65 levels and so one too many. The
    // last two are not valid JSON either, yet the nesting is what gets reported.
    const QByteArray files[] = {
        "{\"elements\":" + deep + ",\"tracks\":[]}",
        "{\"elements\":" + nested(200000) + "}",
        QByteArray(200000, '['),
        "{\"canvasWidth\":" + QByteArray(json::maxNestingDepth, '{') + "}",
    };
    for (const QByteArray& bytes : files) {
        try {
            ProjectData::decode(bytes);
            ADD_FAILURE() << "decoded " << bytes.left(40).toStdString();
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_TRUE(error.message().contains(QStringLiteral("nested more than 64 levels deep")))
                << error.message().toStdString();
        }
    }

    const ProjectListDecodeResult list =
        decodeProjectList("[{\"id\":" + deep + ",\"name\":\"Poster\"},{\"id\":1}]");
    // A damaged entry is otherwise dropped by itself, but nesting beyond the limit makes the whole
    // list unreadable and returns no projects.
    EXPECT_FALSE(list.isReadable);
    EXPECT_TRUE(list.projects.empty());
    EXPECT_TRUE(list.error.contains(QStringLiteral("nested more than 64 levels deep")))
        << list.error.toStdString();
}

TEST(ProjectDataTest, TheNestingLimitCountsOnlyBracketsOutsideStrings) {
    constexpr int limit = json::maxNestingDepth;
    EXPECT_EQ(json::nestingProblem(nested(limit)), std::nullopt);
    // Objects and arrays count together: one brace and 63 brackets make 64 levels, which is still
    // allowed.
    EXPECT_EQ(json::nestingProblem("{\"a\":" + nested(limit - 1) + "}"), std::nullopt);
    // Brackets in strings, escaped quotes included, are text.
    EXPECT_EQ(json::nestingProblem("[\"" + QByteArray(1000, '[') + "\\\"" + QByteArray(1000, '{') + "\"]"),
              std::nullopt);
    // The two backslashes are one escaped backslash, so the quote behind them ends the string at
    // byte 4. The outer bracket is level 1 and the run starts at byte 5, so its 64th bracket is
    // level 65, at byte 5 + 63 = 68. Taking that quote for an escaped one would count the run as
    // text and miss the problem.
    EXPECT_EQ(json::nestingProblem("[\"\\\\\"" + nested(limit) + "]"),
              QStringLiteral("arrays and objects are nested more than 64 levels deep (at byte %1)")
                  .arg(5 + limit - 1));
    // Bytes count from 0: the brackets at 0 to 63 fill the 64 levels, and the one at 64 is the
    // first too many.
    EXPECT_EQ(json::nestingProblem(nested(limit + 1)),
              QStringLiteral("arrays and objects are nested more than 64 levels deep (at byte 64)"));
    EXPECT_EQ(json::nestingProblem("{\"a\":" + nested(limit) + "}"),
              QStringLiteral("arrays and objects are nested more than 64 levels deep (at byte 68)"));
}

// The reader builds the same tree as the library's own, whatever the shape of the text: nested
// arrays and objects, empty ones, and a key given twice (its last value stands where the first
// one was); and it says where a text stops reading.
TEST(ProjectDataTest, TheJsonReaderBuildsTheLibrarysTreeAndSaysWhereATextStopsReading) {
    const QByteArray texts[] = {
        "{\"a\":{\"x\":1},\"b\":[],\"a\":{\"y\":{\"z\":[1,{\"w\":2},[],{}]}},\"c\":[[{\"d\":{}}]]}",
        "[{},[],[{\"k\":[{\"k\":{\"k\":0}}]}],\"s\",null,true,-1.5e3]",
        "{\"a\":{},\"b\":{},\"a\":{\"c\":{\"d\":[{\"e\":1}]}},\"f\":1}",
        "7",
    };
    for (const QByteArray& text : texts)
        EXPECT_EQ(json::parse(text), Json::parse(text.toStdString())) << text.toStdString();

    // Lines and columns count from 1. In the first text "tru" ends in column 16, and the brace in
    // column 17 stands where an e was due, in element 1 of a. In the last one the array is already
    // closed, and the path still names the element read last, [1].
    const struct {
        const char* text;
        const char* message;
    } broken[] = {
        {"{\"a\":[1,{\"b\":tru}]}", "at line 1, column 17, in a[1].b: invalid literal"},
        {"{\"a\":1,\n\"b\":\"x", "at line 2, column 6, in b: invalid string: missing closing quote"},
        {"[1,2]x", "at line 1, column 6, in [1]: invalid literal; last read: '2]x'; expected end of input"},
    };
    for (const auto& c : broken) {
        try {
            json::parse(c.text);
            ADD_FAILURE() << c.text << " read";
        } catch (const DecodingError& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.message)))
                << error.message().toStdString();
        }
    }
}

TEST(GoldenProjectTest, LoadsIntoTheExpectedElementsAndTracks) {
    const QByteArray bytes = test::readAll(test::goldenProjectPath());
    ASSERT_FALSE(bytes.isEmpty());
    const ProjectData loaded = ProjectData::decode(bytes);
    const ProjectData expected = test::goldenProject();

    // ASSERT leaves the test on a wrong count, before the indexed reads below could run past the
    // end.
    ASSERT_EQ(loaded.elements.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.elements[i], expected.elements[i]) << i;
    EXPECT_EQ(loaded.elements[1].text, QStringLiteral("Hello / \"World\"\nLine two"));
    EXPECT_EQ(loaded.elements[2].position, QPointF(1e-05, 123456.789));
    EXPECT_EQ(loaded.tracks, expected.tracks);
    EXPECT_EQ(loaded.duration, 6.0);
    EXPECT_EQ(loaded.canvasWidth, 1280.0);
    EXPECT_EQ(loaded.canvasHeight, 720.0);
    ASSERT_EQ(loaded.mediaAssets.size(), 1u);
    EXPECT_EQ(loaded.mediaAssets[0].dateAdded, expected.mediaAssets[0].dateAdded);
    EXPECT_EQ(loaded.mediaAssets[0].size(), QSizeF(320, 240));
    ASSERT_EQ(loaded.audioLayers.size(), 1u);
    EXPECT_EQ(loaded.audioLayers[0].waveformColor, (Color{0.0, 0.5, 1.0, 1.0}));
    EXPECT_EQ(loaded.canvasPreferences, expected.canvasPreferences);

    // The keyframe texts read into live tracks with the values they name.
    AnimationController controller;
    // The tracks are rebuilt together with the elements they belong to; the ids looked up below
    // are an element's id, an underscore and the property.
    rebuildTracks(controller, loaded.tracks, loaded.elements);
    const QString t = QStringLiteral("0B6F8A52-6C1E-4E0B-9E54-0A3C4F2D1E02");
    auto position = controller.getTrack<QPointF>(t + QStringLiteral("_position"));
    ASSERT_TRUE(position);
    ASSERT_EQ(position->keyframes().size(), 3u);
    EXPECT_EQ(position->keyframes()[0].easingFunction, EasingFunction::customCubicBezier(0.42, 0, 0.58, 1));
    EXPECT_EQ(position->keyframes()[1].value, QPointF(100, -20.25));
    EXPECT_EQ(controller.getTrack<double>(t + QStringLiteral("_opacity"))->keyframes()[1].value, 1e-05);
    // The first value is the keyframe's, the second the number inside CGFloat, a type of its own
    // that keeps this track distinct from one of double.
    EXPECT_EQ(controller.getTrack<CGFloat>(t + QStringLiteral("_fontSize"))->keyframes()[1].value.value,
              48.0);
    EXPECT_EQ(controller.getTrack<Color>(t + QStringLiteral("_color"))->keyframes()[1].value,
              (Color{1, 0, 0, 1}));
    EXPECT_EQ(controller.getTrack<QSizeF>(t + QStringLiteral("_size"))->keyframes()[0].easingFunction,
              EasingFunction::spring());
}

// After a deliberate change of the file format, regenerate the fixture with
//   TAVRELLO_WRITE_GOLDEN=1 document_model_tests --gtest_filter=GoldenProjectTest.*
// and review its diff.
TEST(GoldenProjectTest, IsWrittenBackByteIdentical) {
    // With the variable set the file is overwritten first, and the checks below read what was just
    // written. The QFile lives in this block so that its destructor closes it and flushes its
    // buffer before the file is read again.
    if (qEnvironmentVariableIsSet("TAVRELLO_WRITE_GOLDEN")) {
        QFile file(test::goldenProjectPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::goldenProject().encode(ProjectData::Format::pretty));
    }
    const QByteArray bytes = test::readAll(test::goldenProjectPath());
    ASSERT_FALSE(bytes.isEmpty());
    // This alone would also pass for an outdated fixture that is still well formed; the last check
    // ties the bytes to the design in code.
    EXPECT_EQ(ProjectData::decode(bytes).encode(ProjectData::Format::pretty), bytes);
    // The fixture is exactly what the writer makes of the design it holds.
    EXPECT_EQ(test::goldenProject().encode(ProjectData::Format::pretty), bytes);
}
