/*
 * Pins the exact strings and colours that the home screen helpers derive from keys, names and
 * dates. The checks call static helpers directly, apart from one that builds a card widget to read
 * its object and accessible names. The tests share no state except the process-wide default
 * locale, which the date test swaps and puts back.
 */
#include "HomeTestSupport.h"
#include "home/HomeStyle.h"
#include "home/PlaceholderView.h"
#include "home/TemplateCard.h"

#include <gtest/gtest.h>

using namespace tavrello;

TEST(ThumbnailCaption, DropsTheSuffixAndCapitalisesEachWord) {
    struct Case {
        const char* key;
        const char* caption;
        const char* color;
    };
    // The odd keys fix the edge rules: the suffix match is case-sensitive, so "Design_Thumbnail"
    // keeps it and only has its case changed; a repeated suffix goes entirely, leaving "My"; and a
    // key outside the colour table is gray even when it has a caption.
    for (const Case& c :
         {Case{"design_thumbnail", "Design", "blue"}, Case{"prototype_thumbnail", "Prototype", "green"},
          Case{"style_thumbnail", "Style", "red"}, Case{"component_thumbnail", "Component", "orange"},
          Case{"recording_thumbnail", "Recording", "purple"}, Case{"placeholder", "Placeholder", "gray"},
          Case{"video_thumbnail", "Video", "indigo"}, Case{"animation_thumbnail", "Animation", "pink"},
          Case{"presentation_thumbnail", "Presentation", "mint"},
          // A symbol name (a new project's) is drawn as its symbol: it has no caption.
          Case{"rectangle.on.rectangle", "", "gray"}, Case{"square.grid.3x3", "", "gray"},
          Case{"doc", "", "gray"}, Case{"Design_Thumbnail", "Design_thumbnail", "gray"},
          Case{"my_thumbnail_thumbnail", "My", "gray"}, Case{"two WORDS_thumbnail", "Two Words", "gray"},
          Case{"", "", "gray"}}) {
        EXPECT_EQ(PlaceholderView::caption(c.key), QString(c.caption)) << c.key;
        EXPECT_EQ(PlaceholderView::colorName(c.key), QString(c.color)) << c.key;
        EXPECT_EQ(PlaceholderView::color(c.key), HomeStyle::namedColor(c.color)) << c.key;
    }
}

TEST(NamedColors, TableColoursAreDistinctAndUnknownIsGray) {
    QSet<QRgb> seen;
    for (const char* name : {"blue", "green", "red", "orange", "purple", "gray", "indigo", "pink", "mint"})
        seen.insert(HomeStyle::namedColor(name).rgb());
    // The set merges equal values, so nine entries means no two names share a colour.
    EXPECT_EQ(seen.size(), 9);
    EXPECT_EQ(HomeStyle::namedColor("no such colour"), HomeStyle::namedColor("gray"));
}

TEST(TemplateCardId, ExplicitIdsStayAndEmptyOnesAreMadeFromNameAndType) {
    // Lower-cased name and type are joined with hyphens before "template"; the space inside the
    // name stays.
    EXPECT_EQ(TemplateCard::resolvedId("Grid Template", "Design", ""),
              QString("grid template-design-template"));
    EXPECT_EQ(TemplateCard::resolvedId("Grid Template", "Design", "custom"), QString("custom"));
    TemplateCard card("Grid Template", "Design", "grid-template");
    EXPECT_EQ(card.objectName(), QString("grid-template"));
    EXPECT_EQ(card.accessibleName(), QString("Grid Template Design template"));
}

TEST(MediumDate, HasNoTimeOfDayAndNamesTheYear) {
    // A default-constructed QLocale copies the current default, so it must be taken before the
    // switch for later tests to get it back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString text = HomeStyle::mediumDate(QDateTime(QDate(2026, 12, 14), QTime(15, 30), Qt::LocalTime));
    QLocale::setDefault(previous);
    EXPECT_EQ(text, QString("Dec 14, 2026"));
}
