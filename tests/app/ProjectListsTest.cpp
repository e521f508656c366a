#include "app/ProjectLists.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/DocumentSession.h"
#include "document/AppStateManager.h"
#include "home/PlaceholderView.h"
#include "home/ProjectFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

using namespace tavrello;

namespace {

class ProjectListsTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().clear(); }
    void TearDown() override { QSettings().clear(); }

    static Project project(const QString& name) { return ProjectLists::makeProject(name, "Design"); }
    static QStringList names(const std::vector<Project>& list) {
        QStringList out;
        for (const Project& p : list)
            out << p.name;
        return out;
    }
    static QByteArray stored(const char* key) { return QSettings().value(key).toByteArray(); }

    // A rename reaches the project's file under the home folder's Documents.
    test::PrivateHome home_;
    AppStateManager appState{nullptr, [] { return std::optional<bool>(false); }};
    ProjectLists lists{appState};
};

} // namespace

TEST_F(ProjectListsTest, FirstRunCreatesThreeSamplesInBothListsInTableOrder) {
    lists.loadProjects();
    EXPECT_EQ(names(lists.recentProjects()),
              (QStringList{"Sample Design Project", "Mobile App Prototype", "Component Library"}));
    EXPECT_EQ(names(lists.userProjects()), names(lists.recentProjects()));
    EXPECT_TRUE(lists.recentProjects()[0].isStarred);
    EXPECT_FALSE(lists.recentProjects()[1].isStarred);
    EXPECT_FALSE(lists.recentProjects()[2].isStarred);
    EXPECT_EQ(lists.recentProjects()[0].thumbnail, QString("design_thumbnail"));
    const double now = Date::now().secondsSinceReferenceDate;
    EXPECT_NEAR(now - lists.recentProjects()[0].lastModified.secondsSinceReferenceDate, 3600, 5);
    EXPECT_NEAR(now - lists.recentProjects()[2].lastModified.secondsSinceReferenceDate, 86400, 5);
    EXPECT_EQ(lists.statusMessage(), QString("3 recent projects"));

    // Stored, and read back on the next start (no new samples).
    ProjectLists again(appState);
    again.loadProjects();
    EXPECT_EQ(again.userProjects().size(), 3u);
    EXPECT_EQ(again.userProjects()[1].id, lists.userProjects()[1].id);
}

TEST_F(ProjectListsTest, StoredFormatIsACompactJsonArrayWithUpperCaseIdsAnd2001Dates) {
    Project p = project("Round Trip");
    p.lastModified = Date{700000000.25};
    p.isStarred = true;
    p.timelineLength = 7.5;
    p.zoomLevel = 1.5;
    p.panOffsetX = -12;
    lists.openProject(p);

    const QByteArray bytes = stored("userProjects");
    ASSERT_FALSE(bytes.contains('\n'));
    const auto json = nlohmann::ordered_json::parse(bytes.toStdString());
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 1u);
    const auto& entry = json[0];
    std::vector<std::string> keys;
    for (auto it = entry.begin(); it != entry.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "thumbnail", "lastModified", "mediaAssets",
                                              "audioLayers", "isStarred", "timelineLength", "zoomLevel",
                                              "panOffsetX", "panOffsetY"}));
    const QString id = QString::fromStdString(entry["id"].get<std::string>());
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id, p.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(entry["lastModified"].get<double>(), 700000000.25);

    ProjectLists again(appState);
    again.loadProjects();
    ASSERT_EQ(again.userProjects().size(), 1u);
    const Project& read = again.userProjects()[0];
    EXPECT_EQ(read.id, p.id);
    EXPECT_EQ(read.name, QString("Round Trip"));
    EXPECT_EQ(read.thumbnail, QString("rectangle.on.rectangle"));
    EXPECT_EQ(read.lastModified, p.lastModified);
    EXPECT_TRUE(read.isStarred);
    EXPECT_EQ(read.timelineLength, 7.5);
    EXPECT_EQ(read.zoomLevel, 1.5);
    EXPECT_EQ(read.panOffsetX, -12.0);
}

