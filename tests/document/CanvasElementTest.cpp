/*
 * Checks the stored JSON form of a canvas element, its text parsers and its identity. Most tests
 * start from one sample element, write it, alter a key or a field, and read it back. Reading is
 * strict for most keys and reports the failing key through the error's coding path, while a
 * damaged colour or asset address falls back instead of failing the element. Writing refuses
 * numbers that are not finite, so such values are stopped in both directions.
 */
#include "document/CanvasElement.h"
#include "DocumentTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tavrello;
using tavrello::test::keysOf;

namespace {

// Scale, font size, text, colour and the aspect lock differ from their defaults, so a field lost
// on the way shows up as a difference. The fixed id lets the stored text be compared exactly.
CanvasElement sampleElement() {
    CanvasElement e(CanvasElement::ElementType::text, QPointF(640, 360), QSizeF(0.5, 2),
                    QStringLiteral("Title"));
    e.id = test::uuid("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    e.rotation = 12.5;
    e.opacity = 0.75;
    e.scale = 2;
    e.color = Color{0.1, 0.2, 0.3, 0.4};
    e.text = QStringLiteral("Hello");
    e.textAlignment = TextAlignment::center;
    e.fontSize = 36;
    e.isAspectRatioLocked = false;
    return e;
}

} // namespace

TEST(CanvasElementTest, StoredFormHasKeysInDeclaredOrderAndShortestNumberTexts) {
    CanvasElement e = sampleElement();
    Json json = e.toJson();
    // The order matters as well as the names, so the Json type has to keep keys as they were
    // inserted.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"id", "type", "position", "size", "rotation", "opacity",
                                                      "scale", "color", "text", "textAlignment", "fontSize",
                                                      "displayName", "isAspectRatioLocked"}));
    EXPECT_EQ(json["id"], "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(json["type"], "Text");
    // Whole numbers keep a fraction digit, so 640 becomes "640.0". A pair is stored as a single
    // text, not as an array.
    EXPECT_EQ(json["position"], "640.0,360.0");
    EXPECT_EQ(json["size"], "0.5,2.0");
    EXPECT_EQ(json["textAlignment"], "center");
    EXPECT_EQ(keysOf(json["color"]), (std::vector<std::string>{"r", "g", "b", "a", "colorSpaceName"}));
    EXPECT_EQ(json["color"]["colorSpaceName"], sRGBColorSpaceName().toStdString());

    // The key is written only when the element has an asset, and then last; the space in the path
    // is percent-encoded.
    e.assetURL = QUrl::fromLocalFile(QStringLiteral("/tmp/My Clip.mov"));
    json = e.toJson();
    EXPECT_EQ(keysOf(json).back(), "assetURL");
    EXPECT_EQ(json["assetURL"], "file:///tmp/My%20Clip.mov");
}

TEST(CanvasElementTest, RoundTripKeepsEveryStoredFieldButVideoTiming) {
    CanvasElement e = sampleElement();
    e.type = CanvasElement::ElementType::video;
    e.assetURL = QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mov"));
    // The three timing values are not part of the stored form, so they come back as no duration,
    // start 0 and 30 frames a second.
    e.videoDuration = 12.0;
    e.videoStartTime = 3.0;
    e.videoFrameRate = 24.0f;
    e.color = Color{1.25, -0.1, 0.3, 1.0}; // extended sRGB survives unclamped

    const CanvasElement back = CanvasElement::fromJson(e.toJson());
    EXPECT_EQ(back.videoDuration, std::nullopt);
    EXPECT_EQ(back.videoStartTime, 0.0);
    EXPECT_EQ(back.videoFrameRate, 30.0f);
    // Resets just those three and compares whole elements, so any other field that gets lost fails
    // the test.
    CanvasElement expected = e;
    expected.videoDuration.reset();
    expected.videoStartTime = 0.0;
    expected.videoFrameRate = 30.0f;
    EXPECT_EQ(back, expected);
}

