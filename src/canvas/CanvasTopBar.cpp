/*
 * Builds the editor's top bar: drop-down menus on the left, the project title, and media,
 * recording, export and account controls on the right. The constructor creates the widgets in
 * layout order; afterwards a chosen item runs the matching function in callbacks_, which is looked
 * up at the moment of the click, so an unset one does nothing. State flows the other way through
 * the setters, which update the title and checkmarks or store the project and canvas size until an
 * export is chosen. An export choice first hands the live canvas content to the document manager
 * and then opens a single window-modal dialog. That dialog reads the content again through getters
 * that tolerate the bar being gone.
 */
#include "canvas/CanvasTopBar.h"

#include "document/DocumentManager.h"
#include "document/UndoRedoManager.h"
#include "export_ui/ExportSettings.h"
#include "symbols/PaletteFollower.h"
#include "symbols/ToolbarSymbols.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <QWidgetAction>

namespace tavrello {

namespace {

// The closing $ ties every pattern built from this to the end of the name, so an identifier in the
// middle of a name is kept.
const QString uuidPattern =
    QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");

// Works on its own copy of the text, so the caller's string is unchanged. Compiling an expression
// is the costly part, so each pattern is compiled once per thread and kept. The cache is never
// emptied, which suits a small fixed set of patterns and not patterns built from user input.
QString removeAll(QString text, const QString& pattern) {
    // Unicode-aware \s and \d, as the platform's regular expressions have them.
    static thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern,
                          QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption));
    return text.remove(*it);
}

// A plain, borderless button with a symbol (and optionally a text), padded 8 on every side.
QToolButton* symbolButton(QWidget* parent, const QString& objectName, ToolbarSymbol symbol,
                          const QString& text = QString()) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    // The icon is a picture drawn in one colour, so it has to be drawn again for a new palette.
    // The drawing therefore sits in a callback that reads the button's current text colour each
    // time it runs.
    followPalette(button, [button, symbol] {
        button->setIcon(toolbarSymbolIcon(symbol, button->palette().color(QPalette::WindowText), 16));
    });
    button->setIconSize(QSize(16, 16));
    if (!text.isEmpty()) {
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // Hiding the menu indicator keeps a button that carries a menu, such as the export one, the
    // same size and look as the plain ones.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; }"
                                         " QToolButton::menu-indicator { image: none; width: 0px; }"));
    return button;
}

// The project's name: it gives way to the controls, shortened at its end, so that a long name
// never pushes a control out of a narrow window. Its text (and what a screen reader says) stays
// the whole name.
class ProjectTitleLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Lets the layout squeeze the title down to the width of a single ellipsis. QLabel's own
    // minimum is the width of the whole text, which would make a long name set the minimum width
    // of the bar. The height is still QLabel's.
    QSize minimumSizeHint() const override {
        return QSize(fontMetrics().horizontalAdvance(QStringLiteral("…")),
                     QLabel::minimumSizeHint().height());
    }

protected:
    // Replaces QLabel's painting entirely, so the label's alignment, pixmap or rich text settings
    // have no effect here. The shortening is worked out at each paint from the current width and
    // never stored, so the full name comes back when the window widens.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

} // namespace

// The order is a contract with buildExportMenu, which picks entries by index: 0 is the general
// export, 1 the MP4, 2 to 7 the ProRes profiles, 8 the GIF, 9 and 10 the image sequences.
// Inserting or moving an entry means changing the indices there too. The list is built on the
// first call and shared from then on.
const std::vector<CanvasTopBar::ExportEntry>& CanvasTopBar::exportEntries() {
    using P = ExportFormat::ProResProfile;
    static const std::vector<ExportEntry> entries{
        {QStringLiteral("Export..."), QStringLiteral("export-menu-export"), ExportFormat::video()},
        {QStringLiteral("Standard MP4"), QStringLiteral("export-menu-standard-mp4"), ExportFormat::video()},
        {QStringLiteral("ProRes 422 Proxy"), QStringLiteral("export-menu-prores-proxy"),
         ExportFormat::videoProRes(P::proxy)},
        {QStringLiteral("ProRes 422 LT"), QStringLiteral("export-menu-prores-lt"),
         ExportFormat::videoProRes(P::lt)},
        {QStringLiteral("ProRes 422"), QStringLiteral("export-menu-prores-standard"),
         ExportFormat::videoProRes(P::standard)},
        {QStringLiteral("ProRes 422 HQ"), QStringLiteral("export-menu-prores-hq"),
         ExportFormat::videoProRes(P::hq)},
        {QStringLiteral("ProRes 4444"), QStringLiteral("export-menu-prores-4444"),
         ExportFormat::videoProRes(P::fourFourFourFour)},
        {QStringLiteral("ProRes 4444 XQ"), QStringLiteral("export-menu-prores-4444-xq"),
         ExportFormat::videoProRes(P::fourFourFourFourXQ)},
        {QStringLiteral("Quick Export as GIF"), QStringLiteral("export-menu-gif"), ExportFormat::gif()},
        {QStringLiteral("PNG Sequence"), QStringLiteral("export-menu-png-sequence"),
         ExportFormat::imageSequence(ImageFormat::png)},
        {QStringLiteral("JPEG Sequence"), QStringLiteral("export-menu-jpeg-sequence"),
         ExportFormat::imageSequence(ImageFormat::jpeg)},
    };
    return entries;
}

