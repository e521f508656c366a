/*
 * Holds the text, caret, selection and undo history of a text field and changes them in answer to
 * keys, input methods and the clipboard. A key is first claimed in the shortcut-override event,
 * then arrives as a key press that moves the caret, edits, or steps through the history. New edits
 * from all three sources go through one replace function, which checks the length limit, records
 * the undo step, changes the text and then emits the signals. Positions count UTF-16 units in the
 * whole text; the caret is one end of the selection and the anchor the other, and they are equal
 * when nothing is selected.
 */
#include "canvas/TextKeyboardInput.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace tavrello {

namespace {

// What input methods are shown of the words around the caret: enough for any of them to read
// the word or sentence it works on, never the whole of a long text at each key.
constexpr int surroundingReach = 1024;
// Characters looked at for the next or previous grapheme boundary.
constexpr int graphemeReach = 64;

// The characters a line edit's word moves stop at, besides white space.
bool isWordSeparator(QChar c) {
    // The underscore is not listed, so "foo_bar" is crossed as one word, while "well-known" also
    // stops at both sides of the hyphen.
    switch (c.unicode()) {
    case '.':
    case ',':
    case '?':
    case '!':
    case '@':
    case '#':
    case '$':
    case ':':
    case ';':
    case '-':
    case '<':
    case '>':
    case '[':
    case ']':
    case '(':
    case ')':
    case '{':
    case '}':
    case '=':
    case '/':
    case '+':
    case '%':
    case '&':
    case '^':
    case '*':
    case '\'':
    case '"':
    case '`':
    case '~':
    case '|':
    case '\\':
        return true;
    default:
        return false;
    }
}

// Screen readers speak it as a text field, as they did the line edit it replaces.
class TextKeyboardInputAccessible : public QAccessibleWidget {
public:
    explicit TextKeyboardInputAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::EditableText) {}

    // The plain widget state does not say that the text can be edited or selected, so both flags
    // are added to it.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.selectableText = true;
        return s;
    }
};

// The class name must match the one in the widget's meta-object, namespace included; after a
// rename this branch would no longer be taken. Returning null for other classes lets Qt go on to
// its other factories.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (object && object->isWidgetType() && className == QLatin1String("tavrello::TextKeyboardInput"))
        return new TextKeyboardInputAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

