/*
 * Feeds small hand-made project lists to the ProjectBrowsing functions and compares the outcome
 * with literal expectations. Two parameterized suites hold tables for ordering and for searching,
 * and plain tests cover what a table of names cannot show, such as stability by id and edits to a
 * list. Sorting and editing change the vector passed in, while filtering returns a new one, so
 * tests copy a list before sorting it if they still need the original.
 */
#include "home/ProjectBrowsing.h"
#include "HomeTestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tavrello;
using tavrello::test::namesOf;
using tavrello::test::project;

namespace {

// The label only documents the table row; the generated test name uses the index instead.
struct OrderCase {
    const char* what;
    std::vector<Project> input;
    // Expected names after sortByName. The Recent order needs no field of its own, because the
    // input order is the expectation.
    QStringList nameOrder;
};

class ProjectOrder : public ::testing::TestWithParam<OrderCase> {};

} // namespace

// The Recent page keeps the recent list's own order (the order the projects were last opened or
// changed in), whatever their stars and stored dates; All Projects puts starred first, then
// sorts by name.
TEST_P(ProjectOrder, RecentKeepsTheListsOrderAndAllIsStarredFirstThenByName) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(namesOf(ProjectBrowsing::filteredRecent(c.input, QString())), namesOf(c.input));
    // The parameter is const and sorting works in place, hence the copy.
    std::vector<Project> byName = c.input;
    ProjectBrowsing::sortByName(byName);
    EXPECT_EQ(namesOf(byName), c.nameOrder);
}