// Strips what was added around the name, from the end inwards. For example "Intro 2_<uuid>.vorkel"
// loses its extension, then "_<uuid>", then " 2", and shows as "Intro". The extension must go
// first because the later patterns match only at the end. A name that is nothing but an identifier
// has no separator before it and stays whole, and "Take2" keeps its digit because the number must
// follow white space.
QString CanvasTopBar::displayProjectName(const QString& projectName) {
    QString name = projectName;
    if (name.endsWith(QStringLiteral(".vorkel")))
        name.chop(7);
    name = removeAll(name, QStringLiteral("\\s+") + uuidPattern);
    name = removeAll(name, QStringLiteral("_") + uuidPattern);
    name = removeAll(name, QStringLiteral("[\\s_-]+") + uuidPattern);
    // Removes one trailing number only: "Scene 12 3" becomes "Scene 12".
    name = removeAll(name, QStringLiteral("\\s+\\d+$"));
    return name.trimmed();
}

// The order of the steps matters. The menus keep references into callbacks_, so it must hold its
// final functions before buildMenus runs; buildMenus creates the undo and redo actions connected
// near the end, and title_ must exist before setProjectName writes to it.
CanvasTopBar::CanvasTopBar(Callbacks callbacks, AppStateManager& appState, UndoRedoManager& undoManager,
                           DocumentManager& documentManager, EditorEnvironment environment, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), appState_(appState), undoManager_(undoManager),
      documentManager_(documentManager), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("canvas-top-bar"));
    setAccessibleName(QStringLiteral("Design Canvas Navigation Bar"));

    auto* row = new QHBoxLayout(this);
    // Only the top and bottom margins are fixed at 10; left and right stay those of the current
    // style.
    const QMargins defaults = row->contentsMargins();
    row->setContentsMargins(defaults.left(), 10, defaults.right(), 10);
    row->setSpacing(16);

    auto* back = symbolButton(this, QStringLiteral("top-bar-close"), ToolbarSymbol::arrowLeft);
    back->setFixedSize(32, 32);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 16px; padding: 8px;"
                                       " background: rgba(128, 128, 128, 0.2); }"));
    back->setToolTip(tr("Back to Home"));
    back->setAccessibleName(tr("Back to Home"));
    connect(back, &QToolButton::clicked, this, [this] {
        if (callbacks_.onClose)
            callbacks_.onClose();
    });
    row->addWidget(back);

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("top-bar-logo"));
    logo->setPixmap(tavrelloLogoPixmap(24));
    logo->setFixedSize(24, 24);
    row->addWidget(logo);

    buildMenus(row);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(20);
    row->addWidget(divider);

    title_ = new ProjectTitleLabel(this);
    title_->setObjectName(QStringLiteral("top-bar-project-title"));
    QFont medium = title_->font();
    medium.setWeight(QFont::Medium);
    title_->setFont(medium);
    row->addWidget(title_);
    // Takes the spare width between title and right group, so that group stays at the right edge.
    row->addStretch(1);

    buildRightGroup(row);

    // The signals report later changes only, so the present state has to be read once here;
    // otherwise both items would start enabled even with nothing to undo.
    undo_->setEnabled(undoManager_.canUndo());
    redo_->setEnabled(undoManager_.canRedo());
    connect(&undoManager_, &UndoRedoManager::canUndoChanged, undo_, &QAction::setEnabled);
    connect(&undoManager_, &UndoRedoManager::canRedoChanged, redo_, &QAction::setEnabled);
    setProjectName(QString());
}