TextKeyboardInput::TextKeyboardInput(QWidget* parent) : QWidget(parent) {
    // A static local runs its initialiser once, so the factory is installed with the first field
    // and not again for each later one.
    static const bool accessible = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    (void)accessible;
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt sends the widget no input method events, and composed text would
    // not arrive.
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Starts afresh with the caret at the end. The history must go with the old text, because its
// steps hold positions that mean nothing in the new one. Only cursorPositionChanged is emitted;
// textEdited comes from replace and step.
void TextKeyboardInput::setText(const QString& text) {
    text_ = text;
    cursor_ = anchor_ = int(text_.size());
    undo_.clear();
    redo_.clear();
    mayExtendStep_ = false;
    emit cursorPositionChanged();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

// The caret goes to the end and the anchor to the start, so extending the selection afterwards
// moves its right end.
void TextKeyboardInput::selectAll() {
    anchor_ = 0;
    cursor_ = int(text_.size());
    mayExtendStep_ = false;
    emit cursorPositionChanged();
}

QString TextKeyboardInput::selectedText() const {
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

// Expects 0 <= from <= to <= the text's length; callers order and clamp the range. Returns false
// only when the limit refuses the edit, and then text, caret and history are untouched.
bool TextKeyboardInput::replace(int from, int to, const QString& with, EditKind kind) {
    const qsizetype length = text_.size() - (to - from) + with.size();
    // The second condition lets a text that is already over the limit, which setText does not
    // prevent, still be shortened or replaced by one of equal length.
    if (length > maxTextLength && length > text_.size()) {
        const QLocale english(QLocale::English);
        emit editRefused(
            QStringLiteral("A text can hold at most %1 characters. The %2 characters were not added; the "
                           "text is as it was.")
                .arg(english.toString(qlonglong(maxTextLength)), english.toString(qlonglong(with.size()))));
        return false;
    }
    // A change of nothing leaves no undo step and keeps the redo steps, for example Backspace at
    // the start of the text.
    if (from == to && with.isEmpty())
        return true;
    Edit* last = undo_.empty() ? nullptr : &undo_.back();
    // Decides whether this edit joins the last undo step. Typing must continue exactly where the
    // inserted text ends; Backspace must end where the last removal began; Delete must start at
    // the same place, since the text after it has moved up. Typing over a selection starts a new
    // step, which later keys extend: with "cat" selected, typing "d" and "o" gives one step that
    // removes "cat" and inserts "do".
    const bool extends =
        mayExtendStep_ && last && last->kind == kind &&
        ((kind == EditKind::typing && from == to && from == last->at + last->inserted.size()) ||
         (kind == EditKind::deletingBack && with.isEmpty() && to == last->at && last->inserted.isEmpty()) ||
         (kind == EditKind::deletingForward && with.isEmpty() && from == last->at &&
          last->inserted.isEmpty()));
    const QString removed = text_.mid(from, to - from);
    if (extends) {
        if (kind == EditKind::typing) {
            last->inserted += with;
        } else if (kind == EditKind::deletingBack) {
            // Backspace removes from right to left, so the newer piece goes in front. In "abc"
            // with the caret at 3, two presses first record "c" at 2, then make it "bc" at 1.
            last->removed.prepend(removed);
            last->at = from;
        } else {
            last->removed += removed;
        }
    } else {
        // Recorded before the text and caret change below, so that undo can bring back the earlier
        // caret and selection. The pointer to the last step must not be used after this, as
        // growing the vector may move its contents.
        undo_.push_back(Edit{from, removed, with, cursor_, anchor_, kind});
    }
    // The redo steps hold positions in a text that this edit makes different, so they cannot be
    // applied any more.
    redo_.clear();
    mayExtendStep_ = kind != EditKind::other;
    text_.replace(from, to - from, with);
    cursor_ = anchor_ = from + int(with.size());
    // Text, caret and history are all up to date before the signals go out, so a slot that reads
    // the field sees the finished edit.
    emit textEdited(text_);
    emit cursorPositionChanged();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    return true;
}

bool TextKeyboardInput::insert(const QString& with, EditKind kind) {
    return replace(selectionStart(), selectionEnd(), with, kind);
}

// The position may lie on either side of the caret. With a selection it is ignored and just the
// selection goes, as an undo step of its own.
void TextKeyboardInput::deleteTo(int position, EditKind kind) {
    if (hasSelectedText())
        insert(QString(), EditKind::other);
    else
        replace(std::min(cursor_, position), std::max(cursor_, position), QString(), kind);
}

void TextKeyboardInput::moveCursor(int position, bool select) {
    cursor_ = std::clamp(position, 0, int(text_.size()));
    if (!select)
        anchor_ = cursor_;
    // Moving the caret ends the current run of typing or deleting, even if it comes back to the
    // same place: "ab", Left, Right, "c" takes two undos.
    mayExtendStep_ = false;
    emit cursorPositionChanged();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

// Undo and redo are the same move in opposite directions: the last step leaves one stack, is
// applied, and lands on the other. Its position holds both ways because steps are taken back
// strictly in reverse order. An empty stack changes nothing.
void TextKeyboardInput::step(std::vector<Edit>& from, std::vector<Edit>& to, bool back) {
    if (from.empty())
        return;
    Edit edit = std::move(from.back());
    from.pop_back();
    const QString& out = back ? edit.inserted : edit.removed;
    const QString& in = back ? edit.removed : edit.inserted;
    text_.replace(edit.at, out.size(), in);
    // Undo restores the caret and selection from before the edit; redo puts the caret after the
    // text that it inserts again.
    if (back) {
        cursor_ = edit.cursorBefore;
        anchor_ = edit.anchorBefore;
    } else {
        cursor_ = anchor_ = edit.at + int(in.size());
    }
    to.push_back(std::move(edit));
    mayExtendStep_ = false;
    emit textEdited(text_);
    emit cursorPositionChanged();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

int TextKeyboardInput::nextPosition(int from, bool word) const {
    const int length = int(text_.size());
    if (from >= length)
        return length;
    if (word) {
        // As a line edit moves: over a run of separators or a word, then the white space after.
        int at = from;
        // In "foo, bar" the stops from 0 are 3, 5 and 8: the word, the comma with its space, then
        // the last word. From white space neither loop below moves, and only the space is skipped.
        if (isWordSeparator(text_[at])) {
            while (at < length && isWordSeparator(text_[at]))
                ++at;
        } else {
            while (at < length && !text_[at].isSpace() && !isWordSeparator(text_[at]))
                ++at;
        }
        while (at < length && text_[at].isSpace())
            ++at;
        return at;
    }
    // The finder sees a short window, so a move costs the same in a long text. If it finds no
    // boundary, the caret goes to the window's end and so still advances.
    const int reach = std::min(graphemeReach, length - from);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text_.constData() + from, reach);
    graphemes.setPosition(0);
    const qsizetype next = graphemes.toNextBoundary();
    return from + (next > 0 ? int(next) : reach);
}

int TextKeyboardInput::previousPosition(int from, bool word) const {
    if (from <= 0)
        return 0;
    if (word) {
        int at = from;
        // White space is skipped first here, the mirror of the forward move: in "foo, bar" the
        // stops from 8 are 5, 3 and 0.
        while (at > 0 && text_[at - 1].isSpace())
            --at;
        if (at > 0 && isWordSeparator(text_[at - 1])) {
            while (at > 0 && isWordSeparator(text_[at - 1]))
                --at;
        } else {
            while (at > 0 && !text_[at - 1].isSpace() && !isWordSeparator(text_[at - 1]))
                --at;
        }
        return at;
    }
    const int reach = std::min(graphemeReach, from);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text_.constData() + from - reach, reach);
    graphemes.setPosition(reach);
    const qsizetype previous = graphemes.toPreviousBoundary();
    // The finder's answer counts from the window's start. From 100 the window begins at 36, so a
    // boundary at 63 is position 99.
    return from - reach + (previous >= 0 ? int(previous) : 0);
}

void TextKeyboardInput::copy() const {
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText());
}

void TextKeyboardInput::paste() {
    const QString pasted = QGuiApplication::clipboard()->text();
    // An empty clipboard still replaces a selection, which removes it; without a selection nothing
    // happens.
    if (!pasted.isEmpty() || hasSelectedText())
        insert(pasted, EditKind::other);
}

bool TextKeyboardInput::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys this field acts on are its own, before any shortcut of the window's; Undo and
        // Redo only while it has edits of its own to take back: a new text takes the keyboard at
        // once, and Control-Z must still undo its creation then.
        auto* key = static_cast<QKeyEvent*>(event);
        // Undo and Redo are settled here and do not reach the checks below. Ignored, the key is
        // left to the window's own shortcut.
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            if ((key->matches(QKeySequence::Undo) && isUndoAvailable()) ||
                (key->matches(QKeySequence::Redo) && isRedoAvailable())) {
                key->accept();
                return true;
            }
            key->ignore();
            return false;
        }
        for (const QKeySequence::StandardKey own :
             {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut, QKeySequence::SelectAll,
              QKeySequence::DeleteCompleteLine, QKeySequence::MoveToNextWord,
              QKeySequence::MoveToPreviousWord, QKeySequence::MoveToStartOfLine,
              QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfDocument,
              QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextWord,
              QKeySequence::SelectPreviousWord, QKeySequence::SelectStartOfLine,
              QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument,
              QKeySequence::SelectEndOfDocument, QKeySequence::DeleteStartOfWord,
              QKeySequence::DeleteEndOfWord}) {
            if (key->matches(own)) {
                key->accept();
                return true;
            }
        }
        // The keypad flag is masked out so that keypad digits and arrows count as plain keys.
        const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
        if (held == Qt::NoModifier || held == Qt::ShiftModifier) {
            switch (key->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Left:
            case Qt::Key_Right:
                key->accept();
                return true;
            default:
                // Qt gives its non-character keys codes from Key_Escape upwards, so smaller codes
                // are characters. Accepting them keeps a window's single-letter shortcuts from
                // firing while someone types.
                if (key->key() < Qt::Key_Escape) {
                    key->accept();
                    return true;
                }
                break;
            }
        }
    }
    return QWidget::event(event);
}

