/*
 * Checks the naming rules for new projects as plain functions on strings, with no window. Each row
 * of a table goes through both validate, which gives the message under the name field, and
 * resolvedName, which gives the name really used, so the two cannot drift apart. The separate
 * tests cover the numbering and the slug of a project type.
 */
#include "home/NewProjectNames.h"
#include "HomeTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::NewProjectNames;

namespace {

// One row: the names already taken, the text as typed, and what both functions must return. The
// first field only labels a failure.
struct NameCase {
    const char* what;
    QStringList existing;
    QString typed;
    Validation validation;
    QString resolved;
};

class NewProjectNaming : public ::testing::TestWithParam<NameCase> {};

const QString available = QStringLiteral("✓ Name is available");

} // namespace

TEST_P(NewProjectNaming, ValidatesAndResolvesTheTypedName) {
    const NameCase& c = GetParam();
    EXPECT_EQ(validate(c.typed, c.existing), c.validation) << c.what;
    EXPECT_EQ(resolvedName(c.typed, c.existing), c.resolved) << c.what;
}

// Typed text is trimmed before the comparison, stored names are not: " Poster " meets "Poster",
// but a stored "Poster " leaves "Poster" free. Blank input yields an empty Validation and a
// numbered default name. The tests are named by index because gtest does not allow spaces or
// commas in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, NewProjectNaming,
    ::testing::Values(NameCase{"empty, nothing taken", {}, "", {}, "Untitled Project 1"},
                      NameCase{"empty, numbers taken",
                               {"Untitled Project 1", "Untitled Project 2"},
                               "",
                               {},
                               "Untitled Project 3"},
                      NameCase{"spaces only", {"Untitled Project 1"}, "   \n", {}, "Untitled Project 2"},
                      NameCase{"free name is trimmed", {"Other"}, "  Poster \n", {available, true}, "Poster"},
                      NameCase{"taken name suggests 1",
                               {"Poster"},
                               "Poster",
                               {"Name already exists. Suggested: \"Poster 1\"", false},
                               "Poster 1"},
                      NameCase{"taken name skips taken numbers",
                               {"Poster", "Poster 1", "Poster 2"},
                               " Poster ",
                               {"Name already exists. Suggested: \"Poster 3\"", false},
                               "Poster 3"},
                      NameCase{"letter case differs", {"poster"}, "Poster", {available, true}, "Poster"},
                      NameCase{"stored name with a trailing space does not match",
                               {"Poster "},
                               "Poster",
                               {available, true},
                               "Poster"},
                      NameCase{"quotes kept in the suggestion",
                               {"My \"Best\""},
                               "My \"Best\"",
                               {"Name already exists. Suggested: \"My \"Best\" 1\"", false},
                               "My \"Best\" 1"}),
    [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

// Even a free name gets a number here, unlike in resolvedName, which keeps it. Gaps are used: with
// 1 and 3 taken, 2 comes next.
TEST(NewProjectSuggestion, AlwaysNumberedAndFirstFree) {
    EXPECT_EQ(suggestedName("Free", {}), QString("Free 1"));
    EXPECT_EQ(suggestedName("A", {"A 1", "A 3"}), QString("A 2"));
    // Each candidate is formed from the base, not from the previous candidate.
    EXPECT_EQ(suggestedName("A", {"A 1", "A 1 1"}), QString("A 2"));
}

// The search has to go past a long unbroken run: 1 to 2000 are taken, so 2001 is the first free
// number.
TEST(NewProjectSuggestion, ManyTakenNumbersStillEnd) {
    QStringList taken;
    for (int i = 1; i <= 2000; ++i)
        taken.append(QStringLiteral("Busy %1").arg(i));
    EXPECT_EQ(suggestedName("Busy", taken), QString("Busy 2001"));
}

TEST(ProjectTypeSlug, LowerCaseWithDashes) {
    EXPECT_EQ(typeSlug("Design"), QString("design"));
    EXPECT_EQ(typeSlug("Component Library"), QString("component-library"));
}