TEST_F(ProjectListsTest, RecentListIsMostRecentFirstAndKeepsTen) {
    std::vector<Project> projects;
    for (int i = 0; i < 11; ++i) {
        projects.push_back(project(QString("P%1").arg(i)));
        lists.openProject(projects.back());
    }
    ASSERT_EQ(lists.recentProjects().size(), 10u);
    EXPECT_EQ(lists.recentProjects().front().name, QString("P10"));
    EXPECT_EQ(lists.recentProjects().back().name, QString("P1")); // P0 dropped
    EXPECT_EQ(lists.userProjects().size(), 11u);
    EXPECT_EQ(appState.selectedProject()->id, projects[10].id);

    // Selecting one further down moves it to the front; the others keep their order.
    lists.selectProject(projects[5]);
    EXPECT_EQ(names(lists.recentProjects()).mid(0, 3), (QStringList{"P5", "P10", "P9"}));
    EXPECT_EQ(names(lists.recentProjects()).mid(5, 2), (QStringList{"P6", "P4"}));
    // Selecting the first again changes nothing.
    const QStringList before = names(lists.recentProjects());
    lists.selectProject(projects[5]);
    EXPECT_EQ(names(lists.recentProjects()), before);
    // Opening a known project does not add it again to the user list.
    lists.openProject(projects[0]);
    EXPECT_EQ(lists.userProjects().size(), 11u);
    EXPECT_EQ(lists.recentProjects().front().name, QString("P0"));
}

TEST_F(ProjectListsTest, StatusMessages) {
    lists.updateStatusMessage();
    EXPECT_EQ(lists.statusMessage(), QString("No projects found. Create your first project to get started."));
    const Project only = project("Only");
    lists.openProject(only);
    EXPECT_EQ(lists.statusMessage(), QString("1 recent project"));
    lists.openProject(project("Second"));
    EXPECT_EQ(lists.statusMessage(), QString("2 recent projects"));

    // A project only in the user list: deleting it still saves both lists and recomputes the status.
    QSettings().setValue("recentProjects", QByteArray("[]"));
    ProjectLists userOnly(appState);
    userOnly.loadProjects();
    EXPECT_EQ(userOnly.statusMessage(), QString("No recent projects"));
    userOnly.deleteProject(only);
    EXPECT_EQ(userOnly.userProjects().size(), 1u);
    EXPECT_EQ(stored("recentProjects"), QByteArray("[]"));
    EXPECT_EQ(userOnly.statusMessage(), QString("No recent projects"));
}

TEST_F(ProjectListsTest, ThumbnailsByType) {
    const std::vector<std::pair<QString, QString>> cases = {{"Design", "rectangle.on.rectangle"},
                                                            {"Prototype", "play.rectangle"},
                                                            {"Component Library", "square.grid.3x3"},
                                                            {"Style Guide", "paintbrush"},
                                                            {"design", "doc"},
                                                            {"", "doc"}};
    for (const auto& [type, thumbnail] : cases)
        EXPECT_EQ(ProjectLists::thumbnailName(type), thumbnail) << type.toStdString();
    lists.createNewProject("Proto", "Prototype");
    ASSERT_TRUE(appState.selectedProject());
    EXPECT_EQ(appState.selectedProject()->thumbnail, QString("play.rectangle"));
    EXPECT_EQ(appState.selectedProject()->timelineLength, 5.0);
}