void TextKeyboardInput::keyPressEvent(QKeyEvent* event) {
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const int length = int(text_.size());
    if (is(QKeySequence::Undo)) {
        step(undo_, redo_, true);
    } else if (is(QKeySequence::Redo)) {
        step(redo_, undo_, false);
    } else if (is(QKeySequence::SelectAll)) {
        selectAll();
    } else if (is(QKeySequence::Copy)) {
        copy();
    } else if (is(QKeySequence::Cut)) {
        // Copying comes first because the removal clears the selection. Without a selection
        // neither the clipboard nor the text changes.
        copy();
        if (hasSelectedText())
            insert(QString(), EditKind::other);
    } else if (is(QKeySequence::Paste)) {
        paste();
    } else if (is(QKeySequence::MoveToNextChar)) {
        // With a selection, an arrow only drops it and goes to its edge: from 2 to 5 selected,
        // Right gives 5 and Left gives 2.
        moveCursor(hasSelectedText() ? selectionEnd() : nextPosition(cursor_, false), false);
    } else if (is(QKeySequence::MoveToPreviousChar)) {
        moveCursor(hasSelectedText() ? selectionStart() : previousPosition(cursor_, false), false);
    } else if (is(QKeySequence::SelectNextChar)) {
        moveCursor(nextPosition(cursor_, false), true);
    } else if (is(QKeySequence::SelectPreviousChar)) {
        moveCursor(previousPosition(cursor_, false), true);
    } else if (is(QKeySequence::MoveToNextWord)) {
        moveCursor(nextPosition(cursor_, true), false);
    } else if (is(QKeySequence::MoveToPreviousWord)) {
        moveCursor(previousPosition(cursor_, true), false);
    } else if (is(QKeySequence::SelectNextWord)) {
        moveCursor(nextPosition(cursor_, true), true);
    } else if (is(QKeySequence::SelectPreviousWord)) {
        moveCursor(previousPosition(cursor_, true), true);
    } else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::MoveToStartOfBlock) ||
               is(QKeySequence::MoveToStartOfDocument)) {
        // The field treats its text as one line, so the start of line, block and document are all
        // position 0.
        moveCursor(0, false);
    } else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::MoveToEndOfBlock) ||
               is(QKeySequence::MoveToEndOfDocument)) {
        moveCursor(length, false);
    } else if (is(QKeySequence::SelectStartOfLine) || is(QKeySequence::SelectStartOfBlock) ||
               is(QKeySequence::SelectStartOfDocument)) {
        moveCursor(0, true);
    } else if (is(QKeySequence::SelectEndOfLine) || is(QKeySequence::SelectEndOfBlock) ||
               is(QKeySequence::SelectEndOfDocument)) {
        moveCursor(length, true);
    } else if (is(QKeySequence::DeleteStartOfWord)) {
        deleteTo(previousPosition(cursor_, true), EditKind::other);
    } else if (is(QKeySequence::DeleteEndOfWord)) {
        deleteTo(nextPosition(cursor_, true), EditKind::other);
    } else if (is(QKeySequence::DeleteCompleteLine)) {
        // Selecting first makes the copy and the removal cover the whole text, and an undo brings
        // it back selected.
        selectAll();
        copy();
        insert(QString(), EditKind::other);
    } else if (is(QKeySequence::Delete)) {
        deleteTo(nextPosition(cursor_, false), EditKind::deletingForward);
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // Back by one character (a surrogate pair whole), not a grapheme: an accent typed
        // after its letter goes alone, as in a line edit.
        int before = cursor_ - 1;
        if (before > 0 && text_[before].isLowSurrogate() && text_[before - 1].isHighSurrogate())
            --before;
        // At the start of the text the position would be -1; raised to 0, it gives an empty range
        // and no edit.
        deleteTo(std::max(before, 0), EditKind::deletingBack);
    } else {
        const QString typed = event->text();
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // Keys such as Enter, Tab and Escape carry control characters or no text. Ignoring them
        // passes them on to the parent widget.
        if (command || typed.isEmpty() || !typed.at(0).isPrint()) {
            event->ignore();
            return;
        }
        insert(typed, EditKind::typing);
    }
    event->accept();
}