// In the star group case "c" and "a" are starred, so they lead as a, c and are followed by b, d.
// The name generator uses the index because the labels contain spaces and punctuation, which test
// names do not allow.
INSTANTIATE_TEST_SUITE_P(
    Table, ProjectOrder,
    ::testing::Values(OrderCase{"empty", {}, {}},
                      OrderCase{"names by collation; an older date stays where the list has it",
                                {project(1, "beta", 10), project(2, "Alpha", 30), project(3, "gamma", 20)},
                                {"Alpha", "beta", "gamma"}},
                      OrderCase{"a starred project does not go ahead on the Recent page",
                                {project(1, "Later", 100), project(2, "Starred", 1, true)},
                                {"Starred", "Later"}},
                      OrderCase{"each star group sorted on its own",
                                {project(1, "d", 4), project(2, "c", 3, true), project(3, "b", 2),
                                 project(4, "a", 1, true)},
                                {"a", "c", "b", "d"}},
                      OrderCase{"equal keys keep list order",
                                {project(1, "Same", 5), project(2, "Other", 5), project(3, "Same", 5)},
                                {"Other", "Same", "Same"}}),
    [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

// The names are equal, so only the ids reveal the order. 7, 3, 9 is neither rising nor falling, so
// a hidden tie-break on id would show up here.
TEST(ProjectOrderStability, EqualEntriesKeepTheirIdsInListOrder) {
    std::vector<Project> list{project(7, "Same", 5), project(3, "Same", 5), project(9, "Same", 5)};
    ProjectBrowsing::sortByName(list);
    // Relies on the helper giving the same id for the same number, whatever the name.
    EXPECT_EQ(list[0].id, project(7, "").id);
    EXPECT_EQ(list[1].id, project(3, "").id);
    EXPECT_EQ(list[2].id, project(9, "").id);
}

TEST(ProjectOrderCollation, NamesCompareByLocaleNotByCodePoint) {
    // A default-constructed QLocale takes the current default, which is kept here to be put back.
    // The default is shared by the whole process, so leaving it changed would affect later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::vector<Project> list{project(1, "zebra"), project(2, "Zoo"), project(3, "apple"),
                              project(4, "Écru")};
    ProjectBrowsing::sortByName(list);
    QLocale::setDefault(previous);
    // Code-point order would put "Zoo" and "Écru" apart from their letters.
    EXPECT_EQ(namesOf(list), (QStringList{"apple", "Écru", "zebra", "Zoo"}));
}

namespace {
// The text serves both as the filter and as the words quoted in the status message.
struct SearchCase {
    const char* text;
    QStringList matches;
    const char* status;
};
class ProjectSearch : public ::testing::TestWithParam<SearchCase> {};
} // namespace

TEST_P(ProjectSearch, FiltersByNameIgnoringCaseAndCountsMatches) {
    const SearchCase& c = GetParam();
    // "abc" is found at the start of "ABCD" and in the middle of "xabcx". The double space in "two
    // spaces" lets a query of two spaces match that entry alone, which shows that the query is not
    // trimmed.
    const std::vector<Project> all{project(1, "ABCD"), project(2, "Other"), project(3, "xabcx"),
                                   project(4, "two  spaces"), project(5, "Straße")};
    const std::vector<Project> found = ProjectBrowsing::filtered(all, c.text);
    EXPECT_EQ(namesOf(found), c.matches);
    EXPECT_EQ(ProjectBrowsing::searchStatusMessage(qsizetype(found.size()), c.text),
              QString::fromUtf8(c.status));
}

// A count of 1 takes "project", while 0 and 2 take "projects". The message quotes the query as
// typed, so "OTH" keeps its capitals although it matched "Other".
INSTANTIATE_TEST_SUITE_P(
    Table, ProjectSearch,
    ::testing::Values(SearchCase{"abc", {"ABCD", "xabcx"}, "Found 2 projects matching 'abc'"},
                      SearchCase{"OTH", {"Other"}, "Found 1 project matching 'OTH'"},
                      SearchCase{"nothing", {}, "Found 0 projects matching 'nothing'"},
                      SearchCase{"  ", {"two  spaces"}, "Found 1 project matching '  '"},
                      SearchCase{"straße", {"Straße"}, "Found 1 project matching 'straße'"}),
    [](const auto& caseInfo) { return "case" + std::to_string(caseInfo.index); });

TEST(ProjectSearchEmpty, AnEmptyTextKeepsEveryProject) {
    // The list is in neither name order nor newest-first order, so a function that sorted by
    // either would not return b, a. Only filteredAll is expected to reorder it.
    const std::vector<Project> all{project(1, "b", 1), project(2, "a", 2)};
    EXPECT_EQ(namesOf(ProjectBrowsing::filtered(all, QString())), (QStringList{"b", "a"}));
    EXPECT_EQ(namesOf(ProjectBrowsing::filteredRecent(all, QString())), (QStringList{"b", "a"}));
    EXPECT_EQ(namesOf(ProjectBrowsing::filteredAll(all, QString())), (QStringList{"a", "b"}));
}

TEST(ProjectStatus, CountsAllProjectsWithSingularAndPlural) {
    struct Case {
        qsizetype count;
        const char* text;
    };
    // 11 is there to show that the singular depends on the whole number and not on its last digit.
    for (const Case& c : {Case{0, "No projects available"}, Case{1, "1 project available"},
                          Case{2, "2 projects available"}, Case{11, "11 projects available"}})
        EXPECT_EQ(ProjectBrowsing::statusMessage(c.count), QString(c.text)) << c.count;
}

TEST(ProjectListEdits, RemoveEveryEntryAndReplaceOnlyTheFirst) {
    // The id 1 stands at both ends with different names, so both must go and only "b" stays. The
    // second call finds nothing left and returns false.
    std::vector<Project> list{project(1, "a"), project(2, "b"), project(1, "a again")};
    EXPECT_TRUE(ProjectBrowsing::removeAll(list, project(1, "").id));
    EXPECT_EQ(namesOf(list), QStringList{"b"});
    EXPECT_FALSE(ProjectBrowsing::removeAll(list, project(1, "").id));

    // Entries are matched by id: the second one shares it under another name and must keep both
    // its name and its star value.
    std::vector<Project> twice{project(1, "a"), project(1, "a copy")};
    Project starred = project(1, "a", 0, true);
    EXPECT_TRUE(ProjectBrowsing::replaceFirst(twice, starred));
    EXPECT_TRUE(twice[0].isStarred);
    EXPECT_FALSE(twice[1].isStarred);
    EXPECT_EQ(twice[1].name, QString("a copy"));
    // An id that is not in the list is reported with false.
    EXPECT_FALSE(ProjectBrowsing::replaceFirst(twice, project(5, "absent")));
}
