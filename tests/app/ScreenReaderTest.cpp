// What a screen reader finds in the editor window, against what the screen reader guide says
// it finds. Runs in a process of its own (as the application does), with QT_ACCESSIBILITY=1 as
// a desktop sets it when a screen reader is on: Qt builds a widget's accessible interface at
// its first accessibility event and keeps it, so what the first editor of a process exposes is
// what a user hears.

#include "app/DocumentationService.h"
#include "app/ProjectLists.h"
#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "document/AppStateManager.h"
#include "document/CanvasElement.h"
#include "home/HomeBindings.h"

#include <QAccessible>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <vector>

using namespace tavrello;

namespace {

// One object of Qt's accessible tree as an AT-SPI client reads it.
struct AccessibleNode {
    QAccessible::Role role;
    QString name;
    QString description;
    bool invisible;
    QString identifier;
    int depth;
};

void collect(QAccessibleInterface* node, int depth, std::vector<AccessibleNode>& out) {
    if (!node || !node->isValid())
        return;
    out.push_back({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Description),
                   bool(node->state().invisible), node->object() ? node->object()->objectName() : QString(),
                   depth});
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), depth + 1, out);
}

QString listing(const std::vector<AccessibleNode>& tree) {
    QString text;
    for (const AccessibleNode& n : tree)
        text += QString(2 * n.depth, ' ') +
                QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(n.role)) + " \"" +
                n.name + "\" [" + n.description + "]" + (n.invisible ? " (invisible)" : "") +
                (n.identifier.isEmpty() ? QString() : " #" + n.identifier) + '\n';
    return text;
}

// The roles Orca speaks (AT-SPI's, as Qt's bridge maps Qt's roles onto them) that the guide uses.
const std::map<QString, std::vector<QAccessible::Role>>& rolesByAtSpiName() {
    static const std::map<QString, std::vector<QAccessible::Role>> roles{
        {"filler", {QAccessible::Client, QAccessible::Whitespace}},
        {"image", {QAccessible::Graphic}},
        {"panel", {QAccessible::Pane, QAccessible::Grouping}},
        {"push button", {QAccessible::PushButton, QAccessible::ButtonDropDown, QAccessible::ButtonMenu}},
        {"check box", {QAccessible::CheckBox}},
        {"text", {QAccessible::EditableText, QAccessible::TitleBar, QAccessible::HotkeyField}},
        {"label", {QAccessible::StaticText}},
    };
    return roles;
}

// A quoted text of the guide as a pattern: "…" stands for anything.
QRegularExpression quotedPattern(const QString& quoted) {
    QStringList parts = quoted.split(QChar(0x2026));
    for (QString& part : parts)
        part = QRegularExpression::escape(part);
    return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(".*")));
}

// One bullet of the guide's list: • "name", role[, hidden from screen readers][: "hint"] …
struct ExposedItem {
    QString line;
    QString name;
    QString role;
    bool hidden = false;
    std::optional<QString> hint;
};

// The bullets of the guide's section on what the application gives the screen reader, and the
// number of lines there that look like one (so that none is passed over unread).
std::vector<ExposedItem> exposedItems(const QString& guide, int* quotedBullets) {
    const QStringList lines = guide.split('\n');
    const QString rule(41, '-');
    const qsizetype heading = lines.indexOf("WHAT TAVRELLO GIVES THE SCREEN READER");
    std::vector<ExposedItem> items;
    *quotedBullets = 0;
    if (heading < 0 || heading + 1 >= lines.size() || lines[heading + 1] != rule)
        return items;
    static const QRegularExpression bullet(QStringLiteral(
        "^\u2022 \"([^\"]+)\", ([a-z]+(?: [a-z]+)?)(, hidden from screen readers)?(?:: \"([^\"]*)\")?"));
    for (qsizetype i = heading + 2; i < lines.size(); ++i) {
        if (i + 1 < lines.size() && lines[i + 1] == rule)
            break; // the next section
        if (!lines[i].startsWith(QStringLiteral("\u2022 \"")))
            continue;
        ++*quotedBullets;
        const QRegularExpressionMatch m = bullet.match(lines[i]);
        if (!m.hasMatch())
            continue;
        ExposedItem item{lines[i], m.captured(1), m.captured(2), m.hasCaptured(3), std::nullopt};
        if (m.hasCaptured(4))
            item.hint = m.captured(4);
        items.push_back(item);
    }
    return items;
}