// The dialog made in openExportModal has the window as its parent, not this bar, so it would
// outlive the bar if it were not removed here. Deletion waits for the event loop, in case one of
// the dialog's own handlers is still running.
CanvasTopBar::~CanvasTopBar() {
    if (exportDialog_)
        exportDialog_->deleteLater();
}

// Makes a button with an empty menu for the caller to fill and place in the row. The menu belongs
// to the button and is also recorded in menus_, where menu() finds it by title. The object names
// come from the lowercased title: "File" gives "top-bar-menu-file" for the button and
// "top-bar-file-menu" for its menu.
QToolButton* CanvasTopBar::makeMenuButton(const QString& title) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("top-bar-menu-") + title.toLower());
    button->setText(title);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setFixedWidth(60);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; }"
                                         " QToolButton::menu-indicator { image: none; width: 0px; }"));
    auto* menu = new QMenu(title, button);
    menu->setObjectName(QStringLiteral("top-bar-") + title.toLower() + QStringLiteral("-menu"));
    button->setMenu(menu);
    menus_.append(menu);
    return button;
}

// Adds one command to a menu and claims those of its keys that the application's own menu bar does
// not hold. With Ctrl++ and Ctrl+= given and only Ctrl++ taken, the action gets Ctrl+= as its
// shortcut. With both taken it gets none and merely shows the first. An empty key list gives an
// item without a shortcut, and an empty handler is allowed, as addToggle relies on.
QAction* CanvasTopBar::addItem(QMenu* menu, const QString& text, const QString& objectName,
                               const QList<QKeySequence>& keys, std::function<void()> handler) {
    auto* action = new QAction(text, this);
    action->setObjectName(objectName);
    // Qt treats a key held by two active actions as ambiguous and triggers neither, so keys found
    // in applicationShortcuts must not be claimed a second time.
    QList<QKeySequence> own;
    for (const QKeySequence& key : keys)
        if (!environment_.applicationShortcuts.contains(key))
            own.append(key);
    if (!keys.isEmpty() && own.isEmpty()) {
        // The application's menu bar owns the key: show it, leave it to that bar.
        action->setText(text + QLatin1Char('\t') + keys.first().toString(QKeySequence::NativeText));
    } else if (!own.isEmpty()) {
        action->setShortcuts(own);
        action->setShortcutContext(Qt::WindowShortcut);
        // Carried by the bar too, so that the key works while the menu is closed.
        addAction(action);
    }
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] {
        if (handler)
            handler();
    });
    menu->addAction(action);
    return action;
}

// The write pointer must not be null and must stay valid as long as the action does; callers pass
// the address of a member of callbacks_. The function behind it is read at each click and may be
// empty.
QAction* CanvasTopBar::addToggle(QMenu* menu, const QString& text, const QString& objectName,
                                 const QKeySequence& key, std::function<void(bool)>* write) {
    QAction* action = addItem(menu, text, objectName, {key}, {});
    action->setCheckable(true);
    // Listens to triggered and not toggled: setChecked, which setShowGrid and its siblings call,
    // emits only toggled. The editor can therefore update the checkmark without its own write
    // function being called back in a loop.
    connect(action, &QAction::triggered, this, [write](bool checked) {
        if (*write)
            (*write)(checked);
    });
    return action;
}