// New Project, Ctrl+N and Open Project give a project its type's symbol name as its thumbnail:
// its tile draws that symbol in white and writes no text (what it draws does not change with
// the font), each type its own symbol. A thumbnail key still writes its caption.
TEST_F(ProjectListsTest, NewProjectTilesDrawTheirTypesSymbolAndNoText) {
    auto drawn = [](PlaceholderView& view, int pointSize) {
        QFont font = view.font();
        font.setPointSize(pointSize);
        view.setFont(font);
        return view.grab().toImage();
    };
    QList<QImage> symbols;
    for (const char* type : {"Design", "Component Library", "Prototype", "Style Guide", "Other"}) {
        const QString key = ProjectLists::makeProject("New", type).thumbnail;
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(PlaceholderView::caption(key).isEmpty());
        EXPECT_TRUE(PlaceholderView::drawsSymbol(key));
        PlaceholderView view(key);
        view.resize(240, 140);
        const QImage small = drawn(view, 9);
        EXPECT_EQ(small, drawn(view, 30)) << "the tile writes a text";
        int white = 0;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x)
                white += qGray(small.pixel(x, y)) > 235;
        EXPECT_GT(white, 60) << "no symbol is drawn";
        for (const QImage& other : std::as_const(symbols))
            EXPECT_NE(small, other) << "two types share a symbol";
        symbols << small;
    }
    PlaceholderView keyed(QStringLiteral("design_thumbnail"));
    keyed.resize(240, 140);
    EXPECT_NE(drawn(keyed, 9), drawn(keyed, 30));
}

TEST_F(ProjectListsTest, RenameStarDeleteAndUpdate) {
    Project p = project("Before");
    p.timelineLength = 9;
    p.isStarred = true;
    p.lastModified = Date{1000};
    lists.openProject(p);
    lists.openProject(project("Other"));

    lists.renameProject(p, "After");
    // A rename is a change: the project leads the recent list again, stars do not move it.
    EXPECT_EQ(names(lists.recentProjects()), (QStringList{"After", "Other"}));
    for (const auto* list : {&lists.recentProjects(), &lists.userProjects()}) {
        const auto it = std::find(list->begin(), list->end(), p);
        ASSERT_NE(it, list->end());
        EXPECT_EQ(it->name, QString("After"));
        EXPECT_GT(it->lastModified.secondsSinceReferenceDate, 1000);
        EXPECT_EQ(it->timelineLength, 9.0);
        EXPECT_TRUE(it->isStarred);
    }
    const Project renamed = *std::find(lists.userProjects().begin(), lists.userProjects().end(), p);
    lists.toggleProjectStar(renamed);
    const Project starred = *std::find(lists.userProjects().begin(), lists.userProjects().end(), p);
    EXPECT_FALSE(starred.isStarred);
    EXPECT_EQ(starred.lastModified, renamed.lastModified);
    lists.toggleProjectStar(lists.recentProjects()[1]);
    EXPECT_EQ(names(lists.recentProjects()), (QStringList{"After", "Other"}));

    // Updating a project that is in neither list adds it nowhere.
    lists.updateProjectInLists(project("Stranger"));
    EXPECT_EQ(lists.userProjects().size(), 2u);

    lists.selectProject(starred);
    lists.deleteProject(starred);
    EXPECT_FALSE(appState.selectedProject().has_value());
    EXPECT_EQ(names(lists.userProjects()), QStringList{"Other"});
    EXPECT_EQ(names(lists.recentProjects()), QStringList{"Other"});
}

// A stored list that cannot be read is kept under another key and never replaced by samples.
TEST_F(ProjectListsTest, DamagedListSurvives) {
    const QByteArray garbage("{not json at all");
    QSettings().setValue("userProjects", garbage);
    lists.loadProjects();
    EXPECT_TRUE(lists.userProjects().empty());
    EXPECT_TRUE(lists.recentProjects().empty()) << "no samples while a stored list exists";
    EXPECT_EQ(stored("userProjectsUnreadable"), garbage);
    EXPECT_EQ(stored("userProjects"), garbage) << "loading writes nothing over it";
    EXPECT_EQ(lists.statusMessage(), QString("No projects found. Create your first project to get started."));

    // A later save overwrites the key, but the backup stays.
    lists.openProject(project("New"));
    EXPECT_EQ(stored("userProjectsUnreadable"), garbage);
}

