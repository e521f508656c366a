// The preferences window at its opening size, on a screen of 1920 by 1080 (the offscreen
// platform's screen as configured for this test, in offscreen-1920x1080.json).
#include "app/PreferencesView.h"
#include "app/PreferencesViewModel.h"
#include "document/AppStateManager.h"
#include "document/DocumentManager.h"

#include <QGroupBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;

// The preferences open large enough for every tab's content on a screen with room for it:
// no tab scrolls, and on the Appearance tab the whole Canvas group is drawn, down to its
// bottom edge, above the bar with Done.
TEST(PreferencesWindow, OpensLargeEnoughForEveryTab) {
    QSettings().clear();
    ASSERT_GE(QGuiApplication::primaryScreen()->availableGeometry().height(), 1000)
        << "the test runs on the configured large screen";
    AppStateManager appState;
    DocumentManager documents;
    PreferencesViewModel model;
    PreferencesView view(model, documents, appState);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* tabs = view.findChild<QTabWidget*>(QStringLiteral("preferences-tabs"));
    ASSERT_TRUE(tabs);
    const QRect room = view.screen()->availableGeometry();
    ASSERT_GE(room.height(), view.height()) << "the window is taller than the screen offers";
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        tabs->setCurrentIndex(i);
        auto* area = qobject_cast<QScrollArea*>(tabs->widget(i));
        ASSERT_TRUE(area);
        QCoreApplication::processEvents();
        EXPECT_FALSE(area->verticalScrollBar()->isVisible())
            << "content " << area->widget()->sizeHint().height() << " in " << area->viewport()->height();
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    }

    tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    auto* canvas = view.findChild<QGroupBox*>(QStringLiteral("preferences-canvas-group"));
    ASSERT_TRUE(canvas);
    auto* area = qobject_cast<QScrollArea*>(tabs->widget(0));
    const QRect shown(area->viewport()->mapTo(&view, QPoint(0, 0)), area->viewport()->size());
    const QRect group(canvas->mapTo(&view, QPoint(0, 0)), canvas->size());
    EXPECT_TRUE(shown.contains(group))
        << "the Canvas group is cut: it ends at " << group.bottom() << ", the tab at " << shown.bottom();
    // Drawn: the group's bottom edge stands out of the tab's background in the window's picture.
    const QImage image = view.grab().toImage();
    const QColor background = image.pixelColor(group.center().x(), group.bottom() - 4);
    int edge = 0;
    for (int y = group.bottom() - 2; y <= group.bottom(); ++y) {
        const QColor p = image.pixelColor(group.center().x(), y);
        edge =
            std::max(edge, std::abs(p.red() - background.red()) + std::abs(p.green() - background.green()) +
                               std::abs(p.blue() - background.blue()));
    }
    EXPECT_GE(edge, 30) << "no bottom edge of the Canvas group is drawn";
}
