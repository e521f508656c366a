#include "app/DocumentationService.h"
#include "app/InfoOverlayView.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;

TEST(DocumentationService, TypesRawValuesAndTitles) {
    const auto all = DocumentationService::allCases();
    ASSERT_EQ(all.size(), 3);
    const QStringList raws = {"keyboardShortcuts", "voiceOverCompatibility", "voiceOverTestingChecklist"};
    const QStringList titles = {"Keyboard Shortcuts", "Screen Reader Compatibility",
                                "Screen Reader Testing Checklist"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DocumentationService::rawValue(all[i]), raws[i]);
        EXPECT_EQ(DocumentationService::title(all[i]), titles[i]);
        EXPECT_EQ(DocumentationService::fromRawValue(raws[i]), all[i]);
        EXPECT_FALSE(DocumentationService::content(all[i]).isEmpty());
    }
    EXPECT_FALSE(DocumentationService::fromRawValue("KeyboardShortcuts").has_value());
    EXPECT_FALSE(DocumentationService::fromRawValue("").has_value());
    EXPECT_EQ(DocumentationService::tooltip(DocumentationType::voiceOverCompatibility),
              QString("Learn about screen reader compatibility features"));
}

TEST(DocumentationService, KeyboardShortcutsTextKeepsItsColumns) {
    const DocumentationService service;
    const QString text = service.keyboardShortcutsContent;
    EXPECT_FALSE(text.endsWith('\n'));
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 28);
    EXPECT_EQ(lines[0], QString("TAVRELLO KEYBOARD SHORTCUTS"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QString("TIMELINE NAVIGATION AND KEYFRAME CONTROL"));
    EXPECT_EQ(lines[3], QString(41, '-'));
    EXPECT_EQ(lines[4], QString("P                    Play/Pause animation"));
    EXPECT_EQ(lines[5], QString("←                    Move backward by 0.1 seconds"));
    EXPECT_EQ(lines[8], QString("Delete or Backspace  Delete selected keyframe"));
    EXPECT_EQ(lines[14], QString("GENERAL APPLICATION SHORTCUTS"));
    EXPECT_EQ(lines[16], QString("Ctrl+N               New Project"));
    // The Control key is shown as Qt shows shortcuts, never as another system's Command sign.
    const std::pair<int, QKeySequence> controlRows[] = {
        {16, QKeySequence(Qt::CTRL | Qt::Key_N)},     {17, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {18, QKeySequence(Qt::CTRL | Qt::Key_O)},     {19, QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {20, QKeySequence(Qt::CTRL | Qt::Key_Minus)}, {21, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {22, QKeySequence(Qt::CTRL | Qt::Key_Slash)}, {26, QKeySequence(Qt::CTRL | Qt::Key_A)},
    };
    for (const auto& [row, keys] : controlRows)
        EXPECT_EQ(lines[row].left(21).trimmed(), keys.toString(QKeySequence::NativeText))
            << lines[row].toStdString();
    EXPECT_FALSE(text.contains(QChar(0x2318))) << "a Command sign is left";
    EXPECT_EQ(lines[24], QString("TIMELINE EDITOR CONTROLS"));
    EXPECT_EQ(lines[27], QString("Space                Pan canvas with mouse (click and drag)"));
    // The rows say what the keys do: Shift is not looked at by the timeline's keys, Ctrl+A (the
    // menu's Select All) selects the first element, since the editor keeps one selection, and no
    // R key exists.
    EXPECT_EQ(lines[10], QString("Shift+Tab            Jump to next keyframe (as Tab)"));
    EXPECT_EQ(lines[26].mid(21), QString("Select the first element (one is selected at a time)"));
    EXPECT_FALSE(text.contains(QString("Select all"), Qt::CaseInsensitive))
        << "a promise the key does not keep";
    EXPECT_FALSE(text.contains(QString("\nR  "))) << "a row for an R key that does nothing";
    // Every shortcut row starts its description in column 22 (arrows count as one).
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith('-') || line == line.toUpper())
            continue;
        EXPECT_NE(line[21], QChar(0x20)) << line.toStdString() << " (description must start at column 22)";
        EXPECT_EQ(line[20], QChar(0x20)) << line.toStdString();
    }
    EXPECT_EQ(service.voiceOverCompatibilityContent.section('\n', 0, 0),
              QString("SCREEN READER COMPATIBILITY TESTING FOR TAVRELLO"));
    EXPECT_EQ(service.voiceOverTestingChecklistContent.section('\n', 0, 0),
              QString("SCREEN READER TESTING CHECKLIST FOR TAVRELLO"));
    EXPECT_TRUE(service.voiceOverTestingChecklistContent.contains("\"Corvanta\""));
}

namespace {

struct OverlayFixture {
    QWidget window;
    InfoOverlayView* overlay;
    bool ready = false; // shown, and the fade-in over
    OverlayFixture() {
        window.resize(1000, 750);
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        window.setAutoFillBackground(true);
        overlay = new InfoOverlayView(
            DocumentationService::title(DocumentationType::voiceOverCompatibility),
            DocumentationService::content(DocumentationType::voiceOverCompatibility), 700, 600, &window);
        window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&window);
        overlay->present();
        // The fade-in ends with the panel at its full size.
        ready =
            exposed && QTest::qWaitFor([this] { return overlay->panel()->size() == QSize(700, 600); }, 5000);
    }
};

} // namespace