TEST_F(ProjectListsTest, OneDamagedEntryIsDroppedAndTheOthersKept) {
    lists.openProject(project("Good A"));
    lists.openProject(project("Good B"));
    auto json = nlohmann::ordered_json::parse(stored("userProjects").toStdString());
    json[0].erase("thumbnail");
    const QByteArray damaged = QByteArray::fromStdString(json.dump());
    QSettings().setValue("userProjects", damaged);

    ProjectLists again(appState);
    again.loadProjects();
    EXPECT_EQ(names(again.userProjects()), QStringList{"Good B"});
    EXPECT_EQ(stored("userProjectsUnreadable"), damaged);
}

TEST_F(ProjectListsTest, ZeroStoredBytesReadAsNothingAndGetSamples) {
    QSettings().setValue("recentProjects", QByteArray());
    QSettings().setValue("userProjects", QByteArray());
    lists.loadProjects();
    EXPECT_EQ(lists.userProjects().size(), 3u);
    EXPECT_FALSE(QSettings().contains("recentProjectsUnreadable"));
}

// A first start (nothing stored) and a stored empty value are no damage: nothing is logged as a
// warning and no backup is kept; a damaged list still warns.
TEST_F(ProjectListsTest, NothingStoredYetIsNoErrorButADamagedListIs) {
    static QStringList warnings;
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        bool warns;
    };
    const Case cases[] = {
        {"no key", std::nullopt, false},
        {"empty value", QByteArray(), false},
        {"damaged", QByteArray("[{"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();
        if (c.stored)
            QSettings().setValue("recentProjects", *c.stored);
        warnings.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
                if (type == QtWarningMsg || type == QtCriticalMsg)
                    warnings << message;
            });
        ProjectLists fresh(appState);
        fresh.loadProjects();
        qInstallMessageHandler(previous);
        EXPECT_EQ(!warnings.isEmpty(), c.warns) << warnings.join('\n').toStdString();
        EXPECT_EQ(QSettings().contains("recentProjectsUnreadable"), c.warns);
    }
}

// The editor names the open project after its file and fills in its media; the lists learn them.
TEST_F(ProjectListsTest, ListsLearnTheEditorsNameAndMedia) {
    Project p = project("Café Poster");
    lists.openProject(p);
    Project fromEditor = p;
    fromEditor.name = "Caf Poster_" + p.id.toString(QUuid::WithoutBraces).toUpper();
    MediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.name = "clip.mov";
    asset.type = MediaAsset::MediaType::video;
    asset.url = QUrl::fromLocalFile("/tmp/clip.mov");
    fromEditor.mediaAssets.push_back(asset);
    lists.learnFromEditor(fromEditor);
    EXPECT_EQ(lists.userProjects()[0].name, QString("Café Poster"))
        << "the file form of the same name is not taken";
    ASSERT_EQ(lists.userProjects()[0].mediaAssets.size(), 1u);
    EXPECT_EQ(lists.recentProjects()[0].mediaAssets.size(), 1u);

    fromEditor.name =
        ProjectFileName::safeBaseName(p.name, 255) + "_" + p.id.toString(QUuid::WithoutBraces).toUpper();
    lists.learnFromEditor(fromEditor);
    EXPECT_EQ(lists.userProjects()[0].name, QString("Café Poster"));

    fromEditor.name = "Renamed On Disk_" + p.id.toString(QUuid::WithoutBraces).toUpper();
    lists.learnFromEditor(fromEditor);
    EXPECT_EQ(lists.userProjects()[0].name, QString("Renamed On Disk"));

    ProjectLists again(appState);
    again.loadProjects();
    EXPECT_EQ(again.userProjects()[0].mediaAssets.size(), 1u);
}

