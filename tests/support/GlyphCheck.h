#pragma once

// Whether the texts a window shows can be drawn: every character of every label, button,
// field, tab, list row and menu entry is looked up the way Qt draws it (the widget's font and
// the fallback fonts fontconfig offers), and a character no installed font has, which Qt
// would draw as an empty box, is reported.

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

namespace tavrello::test {

// True when the font (with Qt's fallbacks) draws the code point with a real glyph.
inline bool drawsCodePoint(const QFont& font, char32_t codePoint) {
    static QHash<QString, bool> cache;
    const QString character = QString::fromUcs4(&codePoint, 1);
    const QString key = font.key() + QChar(0) + character;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QTextLayout layout(character, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool drawn = false;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            drawn = drawn || glyph != 0; // glyph 0 is the font's "missing" box
    cache.insert(key, drawn);
    return drawn;
}

// Characters that draw nothing of their own: spaces, controls, joiners and variation selectors.
inline bool drawsNothing(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Mark_NonSpacing || (c >= 0xFE00 && c <= 0xFE0F);
}

// The characters of the text the font cannot draw, as "U+XXXX" (each once).
inline QStringList missingGlyphs(const QString& text, const QFont& font) {
    QStringList missing;
    for (char32_t c : text.toUcs4()) {
        if (drawsNothing(c) || drawsCodePoint(font, c))
            continue;
        const QString name = QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        if (!missing.contains(name))
            missing << name;
    }
    return missing;
}

// Every text a widget shows itself (rich text as the reader sees it).
inline QStringList textsOf(const QWidget* widget) {
    QStringList texts;
    auto plain = [](const QString& text) {
        if (!Qt::mightBeRichText(text))
            return text;
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText();
    };
    if (auto* label = qobject_cast<const QLabel*>(widget))
        texts << plain(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        texts << button->text();
    if (auto* field = qobject_cast<const QLineEdit*>(widget))
        texts << field->text() << field->placeholderText();
    if (auto* edit = qobject_cast<const QTextEdit*>(widget))
        texts << edit->toPlainText();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        texts << edit->toPlainText();
    if (auto* tabs = qobject_cast<const QTabBar*>(widget))
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        for (int i = 0; i < combo->count(); ++i)
            texts << combo->itemText(i);
    if (auto* list = qobject_cast<const QListWidget*>(widget))
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
    if (auto* menu = qobject_cast<const QMenu*>(widget))
        for (const QAction* action : menu->actions())
            texts << action->text() << action->shortcut().toString(QKeySequence::NativeText);
    texts.removeAll(QString());
    return texts;
}

// "<objectName or class>: <text> lacks U+XXXX …" for every text under the root (the root too,
// hidden tabs and pages included, and the menus its buttons open) with a character no font draws.
inline QStringList textsWithMissingGlyphs(QWidget* root) {
    QStringList faults;
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    for (const QWidget* w : std::as_const(widgets)) {
        QStringList texts = textsOf(w);
        QFont font = w->font();
        if (auto* button = qobject_cast<const QAbstractButton*>(w))
            if (auto* tool = qobject_cast<const QToolButton*>(button); tool && tool->menu()) {
                for (const QAction* action : tool->menu()->actions())
                    texts << action->text();
            }
        for (const QString& text : std::as_const(texts)) {
            const QStringList missing = missingGlyphs(text, font);
            if (!missing.isEmpty())
                faults << QStringLiteral("%1: \"%2\" lacks %3")
                              .arg(w->objectName().isEmpty()
                                       ? QString::fromLatin1(w->metaObject()->className())
                                       : w->objectName(),
                                   text, missing.join(' '));
        }
    }
    faults.removeDuplicates();
    return faults;
}

} // namespace tavrello::test