TEST(CanvasElementTest, OptionalKeysTakeTheirDefaults) {
    Json json = sampleElement().toJson();
    // The sample holds scale 2 and font size 36, so the 1 and 16 expected below can only be the
    // defaults.
    json.erase("scale");
    json.erase("fontSize");
    json.erase("color");
    const CanvasElement e = CanvasElement::fromJson(json);
    EXPECT_EQ(e.scale, 1.0);
    EXPECT_EQ(e.fontSize, 16.0);
    EXPECT_EQ(e.color, CanvasElement::defaultColor());
    EXPECT_EQ(e.assetURL, std::nullopt);

    // A malformed colour falls back to blue instead of failing the element.
    json = sampleElement().toJson();
    json["color"] = Json{{"r", 1}, {"g", 0}, {"b", 0}}; // no "a"
    EXPECT_EQ(CanvasElement::fromJson(json).color, CanvasElement::defaultColor());
    json["color"] = "red";
    EXPECT_EQ(CanvasElement::fromJson(json).color, CanvasElement::defaultColor());
}

TEST(CanvasElementTest, StoredColourSpacesAreHonoured) {
    Json json = sampleElement().toJson();
    // Without a space name, or with an unknown one, the components are taken as sRGB unchanged.
    // These fractions are exact in binary, so plain equality is enough.
    json["color"] = Json{{"r", 0.25}, {"g", 0.5}, {"b", 0.75}, {"a", 1}};
    EXPECT_EQ(CanvasElement::fromJson(json).color, (Color{0.25, 0.5, 0.75, 1.0}));
    json["color"]["colorSpaceName"] = "Some Unknown Space";
    EXPECT_EQ(CanvasElement::fromJson(json).color, (Color{0.25, 0.5, 0.75, 1.0}));

    // Display P3 red lies outside sRGB: its extended-sRGB form has a red above 1.
    json["color"] = Json{
        {"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}, {"colorSpaceName", displayP3ColorSpaceName().toStdString()}};
    // P3 red in linear sRGB light is about 1.225 red and -0.042 green. The sRGB curve, mirrored
    // for negative values, turns these into 1.0931 and -0.2267. Clamping to 0..1 would lose the
    // colour.
    const Color p3Red = CanvasElement::fromJson(json).color;
    EXPECT_NEAR(p3Red.red, 1.0931, 1e-3);
    EXPECT_NEAR(p3Red.green, -0.2267, 1e-3);
    EXPECT_NEAR(p3Red.blue, -0.1501, 1e-3);
    // Grey is grey in every RGB space of the same white point.
    json["color"] = Json{{"r", 0.5},
                         {"g", 0.5},
                         {"b", 0.5},
                         {"a", 0.5},
                         {"colorSpaceName", adobeRGBColorSpaceName().toStdString()}};
    // Only the balance of the channels is checked: the two spaces use different tone curves, so
    // 0.5 need not stay 0.5. Alpha is no colour component and passes through unconverted.
    const Color grey = CanvasElement::fromJson(json).color;
    EXPECT_NEAR(grey.red, grey.green, 1e-9);
    EXPECT_NEAR(grey.green, grey.blue, 1e-9);
    EXPECT_EQ(grey.alpha, 0.5);
    // A second spelling of the same space has to be recognised too; read as plain sRGB, red would
    // stay at 0.5 instead of going below zero.
    json["color"]["colorSpaceName"] = "Adobe RGB (1998)";
    json["color"]["g"] = 1;
    EXPECT_LT(CanvasElement::fromJson(json).color.red, 0.0); // Adobe green is wider than sRGB's
}

// A text that reads must give 640 and 360, so the expected numbers need no field. For the others,
// cleaned is the text that remains once the outer decoration is removed, as quoted in the error.
struct PairCase {
    const char* text;
    bool reads;
    const char* cleaned; // for failures
};

class ParsePointTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(ParsePointTest, ReadsOrFailsWithTheCleanedText) {
    const PairCase c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    if (c.reads) {
        // The same text goes through both readers, so points and sizes accept the same forms.
        EXPECT_EQ(CanvasElement::parsePoint(text), QPointF(640, 360));
        EXPECT_EQ(CanvasElement::parseSize(text), QSizeF(640, 360));
        return;
    }
    try {
        CanvasElement::parsePoint(text);
        FAIL() << "should not read";
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        // The parser sees only the text and knows no key, so the path is empty here; reading a
        // whole element adds the key, as the positionBad case below shows.
        EXPECT_EQ(e.codingPath(), QString());
        // The message quotes the text before and after cleaning: " {640} " is reported as ' {640}
        // ' -> '640'.
        EXPECT_EQ(e.description(), QStringLiteral("Invalid CGPoint format after cleaning: '%1' -> '%2'")
                                       .arg(text, QString::fromUtf8(c.cleaned)));
    }
    try {
        CanvasElement::parseSize(text);
        FAIL() << "should not read";
    } catch (const DecodingError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Invalid CGSize format after cleaning: '")));
    }
}

// Braces, round brackets and outer spaces are cleaned away, and the empty part in "640,,360" is
// skipped. Square brackets stay and make the number unreadable. Exactly two numbers must remain,
// so "640" and "1,2,3" both fail, and "1e999" fails because it is too large for a double.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParsePointTest,
    ::testing::Values(PairCase{"640,360", true, ""}, PairCase{"{640, 360}", true, ""},
                      PairCase{"(640,360)", true, ""}, PairCase{"640,,360", true, ""},
                      PairCase{"  640 ,  360 \n", true, ""}, PairCase{"{640.0,360.0}", true, ""},
                      PairCase{"6.4e2,+360", true, ""}, PairCase{"[640,360]", false, "[640,360]"},
                      PairCase{"640;360", false, "640;360"}, PairCase{"1,2,3", false, "1,2,3"},
                      PairCase{"640", false, "640"}, PairCase{"", false, ""},
                      PairCase{" {640} ", false, "640"}, PairCase{"640,36x", false, "640,36x"},
                      // Numbers that are not finite would poison every later save.
                      PairCase{"nan,360", false, "nan,360"}, PairCase{"inf,360", false, "inf,360"},
                      PairCase{"1e999,360", false, "1e999,360"}));

TEST(CanvasElementTest, AlignmentTextsAreExact) {
    EXPECT_EQ(CanvasElement::parseTextAlignment(QStringLiteral("leading")), TextAlignment::leading);
    EXPECT_EQ(CanvasElement::parseTextAlignment(QStringLiteral("center")), TextAlignment::center);
    EXPECT_EQ(CanvasElement::parseTextAlignment(QStringLiteral("trailing")), TextAlignment::trailing);
    try {
        // Matching is case-sensitive, so a capital letter is enough to fail.
        CanvasElement::parseTextAlignment(QStringLiteral("Center"));
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Invalid TextAlignment string: Center"));
    }
}

TEST(CanvasElementTest, KindsAreWrittenAndReadByTheirExactRawValues) {
    // Paired with allElementTypes by index, so both lists must keep the same order and length.
    const char* names[] = {"Rectangle", "Ellipse", "Text", "Image", "Video"};
    for (std::size_t i = 0; i < CanvasElement::allElementTypes.size(); ++i) {
        CanvasElement e = sampleElement();
        e.type = CanvasElement::allElementTypes[i];
        const Json json = e.toJson();
        EXPECT_EQ(json["type"], names[i]);
        EXPECT_EQ(CanvasElement::fromJson(json).type, e.type);
    }
    Json json = sampleElement().toJson();
    // The stored names start with a capital; a lower-case one is an error, not a fallback to some
    // default kind.
    json["type"] = "rectangle";
    EXPECT_THROW(CanvasElement::fromJson(json), DecodingError);
}

// Each case damages one key of an otherwise valid element, so the reported path can only come from
// that damage.
struct BadElementCase {
    const char* name;
    std::function<void(Json&)> damage;
    const char* path;
};

class BadElementTest : public ::testing::TestWithParam<BadElementCase> {};

TEST_P(BadElementTest, FailsNamingTheKey) {
    Json json = sampleElement().toJson();
    GetParam().damage(json);
    try {
        CanvasElement::fromJson(json);
        FAIL() << "should not read";
    } catch (const DecodingError& e) {
        // The path is what lets a user find the broken key in a project file, so it is compared
        // exactly rather than just expecting an error.
        EXPECT_EQ(e.codingPath(), QString::fromUtf8(GetParam().path)) << e.what();
    }
}

// Missing keys, wrong types and unreadable contents all have to name their key. Numbers are not
// converted from text, nor truth values from 1. An optional key such as scale may be absent, but
// once present it must have the right type. The case name becomes part of the test's name, so it
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Damage, BadElementTest,
    ::testing::Values(
        BadElementCase{"missingId", [](Json& j) { j.erase("id"); }, "id"},
        BadElementCase{"badId", [](Json& j) { j["id"] = "not-a-uuid"; }, "id"},
        BadElementCase{"bracedId", [](Json& j) { j["id"] = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"; }, "id"},
        BadElementCase{"rotationText", [](Json& j) { j["rotation"] = "12"; }, "rotation"},
        BadElementCase{"opacityNull", [](Json& j) { j["opacity"] = nullptr; }, "opacity"},
        BadElementCase{"hugeNumber", [](Json& j) { j["rotation"] = std::numeric_limits<double>::infinity(); },
                       "rotation"},
        BadElementCase{"scaleText", [](Json& j) { j["scale"] = "1"; }, "scale"},
        BadElementCase{"positionNumber", [](Json& j) { j["position"] = 5; }, "position"},
        BadElementCase{"positionBad", [](Json& j) { j["position"] = "5"; }, "position"},
        BadElementCase{"missingText", [](Json& j) { j.erase("text"); }, "text"},
        BadElementCase{"alignment", [](Json& j) { j["textAlignment"] = "left"; }, "textAlignment"},
        BadElementCase{"lockNumber", [](Json& j) { j["isAspectRatioLocked"] = 1; }, "isAspectRatioLocked"},
        BadElementCase{"missingName", [](Json& j) { j.erase("displayName"); }, "displayName"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CanvasElementTest, InvalidAssetUrlTextGivesNoAsset) {
    Json json = sampleElement().toJson();
    // A lost link should not cost the user the whole element, so bad text here means no asset
    // instead of an error.
    json["assetURL"] = "not a url";
    EXPECT_EQ(CanvasElement::fromJson(json).assetURL, std::nullopt);
    json["assetURL"] = "";
    EXPECT_EQ(CanvasElement::fromJson(json).assetURL, std::nullopt);
}

TEST(CanvasElementTest, NumbersThatAreNotFiniteCannotBeWritten) {
    CanvasElement e = sampleElement();
    EXPECT_TRUE(e.hasFiniteValues());
    e.rotation = std::numeric_limits<double>::quiet_NaN();
    // Lets a caller ask beforehand instead of catching the error that toJson() throws for the same
    // element.
    EXPECT_FALSE(e.hasFiniteValues());
    try {
        e.toJson();
        FAIL();
    } catch (const EncodingError& error) {
        // The error names the field and gives the value as text, since JSON has no way to write
        // NaN.
        EXPECT_EQ(error.codingPath(), QStringLiteral("rotation"));
        EXPECT_EQ(error.valueText(), QStringLiteral("nan"));
    }
    e = sampleElement();
    e.size = QSizeF(std::numeric_limits<double>::infinity(), 1);
    try {
        e.toJson();
        FAIL();
    } catch (const EncodingError& error) {
        // Width and height share one stored text, so the path can only name the pair.
        EXPECT_EQ(error.codingPath(), QStringLiteral("size"));
    }
    e = sampleElement();
    // A bad colour is forgiven when read but not when written, so a save cannot quietly replace it
    // with the default.
    e.color.alpha = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(e.toJson(), EncodingError);
}

TEST(CanvasElementTest, IdentityAndEquality) {
    const CanvasElement a(CanvasElement::ElementType::rectangle, QPointF(1, 2), QSizeF(3, 4),
                          QStringLiteral("R"));
    const CanvasElement b(CanvasElement::ElementType::rectangle, QPointF(1, 2), QSizeF(3, 4),
                          QStringLiteral("R"));
    // Each construction draws a new id, so two elements built from the same arguments are still
    // different ones.
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    // Copying keeps the id, which is how a copy can stand for the element in the list. Equality
    // compares the other fields too, so changing the opacity alone ends it.
    CanvasElement copy = a;
    EXPECT_EQ(copy, a);
    copy.opacity = 0.5;
    EXPECT_NE(copy, a);
    // The defaults are spelled out here because older assertions compare against defaultColor()
    // and would not notice if that value itself changed.
    EXPECT_EQ(a.color, (Color{0.2, 0.5, 0.9, 1.0}));
    EXPECT_EQ(a.text, QStringLiteral("Text"));
    EXPECT_EQ(a.fontSize, 16.0);
    EXPECT_TRUE(a.isAspectRatioLocked);

    const CanvasElement video =
        CanvasElement::video(QUrl::fromLocalFile(QStringLiteral("/v.mov")), QStringLiteral("V"), QPointF(),
                             QSizeF(10, 10), 1.0, 4.0, 1.0, 25.0f);
    EXPECT_EQ(video.type, CanvasElement::ElementType::video);
    // The last argument is the frame rate; 25 differs from the default of 30, so a dropped
    // argument would be noticed.
    EXPECT_EQ(video.videoFrameRate, 25.0f);
    EXPECT_TRUE(video.isAspectRatioLocked);
}