// What a rename does with the project's file in the projects folder: it follows the new name
// unless the name gives the same file, there is no file yet, the user chose where it lies, or
// the new name's file is taken (then both files stay and the entry points at the old one).
TEST_F(ProjectListsTest, ARenameTakesTheProjectsFileAlongOrKeepsPointingAtIt) {
    ASSERT_TRUE(QDir().mkpath(home_.documents()));
    const QString elsewhere = QDir(home_.documents()).filePath("Chosen.quennet");
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const struct {
        const char* what;
        const char* before;
        const char* after;
        bool saved;
        bool chosenFile;
        bool newNameTaken;
        bool moves;
    } cases[] = {
        {"a saved project", "Reel", "Reel Two", true, false, false, true},
        {"never saved: no file appears", "Reel", "Reel Two", false, false, false, false},
        {"the same file name", "Reel!", "Reel?", true, false, false, false},
        {"a file the user chose", "Reel", "Reel Two", true, true, false, false},
        {"the new name's file is taken", "Reel", "Reel Two", true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings().clear();
        ProjectLists caseLists{appState};
        Project p = project(c.before);
        if (c.chosenFile)
            p.fileURL = QUrl::fromLocalFile(elsewhere);
        caseLists.openProject(p);
        const QString from = *DocumentSession::projectFileURL(p);
        Project named = p;
        named.name = c.after;
        named.fileURL.reset();
        const QString to = *DocumentSession::projectFileURL(named);
        ASSERT_TRUE(!c.saved || write(from, "saved work"));
        ASSERT_TRUE(!c.newNameTaken || write(to, "another file"));

        const std::optional<QString> problem = caseLists.renameProject(p, c.after);
        EXPECT_EQ(problem.has_value(), c.newNameTaken);
        for (const std::vector<Project>* list : {&caseLists.recentProjects(), &caseLists.userProjects()}) {
            ASSERT_EQ(list->size(), 1u);
            EXPECT_EQ(list->front().name, c.after);
            EXPECT_EQ(list->front().fileURL,
                      c.newNameTaken ? std::optional(QUrl::fromLocalFile(from)) : p.fileURL);
        }
        // Whatever happened, the project's work is in the file its entry finds, and no file
        // is left behind or made.
        const QString kept = *DocumentSession::projectFileURL(caseLists.userProjects().front());
        EXPECT_EQ(test::readAll(kept), c.saved ? QByteArray("saved work") : QByteArray());
        EXPECT_EQ(QFileInfo::exists(from), c.saved && !c.moves);
        EXPECT_EQ(QFileInfo::exists(to), (c.saved && (c.moves || from == to)) || c.newNameTaken);
        EXPECT_TRUE(!c.newNameTaken || test::readAll(to) == "another file");
        QFile::remove(from);
        QFile::remove(to);
        QFile::remove(elsewhere);
    }
}

// A save of the editor is a change of its project: the entry takes the time as its last change
// and leads the recent list, in the stored list too; a close without a save moves nothing.
TEST_F(ProjectListsTest, ASavedProjectLeadsTheRecentListWithTheTimeOfTheChange) {
    Project p = project("Edited");
    p.lastModified = Date{1000};
    lists.openProject(p);
    lists.openProject(project("Opened Later"));
    lists.learnFromEditor(p);
    EXPECT_EQ(names(lists.recentProjects()), (QStringList{"Opened Later", "Edited"}));
    EXPECT_EQ(lists.recentProjects()[1].lastModified.secondsSinceReferenceDate, 1000);

    const double before = Date::now().secondsSinceReferenceDate;
    lists.learnFromEditor(p, true);
    EXPECT_EQ(names(lists.recentProjects()), (QStringList{"Edited", "Opened Later"}));
    for (const Project& entry : {lists.recentProjects()[0], lists.userProjects()[0]})
        EXPECT_GE(entry.lastModified.secondsSinceReferenceDate, before);
    ProjectLists again(appState);
    again.loadProjects();
    EXPECT_EQ(names(again.recentProjects()), (QStringList{"Edited", "Opened Later"}));
}

// A project saved where the user chose (Save As) is found there again after a restart, and
// keeps that file through renaming, starring and what the editor reports.
TEST_F(ProjectListsTest, AProjectSavedElsewhereKeepsItsFileThroughTheStoredLists) {
    Project elsewhere = project("BeatA2");
    elsewhere.fileURL = QUrl::fromLocalFile("/home/someone/Desktop/BeatA2.quennet");
    const Project inFolder = project("BeatA");
    lists.openProject(inFolder);
    lists.openProject(elsewhere);
    Project editorCopy = elsewhere;
    editorCopy.fileURL.reset(); // what the editor reports never moves the file
    lists.learnFromEditor(editorCopy, true);
    lists.renameProject(elsewhere, "Beat A two");
    lists.toggleProjectStar(lists.recentProjects().front());

    ProjectLists restarted{appState};
    restarted.loadProjects();
    for (const auto* list : {&restarted.recentProjects(), &restarted.userProjects()}) {
        ASSERT_EQ(list->size(), 2u);
        const auto it = std::find(list->begin(), list->end(), elsewhere);
        ASSERT_NE(it, list->end());
        EXPECT_EQ(it->name, "Beat A two");
        EXPECT_EQ(it->fileURL, elsewhere.fileURL);
        const auto other = std::find(list->begin(), list->end(), inFolder);
        ASSERT_NE(other, list->end());
        EXPECT_FALSE(other->fileURL);
    }
}

// A file opened again goes to the entry whose file it is, however its path is spelled: a
// project in the projects folder by its own file, one kept elsewhere by its stored place. Lists
// stored before projects kept a place of their own read as they are.
TEST_F(ProjectListsTest, TheEntryOfAFileIsFoundByItsPlaceInListsOldAndNew) {
    const Project inFolder = project("Beat A");
    const QString folderFile = *DocumentSession::projectFileURL(inFolder);
    const QString elsewhereFile = QDir::home().filePath("Desktop/Client Cut.quennet");
    QDir().mkpath(QFileInfo(elsewhereFile).absolutePath());
    for (const QString& file : {folderFile, elsewhereFile}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(QDir::home().filePath("Desktop"), QDir::home().filePath("Linked Desktop")));
    // As a list without places was stored: no "fileURL" key at all.
    const auto entry = [](const Project& p) {
        return QStringLiteral(
                   R"({"id":"%1","name":"%2","thumbnail":"rectangle.on.rectangle",)"
                   R"("lastModified":700000000,"mediaAssets":[],"audioLayers":[],"isStarred":false,)"
                   R"("timelineLength":5,"zoomLevel":1,"panOffsetX":0,"panOffsetY":0})")
            .arg(json::uuidString(p.id), p.name);
    };
    const Project neverSaved = project("Never Saved");
    const QByteArray oldList = ('[' + entry(inFolder) + ',' + entry(neverSaved) + ']').toUtf8();
    QSettings().setValue(ProjectLists::recentProjectsKey, oldList);
    QSettings().setValue(ProjectLists::userProjectsKey, oldList);
    lists.loadProjects();
    ASSERT_EQ(names(lists.userProjects()), (QStringList{"Beat A", "Never Saved"}));
    EXPECT_FALSE(lists.userProjects()[0].fileURL);
    EXPECT_TRUE(
        QSettings().value(QString(ProjectLists::userProjectsKey) + ProjectLists::unreadableSuffix).isNull());

    Project elsewhere = project("Client Cut");
    elsewhere.fileURL = QUrl::fromLocalFile(elsewhereFile);
    lists.openProject(elsewhere);
    ProjectLists restarted{appState};
    restarted.loadProjects();

    const struct {
        QString path;
        std::optional<QUuid> found;
    } cases[] = {
        {folderFile, inFolder.id},
        {QFileInfo(folderFile).absolutePath() + "/./" + QFileInfo(folderFile).fileName(), inFolder.id},
        {elsewhereFile, elsewhere.id},
        {QDir::home().filePath("Linked Desktop/Client Cut.quennet"), elsewhere.id},
        {*DocumentSession::projectFileURL(neverSaved), std::nullopt}, // no file there yet
        {QDir::home().filePath("Desktop/Other.quennet"), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Project> found = restarted.projectWithFile(c.path);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.found) << c.path.toStdString();
    }
}
