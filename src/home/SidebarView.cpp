/*
 * Builds the home screen's sidebar: menu rows, a search field, a dark mode switch and a
 * new-project button. A tap on a row runs through selectItem(), which marks the row, emits the
 * selection and then either opens the preferences or posts a notification naming the tab to switch
 * to. The owner can set the selection and the search text from outside without these signals
 * coming back. The dark mode flag lives in the app state; the switch only mirrors it.
 */
#include "SidebarView.h"

#include "HomeNotifications.h"
#include "HomeStyle.h"
#include "document/AppStateManager.h"
#include "document/NotificationHub.h"
#include "symbols/PaletteFollower.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrello {

namespace {

// Stand-ins for the menu's symbols that the bundled fonts can draw.
QString glyph(const QString& systemImage) {
    static const QHash<QString, QString> glyphs{
        {QStringLiteral("house"), QStringLiteral("⌂")},
        {QStringLiteral("folder"), QStringLiteral("▭")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("🗋")},
        {QStringLiteral("gear"), QStringLiteral("⚙")},
    };
    // A name with no entry, such as the "circle" that iconName() falls back to, is drawn as an
    // open circle.
    return glyphs.value(systemImage, QStringLiteral("○"));
}

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(HomeStyle::caption(parent->font()));
    HomeStyle::followColor(label, QPalette::WindowText, HomeStyle::secondaryText);
    label->setContentsMargins(8, 10, 8, 4);
    return label;
}

} // namespace

SidebarItemView::SidebarItemView(const QString& item, const QString& systemImage, bool isSelected,
                                 QWidget* parent)
    : QWidget(parent), item_(item), systemImage_(systemImage) {
    setObjectName(QStringLiteral("sidebar-item-") + item);
    setAccessibleName(item);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    icon_ = new QLabel(glyph(systemImage), this);
    icon_->setFixedWidth(20);
    icon_->setAlignment(Qt::AlignCenter);
    text_ = new QLabel(item, this);
    // Keeps Qt from reading markup in the item's text as rich text.
    text_->setTextFormat(Qt::PlainText);
    layout->addWidget(icon_);
    layout->addWidget(text_);
    layout->addStretch();
    isSelected_ = isSelected;
    // showSelection() uses both labels and the flag, so all three are set before it is registered
    // here.
    followPalette(this, [this] { showSelection(); });
}

void SidebarItemView::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    showSelection();
}

void SidebarItemView::showSelection() {
    const QColor color = isSelected_ ? HomeStyle::accent(palette()) : palette().color(QPalette::WindowText);
    // The labels paint their own text and so need the colour set on them, while update() repaints
    // the row's background in paintEvent().
    HomeStyle::setColor(icon_, QPalette::WindowText, color);
    HomeStyle::setColor(text_, QPalette::WindowText, color);
    update();
}

void SidebarItemView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (HomeStyle::isTap(event, this))
        emit clicked();
}

void SidebarItemView::paintEvent(QPaintEvent*) {
    // An unselected row paints nothing itself; for a selected one the tint lies beneath the
    // labels, as child widgets are drawn after their parent.
    if (!isSelected_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = HomeStyle::accent(palette());
    background.setAlphaF(0.2);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(path, background);
}

SidebarView::SidebarView(AppStateManager& appState, NotificationHub& notifications,
                         PreferencesFactory preferences, QWidget* parent)
    : QWidget(parent), appState_(appState), notifications_(notifications),
      preferences_(std::move(preferences)) {
    setObjectName(QStringLiteral("home-sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    HomeStyle::followColor(header, QPalette::Window, HomeStyle::controlBackground);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    auto* navigation = new QLabel(QStringLiteral("Navigation"), header);
    navigation->setFont(HomeStyle::headline(font()));
    HomeStyle::followColor(navigation, QPalette::WindowText, HomeStyle::secondaryText);
    headerLayout->addWidget(navigation);
    headerLayout->addStretch();
    layout->addWidget(header);

    auto* list = new QVBoxLayout;
    list->setContentsMargins(8, 0, 8, 8);
    list->setSpacing(2);
    list->addWidget(sectionHeader(QStringLiteral("Menu"), this));
    for (const QString& item : sidebarItems()) {
        auto* row = new SidebarItemView(item, iconName(item), false, this);
        // The item is captured by value, since the handler runs long after the loop has ended.
        connect(row, &SidebarItemView::clicked, this, [this, item] { selectItem(item); });
        rows_.append(row);
        list->addWidget(row);
    }

    list->addWidget(sectionHeader(QStringLiteral("Tools"), this));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(0, 5, 0, 5);
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("sidebar-search-field"));
    searchField_->setPlaceholderText(QStringLiteral("Search..."));
    searchField_->setAccessibleName(QStringLiteral("Search projects"));
    searchField_->setFrame(false);
    clearButton_ = HomeStyle::clearSearchButton(QStringLiteral("sidebar-clear-search"), this);
    searchRow->addWidget(searchField_);
    searchRow->addWidget(clearButton_);
    list->addLayout(searchRow);
    // Runs for typing and for the clear button alike: clear() empties the field, which hides the
    // button and emits the empty text. setSearchText() blocks it.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearButton_->setVisible(!text.isEmpty());
        emit searchTextEdited(text);
    });
    connect(clearButton_, &QToolButton::clicked, this, [this] { searchField_->clear(); });

    darkModeSwitch_ = new QCheckBox(QStringLiteral("Dark Mode"), this);
    darkModeSwitch_->setObjectName(QStringLiteral("sidebar-dark-mode"));
    syncDarkModeSwitch();
    // The switch only asks for a flip; the stored flag decides what it shows.
    connect(darkModeSwitch_, &QCheckBox::clicked, this, [this] { toggleDarkMode(); });
    connect(&appState_, &AppStateManager::isDarkModeChanged, this, [this] { syncDarkModeSwitch(); });
    list->addWidget(darkModeSwitch_);

    auto* newProject = new QPushButton(QStringLiteral("⊕  New Project"), this);
    newProject->setObjectName(QStringLiteral("sidebar-new-project"));
    newProject->setFlat(true);
    // An auto-default button inside a dialog could be pressed by Return, for instance from the
    // search field.
    newProject->setAutoDefault(false);
    newProject->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 0px;"));
    connect(newProject, &QPushButton::clicked, this, &SidebarView::newProjectRequested);
    list->addWidget(newProject);
    list->addStretch();
    layout->addLayout(list, 1);
}