TEST(InfoOverlayView, CoversTheWindowWithADimmerAndACentredPanel) {
    OverlayFixture f;
    ASSERT_TRUE(f.ready);
    ASSERT_TRUE(f.overlay->isVisible());
    EXPECT_EQ(f.overlay->geometry(), f.window.rect());
    EXPECT_EQ(f.overlay->panel()->size(), QSize(700, 600));
    EXPECT_EQ(f.overlay->panel()->geometry().center(), f.window.rect().center());

    const QImage image = f.window.grab().toImage();
    // Outside the panel: white under black at 40 % opacity.
    const QColor dimmed = image.pixelColor(10, 10);
    EXPECT_NEAR(dimmed.red(), 153, 3);
    EXPECT_NEAR(dimmed.green(), 153, 3);

    // The window follows resizes.
    f.window.resize(1200, 900);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.overlay->geometry() == QRect(0, 0, 1200, 900); }))
        << "the overlay did not follow the window";
    EXPECT_EQ(f.overlay->geometry(), f.window.rect());
}

TEST(InfoOverlayView, DimmerAndCloseButtonAskToHideButThePanelDoesNot) {
    OverlayFixture f;
    ASSERT_TRUE(f.ready);
    QSignalSpy writes(f.overlay, &InfoOverlayView::visibilityWriteRequested);

    QTest::mouseClick(f.overlay, Qt::LeftButton, {}, f.overlay->panel()->geometry().center());
    QTest::mouseClick(f.overlay->textView()->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(writes.count(), 0);

    // On the dimmer: halfway between the window's left edge and the panel.
    const QRect panel = f.overlay->panel()->geometry();
    QTest::mouseClick(f.overlay, Qt::LeftButton, {}, QPoint(panel.left() / 2, panel.center().y()));
    ASSERT_EQ(writes.count(), 1);
    EXPECT_FALSE(writes.at(0).at(0).toBool());
    EXPECT_TRUE(f.overlay->isVisible()); // the owner decides

    f.overlay->closeButton()->click();
    ASSERT_EQ(writes.count(), 2);
    EXPECT_FALSE(writes.at(1).at(0).toBool());

    f.overlay->dismiss();
    EXPECT_FALSE(f.overlay->isPresented());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.overlay->isVisible(); }, 5000));
}

TEST(InfoOverlayView, LongTextScrollsAndReplacingTheDocumentWorksInPlace) {
    OverlayFixture f;
    ASSERT_TRUE(f.ready);
    QScrollBar* bar = f.overlay->textView()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "the compatibility guide is longer than the panel";

    f.overlay->setDocument(DocumentationService::title(DocumentationType::keyboardShortcuts),
                           DocumentationService::content(DocumentationType::keyboardShortcuts));
    // The shortcut table lines its columns up with spaces: every character of it advances as
    // far as every other in the font the text is shown in. (Whether fontconfig calls that font
    // fixed-pitch does not matter: Noto Sans Mono, "monospace" on many desktops, declares no
    // spacing, and Qt then reports it as proportional though all its glyphs have one advance.)
    const QFont font = f.overlay->textView()->font();
    EXPECT_TRUE(font.fixedPitch()) << "the text does not ask for a fixed-pitch font";
    const QFontMetricsF metrics(font);
    const QString table = DocumentationService::content(DocumentationType::keyboardShortcuts);
    const qreal advance = metrics.horizontalAdvance(QLatin1Char(' '));
    QString uneven;
    for (const QChar c : table)
        if (c != QLatin1Char('\n') && std::abs(metrics.horizontalAdvance(c) - advance) > 0.01 &&
            !uneven.contains(c))
            uneven += c;
    EXPECT_TRUE(uneven.isEmpty()) << "in " << QFontInfo(font).family().toStdString()
                                  << ", these characters advance "
                                  << "otherwise than a space (" << advance << "): " << uneven.toStdString();

    EXPECT_EQ(f.overlay->title(), QString("Keyboard Shortcuts"));
    EXPECT_EQ(f.overlay->textView()->toPlainText(),
              DocumentationService::content(DocumentationType::keyboardShortcuts));
    EXPECT_TRUE(f.overlay->isVisible());
}
