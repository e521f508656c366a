#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace tavrello {

// The field that holds the keyboard while the words of a text element are edited. It paints
// nothing (the element's view draws the words, the surface the caret) and keeps the words as
// one string it edits in place, so a key costs the same in a megabyte of words as in a few: a
// line edit lays its whole text out again at each key, which took a quarter of a second a key
// in a pasted megabyte. It takes what a line edit takes from the keyboard: typing, input
// methods, Backspace and Delete (of a character or a word), the caret moved by characters and
// words and to either end (with Shift selecting), Select All, Cut, Copy and Paste, and Undo and
// Redo of its own edits.
class TextKeyboardInput : public QWidget {
    Q_OBJECT

public:
    // The most characters the words of a text take from the keyboard. An edit that would make
    // them longer is refused whole, with words saying so (editRefused), and the words stay as
    // they were. A pasted megabyte is taken whole; ten megabytes, whose layout held the window
    // for seconds and took gigabytes, are not. A text at this length is written in at most
    // some 12 MB of the project file (six bytes a character at the most), well within the
    // 128 MB a project file may take.
    static constexpr qsizetype maxTextLength = 2'000'000;

    explicit TextKeyboardInput(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // New words to edit (the caret at their end, nothing selected, no edit to undo); not an edit
    // of the user's, so textEdited is not emitted.
    void setText(const QString& text);
    int cursorPosition() const { return cursor_; }
    void selectAll();
    bool hasSelectedText() const { return cursor_ != anchor_; }
    QString selectedText() const;
    bool isUndoAvailable() const { return !undo_.empty(); }
    bool isRedoAvailable() const { return !redo_.empty(); }
    // Where the caret lies, in this widget's coordinates, for input methods to place their
    // windows by; an empty rectangle when it is not known.
    std::function<QRectF()> caretRectangle;

signals:
    // The words after an edit of the user's.
    void textEdited(const QString& text);
    void cursorPositionChanged();
    // An edit was refused (the words would grow beyond maxTextLength): why, for the user.
    void editRefused(const QString& message);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    enum class EditKind { typing, deletingBack, deletingForward, other };
    // One step of the undo history: at `at`, `removed` was replaced by `inserted`.
    struct Edit {
        int at = 0;
        QString removed;
        QString inserted;
        int cursorBefore = 0;
        int anchorBefore = 0;
        EditKind kind = EditKind::other;
    };

    int selectionStart() const { return std::min(cursor_, anchor_); }
    int selectionEnd() const { return std::max(cursor_, anchor_); }
    // Replaces [from, to) by with, the caret after it; typed characters and deletions one after
    // another make one step of the undo history, as in a line edit. False when refused.
    bool replace(int from, int to, const QString& with, EditKind kind);
    // Replaces the selection, or inserts at the caret.
    bool insert(const QString& with, EditKind kind);
    void deleteTo(int position, EditKind kind);
    void moveCursor(int position, bool select);
    // Steps through the edits of the history: one from `from` into `to`.
    void step(std::vector<Edit>& from, std::vector<Edit>& to, bool back);
    // The caret positions a step away: by grapheme (or code point for Backspace) or by word,
    // found in the words near the caret only.
    int nextPosition(int from, bool word) const;
    int previousPosition(int from, bool word) const;
    void copy() const;
    void paste();

    QString text_;
    int cursor_ = 0;
    int anchor_ = 0;
    std::vector<Edit> undo_;
    std::vector<Edit> redo_;
    // Whether the newest undo step may take the next typed character or deletion.
    bool mayExtendStep_ = false;
};

} // namespace tavrello