const QStringList& SidebarView::sidebarItems() {
    static const QStringList items{QStringLiteral("Home"), QStringLiteral("Projects"),
                                   QStringLiteral("Templates"), QStringLiteral("Settings")};
    return items;
}

QString SidebarView::iconName(const QString& item) {
    static const QHash<QString, QString> icons{
        {QStringLiteral("Home"), QStringLiteral("house")},
        {QStringLiteral("Projects"), QStringLiteral("folder")},
        {QStringLiteral("Templates"), QStringLiteral("doc.badge.plus")},
        {QStringLiteral("Settings"), QStringLiteral("gear")},
    };
    return icons.value(item, QStringLiteral("circle"));
}

// Emits nothing, so a selection set by the owner does not echo back; with no item, or one that is
// not in the menu, every row ends up unselected.
void SidebarView::setSelectedItem(const std::optional<QString>& item) {
    selectedItem_ = item;
    for (SidebarItemView* row : std::as_const(rows_))
        row->setSelected(item && row->item() == *item);
}

QString SidebarView::searchText() const {
    return searchField_->text();
}

void SidebarView::setSearchText(const QString& text) {
    if (searchField_->text() == text)
        return;
    // With the field's signals blocked the textChanged handler does not run: searchTextEdited
    // stays silent for text set by the owner, and the clear button has to be updated here by hand.
    const QSignalBlocker blocker(searchField_);
    searchField_->setText(text);
    clearButton_->setVisible(!text.isEmpty());
}

void SidebarView::selectItem(const QString& item) {
    // The selection is stored and emitted before the item's action, so listeners know it when the
    // notification goes out. A tap on the row already selected runs all of this again.
    setSelectedItem(item);
    emit selectedItemChanged(selectedItem_);
    if (item == QLatin1String("Settings")) {
        showPreferences();
        return;
    }
    if (item == QLatin1String("Templates"))
        notifications_.post(QString::fromLatin1(HomeNotification::switchToTemplatesTab));
    else if (item == QLatin1String("Home"))
        notifications_.post(QString::fromLatin1(HomeNotification::switchToRecentTab));
    else if (item == QLatin1String("Projects"))
        notifications_.post(QString::fromLatin1(HomeNotification::switchToAllProjectsTab));
}

void SidebarView::showPreferences() {
    isShowingPreferencesSheet_ = true;
    // A sheet that still exists is not built a second time.
    if (preferencesSheet_ || !preferences_)
        return;
    preferencesSheet_ = preferences_(this);
    if (!preferencesSheet_)
        return;
    preferencesSheet_->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the flag is cleared by these handlers: finished covers a closed
    // sheet, destroyed one that is deleted without finishing.
    connect(preferencesSheet_, &QDialog::finished, this, [this] { isShowingPreferencesSheet_ = false; });
    connect(preferencesSheet_, &QObject::destroyed, this, [this] { isShowingPreferencesSheet_ = false; });
    preferencesSheet_->open();
}

void SidebarView::toggleDarkMode() {
    // Works from the app state's flag, not from the checkbox, which the click has already flipped:
    // with dark mode off, true is written. The setting is written before applyAppearance() and the
    // sync comes last, so the switch ends on whatever the app state then reports.
    QSettings().setValue(QString::fromLatin1(AppStateManager::isDarkModeKey), !appState_.isDarkMode());
    appState_.applyAppearance();
    syncDarkModeSwitch();
}

void SidebarView::syncDarkModeSwitch() {
    // setChecked() does not emit clicked, and the blocker holds back toggled as well, so a sync
    // cannot be taken for a user's flip.
    const QSignalBlocker blocker(darkModeSwitch_);
    darkModeSwitch_->setChecked(appState_.isDarkMode());
}

} // namespace tavrello