bool exposes(const std::vector<AccessibleNode>& tree, const ExposedItem& item) {
    const auto roles = rolesByAtSpiName().find(item.role);
    if (roles == rolesByAtSpiName().end())
        return false;
    const QRegularExpression name = quotedPattern(item.name);
    const std::optional<QRegularExpression> hint =
        item.hint ? std::optional(quotedPattern(*item.hint)) : std::nullopt;
    for (const AccessibleNode& node : tree) {
        if (std::find(roles->second.begin(), roles->second.end(), node.role) == roles->second.end())
            continue;
        if (!name.match(node.name).hasMatch() || (hint && !hint->match(node.description).hasMatch()))
            continue;
        if (node.invisible == item.hidden)
            return true;
    }
    return false;
}

// What a user operates: a screen reader says its name, else only its role ("push button"). A
// scroll bar is the exception: it is spoken by its role, orientation and position.
bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::HotkeyField:
        return true;
    default:
        return false;
    }
}

// The controls without a name, shown and hidden alike (a hidden one shows in another state), one
// listing line each.
QString unnamedControls(const std::vector<AccessibleNode>& tree) {
    std::vector<AccessibleNode> unnamed;
    for (const AccessibleNode& node : tree)
        if (isControl(node.role) && node.name.trimmed().isEmpty())
            unnamed.push_back({node.role, node.name, node.description, node.invisible, node.identifier, 0});
    return listing(unnamed);
}

std::optional<bool> readerLightSystem() {
    return false;
}

} // namespace

TEST(ScreenReaderGuide, WhatItSaysTheEditorExposesIsInQtsAccessibleTree) {
    ASSERT_EQ(qgetenv("QT_ACCESSIBILITY"), QByteArray("1"));
    QSettings().clear();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    {
        AppStateManager appState(nullptr, readerLightSystem);
        TavrelloApp app(appState);
        app.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window()));
        // The home screen's New Project sheet, the first thing a new user fills in.
        app.homeBindings().setCreatingNewProject(true);
        QWidget* sheet = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            sheet = app.window()->findChild<QWidget*>("new-project-sheet");
            return sheet && sheet->isVisible();
        }));
        std::vector<AccessibleNode> sheetTree;
        collect(QAccessible::queryAccessibleInterface(sheet), 0, sheetTree);
        EXPECT_TRUE(unnamedControls(sheetTree).isEmpty()) << "unnamed controls of the New Project sheet:\n"
                                                          << unnamedControls(sheetTree).toStdString();
        app.homeBindings().setCreatingNewProject(false);

        app.projects().createNewProject("Reader", "Design");
        auto* editor = qobject_cast<DesignCanvas*>(app.rootView()->currentWidget());
        ASSERT_NE(editor, nullptr);
        // A selected rectangle: the timeline shows its keyframe editor and lanes.
        CanvasElement box(CanvasElement::ElementType::rectangle, QPointF(200, 150), QSizeF(120, 80), "Box");
        editor->controller().addElementToCanvas(box, "Add Rectangle");
        editor->controller().selectElement(box.id);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* lane = editor->findChild<QWidget*>("keyframe-lane");
            return lane && lane->isVisible();
        }));

        std::vector<AccessibleNode> tree;
        collect(QAccessible::queryAccessibleInterface(app.window()), 0, tree);
        const QString treeText = listing(tree);
        std::cout << "Accessible tree of the editor window:\n" << treeText.toStdString() << std::flush;

        EXPECT_TRUE(unnamedControls(tree).isEmpty()) << "unnamed controls of the editor:\n"
                                                     << unnamedControls(tree).toStdString();

        int quotedBullets = 0;
        const std::vector<ExposedItem> items = exposedItems(
            DocumentationService::content(DocumentationType::voiceOverCompatibility), &quotedBullets);
        EXPECT_EQ(int(items.size()), quotedBullets) << "a bullet of the guide's list is not in its form";
        EXPECT_GE(items.size(), 15u) << "the guide lists what the canvas and the timeline expose";
        for (const ExposedItem& item : items) {
            EXPECT_TRUE(rolesByAtSpiName().count(item.role)) << "unknown role: " << item.line.toStdString();
            EXPECT_TRUE(exposes(tree, item)) << "the guide says: " << item.line.toStdString();
        }
        // The painted layers are children of the canvas, ahead of the element views.
        const auto at = [&](const QString& identifier) {
            return std::find_if(tree.begin(), tree.end(),
                                [&](const AccessibleNode& n) { return n.identifier == identifier; });
        };
        const auto content = at("canvas-content");
        ASSERT_NE(content, tree.end());
        ASSERT_LT(content + 3, tree.end());
        EXPECT_EQ((content + 1)->identifier.toStdString(), "canvas-grid");
        EXPECT_EQ((content + 2)->identifier.toStdString(), "canvas-boundary");
        EXPECT_EQ((content + 3)->identifier.toStdString(), "canvas-background");
        for (int i = 1; i <= 3; ++i)
            EXPECT_EQ((content + i)->depth, content->depth + 1);
    }
    qputenv("HOME", previousHome);
    QSettings().clear();
}