void CanvasTopBar::buildMenus(QHBoxLayout* row) {
    Callbacks& c = callbacks_;
    // The returned lambda refers to the function object inside callbacks_, not to a copy or to
    // this helper's parameter, so it stays valid after the helper returns and runs whatever
    // function is stored there at the time of the click.
    auto call = [](std::function<void()>& f) {
        return [&f] {
            if (f)
                f();
        };
    };

    QToolButton* file = makeMenuButton(tr("File"));
    QMenu* m = file->menu();
    addItem(m, QStringLiteral("Open Project..."), QStringLiteral("top-bar-open-project"), {},
            call(c.onOpenProject));
    m->addSeparator();
    addItem(m, tr("Save"), QStringLiteral("top-bar-save"), {QKeySequence(Qt::CTRL | Qt::Key_S)},
            call(c.onSave));
    // No key: Ctrl+Shift+S is Save As, the menu bar's name for this same command and the key
    // every desktop program gives it. One key names one command.
    addItem(m, QStringLiteral("Export Project..."), QStringLiteral("top-bar-export-project"), {},
            call(c.onSaveAs));
    m->addSeparator();
    // Closing the window is the one safe way out: it saves and waits for recordings.
    addItem(m, tr("Quit"), QStringLiteral("top-bar-quit"), {QKeySequence(Qt::CTRL | Qt::Key_Q)}, [this] {
        // window() returns the bar itself when it has no parent window; in that case the item does
        // nothing.
        if (QWidget* top = window(); top != this)
            top->close();
    });
    row->addWidget(file);

    QToolButton* edit = makeMenuButton(tr("Edit"));
    m = edit->menu();
    undo_ = addItem(m, tr("Undo"), QStringLiteral("top-bar-undo"), {QKeySequence(Qt::CTRL | Qt::Key_Z)},
                    call(c.onUndo));
    redo_ = addItem(m, tr("Redo"), QStringLiteral("top-bar-redo"),
                    {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}, call(c.onRedo));
    m->addSeparator();
    // An item whose editor has no work for it yet is disabled, never enabled and silent.
    const struct {
        QString text, objectName;
        Qt::Key key;
        // Points at the member of callbacks_ instead of copying it, so call() below binds to the
        // lasting object and not to this temporary table.
        std::function<void()>* handler;
    } clipboard[] = {{tr("Cut"), QStringLiteral("top-bar-cut"), Qt::Key_X, &c.onCut},
                     {tr("Copy"), QStringLiteral("top-bar-copy"), Qt::Key_C, &c.onCopy},
                     {tr("Paste"), QStringLiteral("top-bar-paste"), Qt::Key_V, &c.onPaste}};
    // Whether each item is enabled is settled here, from the handlers present while the menu is
    // built.
    for (const auto& item : clipboard)
        addItem(m, item.text, item.objectName, {QKeySequence(Qt::CTRL | item.key)}, call(*item.handler))
            ->setEnabled(bool(*item.handler));
    row->addWidget(edit);

    QToolButton* view = makeMenuButton(tr("View"));
    m = view->menu();
    // "+" shares its key with "=": both zoom in, so the key works with or without Shift.
    addItem(m, tr("Zoom In"), QStringLiteral("top-bar-zoom-in"),
            {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
            call(c.onZoomIn));
    addItem(m, tr("Zoom Out"), QStringLiteral("top-bar-zoom-out"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
            call(c.onZoomOut));
    addItem(m, tr("Zoom to 100%"), QStringLiteral("top-bar-zoom-reset"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
            call(c.onZoomReset));
    m->addSeparator();
    grid_ = addToggle(m, tr("Show Grid"), QStringLiteral("top-bar-show-grid"),
                      QKeySequence(Qt::CTRL | Qt::Key_G), &c.setShowGrid);
    rulers_ = addToggle(m, tr("Show Rulers"), QStringLiteral("top-bar-show-rulers"),
                        QKeySequence(Qt::CTRL | Qt::Key_R), &c.setShowRulers);
    m->addSeparator();
    inspector_ = addToggle(m, tr("Show Inspector"), QStringLiteral("top-bar-show-inspector"),
                           QKeySequence(Qt::CTRL | Qt::Key_I), &c.setInspectorVisible);
    timeline_ = addToggle(m, tr("Show Animation Timeline"), QStringLiteral("top-bar-show-timeline"),
                          QKeySequence(Qt::CTRL | Qt::Key_T), &c.setShowAnimationPreview);
    row->addWidget(view);

    QToolButton* help = makeMenuButton(tr("Help"));
    m = help->menu();
    // The help items need no callback: they go through openHelpText to the shared application
    // state.
    addItem(m, tr("Keyboard Shortcuts"), QStringLiteral("top-bar-keyboard-shortcuts"),
            {QKeySequence(Qt::CTRL | Qt::Key_Slash)},
            [this] { openHelpText(DocumentationType::keyboardShortcuts); });
    addItem(m, tr("Screen Reader Compatibility"), QStringLiteral("top-bar-screen-reader-compatibility"), {},
            [this] { openHelpText(DocumentationType::voiceOverCompatibility); });
    addItem(m, tr("Screen Reader Testing Checklist"), QStringLiteral("top-bar-screen-reader-checklist"), {},
            [this] { openHelpText(DocumentationType::voiceOverTestingChecklist); });
    m->addSeparator();
    addItem(m, tr("Help Center"), QStringLiteral("top-bar-help-center"), {}, call(c.onHelpAndSupport));
    row->addWidget(help);
}

// The environment decides which optional controls appear. A missing factory, or one that returns
// null, simply leaves its control out, and the others keep their order and spacing.
void CanvasTopBar::buildRightGroup(QHBoxLayout* row) {
    auto* group = new QHBoxLayout;
    group->setSpacing(16);

    if (environment_.documentationButton) {
        auto* helpRow = new QHBoxLayout;
        helpRow->setSpacing(4);
        for (DocumentationType type :
             {DocumentationType::keyboardShortcuts, DocumentationType::voiceOverCompatibility})
            if (QWidget* button = environment_.documentationButton(type, this))
                helpRow->addWidget(button);
        group->addLayout(helpRow);
    }

    QToolButton* media = symbolButton(this, QStringLiteral("top-bar-media-library"),
                                      ToolbarSymbol::photoOnRectangle, tr("Media"));
    media->setToolTip(tr("Open Media Library"));
    connect(media, &QToolButton::clicked, this, [this] {
        if (callbacks_.onMediaLibrary)
            callbacks_.onMediaLibrary();
    });
    group->addWidget(media);

    QToolButton* camera = symbolButton(this, QStringLiteral("top-bar-camera"), ToolbarSymbol::camera);
    // A symbol alone says nothing to a screen reader; the button has no tooltip to fall back on.
    camera->setAccessibleName(tr("Record"));
    connect(camera, &QToolButton::clicked, this, [this] {
        if (callbacks_.onCameraRecord)
            callbacks_.onCameraRecord();
    });
    group->addWidget(camera);

    QToolButton* exportButton = symbolButton(this, QStringLiteral("top-bar-export"), ToolbarSymbol::shareUp);
    exportButton->setToolTip(tr("Export Project"));
    exportButton->setAccessibleName(tr("Export Project"));
    // A click opens the menu at once; the button has no export action of its own.
    exportButton->setPopupMode(QToolButton::InstantPopup);
    buildExportMenu(exportButton);
    group->addWidget(exportButton);

    if (environment_.preferences) {
        QToolButton* preferences =
            symbolButton(this, QStringLiteral("top-bar-preferences"), ToolbarSymbol::gear);
        preferences->setToolTip(tr("Preferences"));
        preferences->setAccessibleName(tr("Preferences"));
        connect(preferences, &QToolButton::clicked, this, &CanvasTopBar::showPreferences);
        group->addWidget(preferences);
    }

    if (environment_.accountControl)
        if (QWidget* account = environment_.accountControl(this))
            group->addWidget(account);

    row->addLayout(group);
}

// The export menu belongs to its button and is not added to menus_, so menu() does not find it.
// Except for the project file item, each entry leads to openExportModal with its own format.
void CanvasTopBar::buildExportMenu(QToolButton* button) {
    exportMenu_ = new QMenu(button);
    exportMenu_->setObjectName(QStringLiteral("top-bar-export-menu"));
    exportMenu_->setToolTipsVisible(true);
    button->setMenu(exportMenu_);

    const std::vector<ExportEntry>& entries = exportEntries();
    auto add = [this](QMenu* menu, const ExportEntry& entry) {
        auto* action = new QAction(entry.text, menu);
        action->setObjectName(entry.objectName);
        // A format the export engine refuses is shown with the reason instead of being offered.
        if (const std::optional<QString> reason = ExportSettings::unavailableReason(entry.format)) {
            action->setEnabled(false);
            action->setToolTip(*reason);
            action->setStatusTip(*reason);
        }
        const ExportFormat format = entry.format;
        connect(action, &QAction::triggered, this, [this, format] { openExportModal(format); });
        menu->addAction(action);
    };
    auto submenu = [this](const QString& title, const QString& name) {
        QMenu* sub = exportMenu_->addMenu(title);
        sub->setObjectName(name);
        sub->setToolTipsVisible(true);
        return sub;
    };

    add(exportMenu_, entries[0]);
    exportMenu_->addSeparator();
    QMenu* video = submenu(QStringLiteral("Quick Export as Video"), QStringLiteral("export-menu-video"));
    add(video, entries[1]);
    video->addSeparator();
    // A caption, not an entry.
    auto* caption = new QWidgetAction(video);
    caption->setObjectName(QStringLiteral("export-menu-prores-caption"));
    caption->setText(QStringLiteral("ProRes Options:"));
    caption->setEnabled(false);
    auto* captionLabel = new QLabel(QStringLiteral("ProRes Options:"));
    QFont small = captionLabel->font();
    // One and a half points smaller than the normal label, but never below 7: 9 gives 7.5, while 8
    // would give 6.5 and is raised to 7. The floor also covers a font sized in pixels, whose point
    // size reads as -1.
    small.setPointSizeF(std::max(7.0, small.pointSizeF() - 1.5));
    captionLabel->setFont(small);
    captionLabel->setForegroundRole(QPalette::PlaceholderText);
    captionLabel->setContentsMargins(12, 2, 12, 2);
    // The action takes ownership of the label, which was created without a parent.
    caption->setDefaultWidget(captionLabel);
    video->addAction(caption);
    for (std::size_t i = 2; i <= 7; ++i)
        add(video, entries[i]);
    add(exportMenu_, entries[8]);
    QMenu* sequence =
        submenu(QStringLiteral("Export as Image Sequence"), QStringLiteral("export-menu-image-sequence"));
    add(sequence, entries[9]);
    add(sequence, entries[10]);
    exportMenu_->addSeparator();
    QMenu* projectFile =
        submenu(QStringLiteral("Export Project File"), QStringLiteral("export-menu-project-file"));
    auto* native = new QAction(QStringLiteral("Tavrello Project (.quennet)"), projectFile);
    // The menu's palette is followed because an action has none. The action is a child of that
    // menu, so the pointer the callback holds lasts as long as the menu does.
    followPalette(projectFile, [native, projectFile] {
        native->setIcon(
            toolbarSymbolIcon(ToolbarSymbol::documentDown, projectFile->palette().color(QPalette::Text), 16));
    });
    native->setObjectName(QStringLiteral("export-menu-project"));
    native->setToolTip(tr("Export as a Tavrello native project file that can be reopened later"));
    // Runs the same callback as Export Project in the File menu and opens no export dialog.
    connect(native, &QAction::triggered, this, [this] {
        if (callbacks_.onSaveAs)
            callbacks_.onSaveAs();
    });
    projectFile->addAction(native);
}

// The title must match exactly, in the translated form given to makeMenuButton. Returns null when
// no menu has it.
QMenu* CanvasTopBar::menu(const QString& title) const {
    for (QMenu* m : menus_)
        if (m->title() == title)
            return m;
    return nullptr;
}

// Keeps the name as given in projectName_; only the label shows the shortened form.
void CanvasTopBar::setProjectName(const QString& name) {
    projectName_ = name;
    title_->setText(displayProjectName(name));
}

// Only stored: openExportModal takes the timeline length from it, so a dialog already open does
// not notice the change.
void CanvasTopBar::setProject(const std::optional<Project>& project) {
    project_ = project;
}

// Used by the next export, for both the document manager and the dialog's inputs.
void CanvasTopBar::setCanvasSize(int width, int height) {
    canvasWidth_ = width;
    canvasHeight_ = height;
}

void CanvasTopBar::setShowGrid(bool show) {
    grid_->setChecked(show);
}

void CanvasTopBar::setShowRulers(bool show) {
    rulers_->setChecked(show);
}

void CanvasTopBar::setInspectorVisible(bool visible) {
    inspector_->setChecked(visible);
}

void CanvasTopBar::setShowAnimationPreview(bool show) {
    timeline_->setChecked(show);
}

// The type is set before the panel is made visible, so whatever reacts to the visibility already
// finds the right text selected.
void CanvasTopBar::openHelpText(DocumentationType type) {
    appState_.setActiveDocumentationType(type);
    appState_.setDocumentationVisible(true);
}

// open() returns at once, so isShowingPreferences_ stays true until the dialog's finished signal
// clears it. The dialog deletes itself on closing, and no pointer to it is kept.
void CanvasTopBar::showPreferences() {
    if (!environment_.preferences)
        return;
    QDialog* sheet = environment_.preferences(window());
    if (!sheet)
        return;
    isShowingPreferences_ = true;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { isShowingPreferences_ = false; });
    sheet->setWindowModality(Qt::WindowModal);
    // Placed before it is opened, so that it does not appear in one spot and then jump to another.
    if (callbacks_.placeSheet)
        callbacks_.placeSheet(sheet);
    sheet->open();
}

// Runs in a fixed order: collect the live content, configure the document manager, record the
// choice and announce it through onExport, drop any earlier dialog, then build and open the new
// one. Missing live callbacks count as no elements, no animation controller and no audio layers.
void CanvasTopBar::openExportModal(const ExportFormat& format) {
    std::vector<CanvasElement> elements =
        callbacks_.liveCanvasElements ? callbacks_.liveCanvasElements() : std::vector<CanvasElement>();
    AnimationController* controller =
        callbacks_.liveAnimationController ? callbacks_.liveAnimationController() : nullptr;
    std::vector<AudioLayer> layers =
        callbacks_.liveAudioLayers ? callbacks_.liveAudioLayers() : std::vector<AudioLayer>();
    // No project here: the editor configures its own before every save. The canvas settings store
    // the manager already holds stays, so that a project file opened later still brings its grid.
    documentManager_.configure(std::move(elements), controller, std::nullopt, std::move(layers),
                               documentManager_.preferences(), QSizeF(canvasWidth_, canvasHeight_));
    exportModalInitialFormat_ = format;
    showingExportModal_ = true;
    if (callbacks_.onExport)
        callbacks_.onExport(format);

    if (exportDialog_) // one dialog at a time: the newest choice wins
        exportDialog_->deleteLater();

    // The dialog belongs to the window and can outlast the bar, so its callbacks hold a guarded
    // pointer that turns null when the bar is destroyed, and they check it on each call.
    const QPointer<CanvasTopBar> self(this);
    ExportModal::Inputs inputs;
    inputs.canvasWidth = canvasWidth_;
    inputs.canvasHeight = canvasHeight_;
    if (project_)
        inputs.timelineLength = project_->timelineLength;
    inputs.initialFormat = format;
    // The getters ask the editor each time they are called, so the dialog sees the content as it
    // is then and not the copy given to the document manager above.
    inputs.getAnimationController = [self]() -> AnimationController* {
        if (!self || !self->callbacks_.liveAnimationController)
            return nullptr;
        return self->callbacks_.liveAnimationController();
    };
    inputs.getCanvasElements = [self]() -> std::optional<std::vector<CanvasElement>> {
        if (!self || !self->callbacks_.liveCanvasElements)
            return std::vector<CanvasElement>();
        return self->callbacks_.liveCanvasElements();
    };
    inputs.getAudioLayers = [self]() -> std::optional<std::vector<AudioLayer>> {
        if (!self || !self->callbacks_.liveAudioLayers)
            return std::vector<AudioLayer>();
        return self->callbacks_.liveAudioLayers();
    };
    inputs.onDismiss = [self] {
        if (self)
            self->dismissExportModal();
    };

    QDialog* dialog = environment_.exportDialog ? environment_.exportDialog(std::move(inputs), window())
                                                : new ExportModal(std::move(inputs), nullptr, window());
    exportDialog_ = dialog;
    if (!dialog)
        return;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Closed another way than through its close button: the sheet is gone, the format stays.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // Choosing another format replaces exportDialog_, so an older dialog that finishes late
        // must not clear the flag that now stands for its successor.
        if (exportDialog_ == dialog)
            showingExportModal_ = false;
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

// Called when the dialog asks to be dismissed. Besides closing it, this sets the initial format
// back to plain video: after a ProRes 422 HQ choice the stored format is video again. done() emits
// finished, whose handler clears the flag once more without effect, and the dialog then deletes
// itself.
void CanvasTopBar::dismissExportModal() {
    showingExportModal_ = false;
    exportModalInitialFormat_ = ExportFormat::video();
    if (QDialog* dialog = exportDialog_)
        dialog->done(QDialog::Rejected);
}

void CanvasTopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    QColor line(128, 128, 128);
    line.setAlphaF(0.2f);
    painter.setPen(QPen(line, 0.5));
    // The pen is 0.5 wide and centred on its path, so moving the path in by 0.25 makes the line
    // cover 0 to 0.5 from each edge. Without that, half of it would fall outside the widget and be
    // cut off.
    painter.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

} // namespace tavrello