void TextKeyboardInput::inputMethodEvent(QInputMethodEvent* event) {
    int from = selectionStart();
    int to = selectionEnd();
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        // The replacement start is relative to the caret: with the caret at 5, a start of -3 and a
        // length of 3 replace positions 2 to 5.
        from = std::clamp(cursor_ + event->replacementStart(), 0, int(text_.size()));
        to = std::clamp(from + event->replacementLength(), from, int(text_.size()));
    }
    if (!event->commitString().isEmpty() || from != to)
        replace(from, to, event->commitString(), EditKind::typing);
    // The input method may move the caret or select, in the words' positions.
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Selection) {
            // Runs after the commit, so it is clamped to the new text. A negative length puts the
            // caret before the anchor.
            anchor_ = std::clamp(attribute.start, 0, int(text_.size()));
            cursor_ = std::clamp(attribute.start + attribute.length, 0, int(text_.size()));
            mayExtendStep_ = false;
            emit cursorPositionChanged();
        }
    }
    event->accept();
}

QVariant TextKeyboardInput::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The window reaches past both caret and anchor, so both lie inside it. Positions sent with
    // the surrounding text count from its start: with both at 5000 in a text of 10000, the window
    // is 3976 to 6024 and the caret is reported as 1024. Only the absolute position counts from
    // the start of the whole text.
    const int start = std::max(0, std::min(cursor_, anchor_) - surroundingReach);
    const int end = std::min(int(text_.size()), std::max(cursor_, anchor_) + surroundingReach);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        // Until a caret rectangle callback is set, an empty rectangle is reported.
        return caretRectangle ? caretRectangle() : QRectF();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return cursor_ - start;
    case Qt::ImAnchorPosition:
        return anchor_ - start;
    case Qt::ImAbsolutePosition:
        return cursor_;
    case Qt::ImSurroundingText:
        return text_.mid(start, end - start);
    case Qt::ImTextBeforeCursor:
        return text_.mid(start, cursor_ - start);
    case Qt::ImTextAfterCursor:
        return text_.mid(cursor_, end - cursor_);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImMaximumTextLength:
        return int(maxTextLength);
    case Qt::ImReadOnly:
        return false;
    case Qt::ImHints:
        return int(Qt::ImhNone);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

} // namespace tavrello
