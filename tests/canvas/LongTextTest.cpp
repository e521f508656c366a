// Typing into the words of a text on the canvas: a megabyte pasted into a text and typed into
// afterwards costs no more of the window a key than a few words do, and what is typed is the
// text's, exactly, through a save and a reopening; a paste that would make a text longer than
// a text may be is refused at once, saying how long that is, with the words as they were. The
// keys a line edit takes (words, selection, clipboard, input methods, undo) edit the words as
// they did.
#include "EditorFixture.h"
#include "support/EventLoopWait.h"

#include "canvas/TextKeyboardInput.h"
#include "canvas_views/CanvasElementView.h"
#include "document/ProjectData.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <vector>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Words of about a megabyte, as a user would paste them: 1,048,576 characters.
QString megabyteOfWords() {
    QString words;
    while (words.size() < (1 << 20))
        words += QStringLiteral("a long text pasted whole, every word of it kept ");
    words.truncate((1 << 20) - 4);
    words += QStringLiteral(" END");
    return words;
}

// About a megabyte of words that never repeat in the same order, as prose (and unlike pasted
// repeats, whose lines repeat too): 1,048,576 characters of words of 1 to 12 letters, now and
// then ending a sentence or a paragraph.
QString megabyteOfProse() {
    QString words;
    quint32 state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    while (words.size() < (1 << 20)) {
        const int letters = 1 + int(next() % 12);
        for (int i = 0; i < letters; ++i)
            words += QLatin1Char(char('a' + next() % 26));
        const quint32 end = next() % 100;
        words += end < 6 ? QStringLiteral(". ") : end < 7 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    words.truncate(1 << 20);
    return words;
}

QWidget* focus() {
    return QApplication::focusWidget();
}

// Milliseconds of processor time every thread of this process has taken: the window's thread
// and the drawing threads it hands bands of a repaint to.
double processorMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Milliseconds this process's threads have waited for a core while ready to run (the second
// figure of each thread's schedstat); none when the system does not tell.
std::optional<double> queuedMs() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    double queued = 0;
    bool told = false;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> figures = stat.readAll().simplified().split(' ');
        if (figures.size() < 2)
            continue;
        queued += figures[1].toDouble() / 1e6;
        told = true;
    }
    return told ? std::optional<double>(queued) : std::nullopt;
}

// What a key costs the window, from the key until its repaint is done and the event loop has
// waited settleMs: the processor time the process took (the window's thread and the drawing
// threads together), the event loop's longest wait, and how long the threads waited for a core
// meanwhile.
struct KeyCost {
    double processor = 0;
    qint64 wait = 0;
    std::optional<double> queued;
};

KeyCost costOf(const std::function<void()>& key, int settleMs) {
    const double processorBefore = processorMs();
    const std::optional<double> queuedBefore = queuedMs();
    KeyCost cost;
    cost.wait = longestWait(key, settleMs);
    cost.processor = processorMs() - processorBefore;
    if (const std::optional<double> queuedAfter = queuedMs(); queuedBefore && queuedAfter)
        cost.queued = *queuedAfter - *queuedBefore;
    return cost;
}

class LongTextTest : public EditorFixture {
protected:
    void SetUp() override { openEditor({1600, 1200}, true); }

    // A text element of the given words, 300 x 200 points at the canvas's middle, whose words
    // are being edited (the caret at their end).
    QUuid editText(const QString& words) {
        CanvasElement text(CanvasElement::ElementType::text, QPointF(640, 360), QSizeF(300, 200), "Words");
        text.text = words;
        text.fontSize = 16;
        ProjectData data;
        data.elements = {text};
        c->applyProjectData(data);
        c->editTextOf(text.id);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c->isTypingText());
        EXPECT_TRUE(focus() && focus()->objectName() == QLatin1String("canvas-text-input"));
        return text.id;
    }

    // The words as the element's view shows them while they are edited.
    QString shown(const QUuid& id) const { return surface->elementView(id)->element().text; }
};

// One key of the typing and what it does to a model of the words and the caret.
struct TypedKey {
    Qt::Key key;
    char letter; // typed, when not 0
    std::function<void(QString& words, qsizetype& caret)> effect;
};

std::vector<TypedKey> twentyKeys() {
    const auto letter = [](char l) {
        return TypedKey{Qt::Key_unknown, l, [l](QString& words, qsizetype& caret) {
                            words.insert(caret, QLatin1Char(l));
                            ++caret;
                        }};
    };
    const auto move = [](Qt::Key key, std::function<qsizetype(const QString&, qsizetype)> to) {
        return TypedKey{key, 0, [to](QString& words, qsizetype& caret) { caret = to(words, caret); }};
    };
    std::vector<TypedKey> keys;
    for (char l : {'a', 'b', 'c', 'd', 'e'})
        keys.push_back(letter(l));
    keys.push_back(
        {Qt::Key_Backspace, 0, [](QString& words, qsizetype& caret) { words.remove(--caret, 1); }});
    keys.push_back(move(Qt::Key_Left, [](const QString&, qsizetype at) { return at - 1; }));
    keys.push_back(move(Qt::Key_Left, [](const QString&, qsizetype at) { return at - 1; }));
    keys.push_back(letter('x'));
    // At the very start: every line after it may move.
    keys.push_back(move(Qt::Key_Home, [](const QString&, qsizetype) { return qsizetype(0); }));
    for (char l : {'S', 't', 'a', 'r', 't', ' '})
        keys.push_back(letter(l));
    keys.push_back(move(Qt::Key_Right, [](const QString&, qsizetype at) { return at + 1; }));
    keys.push_back(move(Qt::Key_Right, [](const QString&, qsizetype at) { return at + 1; }));
    keys.push_back({Qt::Key_Delete, 0, [](QString& words, qsizetype& caret) { words.remove(caret, 1); }});
    keys.push_back(move(Qt::Key_End, [](const QString& words, qsizetype) { return words.size(); }));
    return keys;
}

// A key in a text of a megabyte costs at most 50 ms of the window, its repaint included (a
// key took a quarter of a second there); what is typed is kept exactly, saved and opened again.
// Typed into words pasted again and again, as the issue's, and into prose, whose lines lie
// otherwise after every key; and, as the yardstick, into a few words.
// Texts of ordinary length are typed into alike, as the yardstick.
enum class Words { repeated, prose, ordinary };

class MegabyteTest : public LongTextTest, public ::testing::WithParamInterface<Words> {};

TEST_P(MegabyteTest, KeysTypedIntoAPastedMegabyteAreQuickAndKeptExactly) {
    const QUuid id = editText(QStringLiteral("Text"));
    const QString words = GetParam() == Words::prose      ? megabyteOfProse()
                          : GetParam() == Words::repeated ? megabyteOfWords()
                                                          : QStringLiteral("A few words of an ordinary text");
    QGuiApplication::clipboard()->setText(words);
    ASSERT_EQ(QGuiApplication::clipboard()->text(), words);
    // Everything selected, as in a new text: the paste replaces it.
    QTest::keyClick(focus(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(focus(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(c->editingText(), words) << "the paste was not taken whole";
    QTest::qWait(50);
    ASSERT_EQ(shown(id), words);

    QString expected = words;
    qsizetype caret = expected.size();
    constexpr double allowedPerKey = 50;
    // A wait measured while the process's threads waited for a core less than this is the
    // key's own, give or take this much.
    constexpr double calmQueue = 5;
    const std::vector<TypedKey> keys = twentyKeys();
    ASSERT_EQ(keys.size(), 20u);
    // What a key costs the window is measured as the processor time the whole process takes
    // from the key until the event loop is idle again: the window's thread, and the drawing
    // threads it waits on for the repaint, summed (never less than what a window on a free
    // machine waits for them). That does not depend on how a busy machine shares its cores
    // out: beside a soak's busy loops the window's thread and the drawing threads each get a
    // fraction of a core, and a key whose work takes 10 ms waits 50 to 90 ms of wall time for
    // them, which is the scheduler's, not the key's. A key that lays the whole megabyte out
    // again takes a quarter of a second of processor time on any machine, and fails.
    // The event loop's longest wait, which is what a user feels, is held to the same bound
    // whenever it can be told from the scheduler's share: on the presses whose threads waited
    // for a core less than calmQueue ms in all.
    // Each figure is the least of up to three presses of the key (each one kept in the words):
    // another thread of the process (the inspector, the clipboard) may take a turn now and
    // then, a cost that comes of the key comes every time.
    double mostProcessor = 0;
    std::optional<qint64> longestCalmWait;
    int keysCalm = 0;
    for (const TypedKey& k : keys) {
        double leastProcessor = std::numeric_limits<double>::infinity();
        std::optional<qint64> leastCalmWait;
        for (int press = 0; press < 3 && (leastProcessor > allowedPerKey ||
                                          (leastCalmWait && *leastCalmWait > allowedPerKey));
             ++press) {
            const KeyCost cost = costOf(
                [&] {
                    if (k.letter)
                        QTest::keyClick(focus(), k.letter);
                    else
                        QTest::keyClick(focus(), k.key);
                },
                60);
            k.effect(expected, caret);
            leastProcessor = std::min(leastProcessor, cost.processor);
            if (cost.queued && *cost.queued < calmQueue)
                leastCalmWait = std::min(leastCalmWait.value_or(cost.wait), cost.wait);
        }
        mostProcessor = std::max(mostProcessor, leastProcessor);
        if (leastCalmWait) {
            ++keysCalm;
            longestCalmWait = std::max(longestCalmWait.value_or(0), *leastCalmWait);
        }
    }
    std::printf("A key took at most %.1f ms of processor time; the event loop waited at most %s ms on the %d "
                "keys measured calm\n",
                mostProcessor, longestCalmWait ? QByteArray::number(*longestCalmWait).constData() : "(none)",
                keysCalm);
    EXPECT_LE(mostProcessor, allowedPerKey) << "a key took " << mostProcessor << " ms of processor time";
    if (longestCalmWait) {
        EXPECT_LE(*longestCalmWait, allowedPerKey)
            << "a key held the window " << *longestCalmWait << " ms while no core was lacking";
    }
    EXPECT_EQ(c->editingText().size(), expected.size());
    EXPECT_TRUE(c->editingText() == expected) << "the typed words differ from what was typed";
    EXPECT_TRUE(shown(id) == expected) << "the canvas shows other words";

    QTest::keyClick(focus(), Qt::Key_Return);
    ASSERT_FALSE(c->isTypingText());
    ASSERT_TRUE(c->element(id)->text == expected);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Long.quennet"));
    dialogs->saveAnswer = QUrl::fromLocalFile(path);
    ASSERT_TRUE(c->exportProjectAs());
    c->applyProjectData(ProjectData{});
    c->openProject(path);
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    ASSERT_TRUE(c->element(id));
    EXPECT_EQ(c->element(id)->text.size(), expected.size());
    EXPECT_TRUE(c->element(id)->text == expected) << "the reopened words differ from what was typed";
}

INSTANTIATE_TEST_SUITE_P(Words, MegabyteTest,
                         ::testing::Values(Words::repeated, Words::prose, Words::ordinary),
                         [](const ::testing::TestParamInfo<Words>& words) {
                             return words.param == Words::repeated ? "RepeatedWords"
                                    : words.param == Words::prose  ? "Prose"
                                                                   : "OrdinaryText";
                         });

// Ten megabytes pasted into a text are refused at once, with words naming how long a text may
// be; the words already there stay whole (they held the window for 6.5 s and took 1.4 GB).
TEST_F(LongTextTest, APasteBeyondWhatATextHoldsIsRefusedAtOnceAndTheWordsStay) {
    const QUuid id = editText(QStringLiteral("Kept words"));
    QTest::keyClicks(focus(), " too");
    QString tenMegabytes;
    const QString words = megabyteOfWords();
    for (int i = 0; i < 10; ++i)
        tenMegabytes += words;
    QGuiApplication::clipboard()->setText(tenMegabytes);
    const qint64 wait = leastOfThree(500, [&] {
        return longestWait([] { QTest::keyClick(focus(), Qt::Key_V, Qt::ControlModifier); }, 100);
    });
    EXPECT_LE(wait, 500) << "the refusal held the window " << wait << " ms";
    EXPECT_EQ(c->editingText(), "Kept words too");
    EXPECT_EQ(shown(id), "Kept words too");
    EXPECT_TRUE(c->isNotificationError());
    EXPECT_EQ(
        c->notificationMessage(),
        QStringLiteral("A text can hold at most 2,000,000 characters. The 10,485,760 characters were not "
                       "added; the text is as it was."));

    // The text goes on taking keys, and up to the limit a paste is taken.
    QTest::keyClick(focus(), Qt::Key_Exclam, Qt::ShiftModifier);
    EXPECT_EQ(c->editingText(), "Kept words too!");
    const QString fits(TextKeyboardInput::maxTextLength - c->editingText().size(), QLatin1Char('w'));
    QGuiApplication::clipboard()->setText(fits);
    QTest::keyClick(focus(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(c->editingText().size(), TextKeyboardInput::maxTextLength);
    QTest::keyClick(focus(), Qt::Key_Z);
    EXPECT_EQ(c->editingText().size(), TextKeyboardInput::maxTextLength)
        << "a letter beyond the limit was taken";
    QTest::keyClick(focus(), Qt::Key_Backspace);
    EXPECT_EQ(c->editingText().size(), TextKeyboardInput::maxTextLength - 1) << "a long text takes deletions";
    QTest::keyClick(focus(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(c->editingText().size(), TextKeyboardInput::maxTextLength);
    QTest::keyClick(focus(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(c->editingText(), "Kept words too!") << "undo takes the paste back whole";
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_EQ(c->element(id)->text, "Kept words too!");
}

// The keys a line edit takes edit the words as they did there.
TEST_F(LongTextTest, TheKeysOfALineEditEditTheWords) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* what;
        QString words; // the caret at their end
        std::function<void()> keys;
        QString edited;
    };
    const auto press = [](std::vector<Step> steps) {
        return [steps] {
            for (const Step& s : steps)
                QTest::keyClick(focus(), s.key, s.modifiers);
        };
    };
    const auto type = [](const char* text) { return [text] { QTest::keyClicks(focus(), text); }; };
    const auto both = [](std::function<void()> a, std::function<void()> b) {
        return [a, b] {
            a();
            b();
        };
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers control = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Case cases[] = {
        {"Backspace and Delete", "Hello",
         press({{Qt::Key_Backspace, none}, {Qt::Key_Home, none}, {Qt::Key_Delete, none}}), "ell"},
        {"Control-Backspace deletes a word", "Hello wide world", press({{Qt::Key_Backspace, control}}),
         "Hello wide "},
        {"Control-Left moves by words", "Hello world", both(press({{Qt::Key_Left, control}}), type("big ")),
         "Hello big world"},
        {"Control-Right moves by words", "Hello world",
         both(press({{Qt::Key_Home, none}, {Qt::Key_Right, control}}), type("big ")), "Hello big world"},
        {"Shift-Home selects what typing replaces", "Hello world",
         both(press({{Qt::Key_Left, control}, {Qt::Key_Home, shift}}), type("Big ")), "Big world"},
        {"Shift-Left selects", "Hello",
         both(press({{Qt::Key_Left, shift}, {Qt::Key_Left, shift}}), type("p!")), "Help!"},
        {"Left ends a selection at its start", "Hello",
         both(press({{Qt::Key_A, control}, {Qt::Key_Left, none}}), type(">")), ">Hello"},
        {"typed words are undone and redone as one step", "Hello",
         both(type(" there"), press({{Qt::Key_Z, control}})), "Hello"},
        {"redo", "Hello", both(type(" there"), press({{Qt::Key_Z, control}, {Qt::Key_Z, control | shift}})),
         "Hello there"},
        {"undo of Backspaces", "Hello",
         press({{Qt::Key_Backspace, none}, {Qt::Key_Backspace, none}, {Qt::Key_Z, control}}), "Hello"},
        {"copy and paste", "Hi",
         press({{Qt::Key_A, control},
                {Qt::Key_C, control},
                {Qt::Key_End, none},
                {Qt::Key_V, control},
                {Qt::Key_V, control}}),
         "HiHiHi"},
        {"cut", "Hello world",
         both(press({{Qt::Key_Left, control},
                     {Qt::Key_End, shift},
                     {Qt::Key_X, control},
                     {Qt::Key_Home, none},
                     {Qt::Key_V, control}}),
              type(" ")),
         "world Hello "},
        {"Delete takes a letter with its accent, Backspace the accent alone", QStringLiteral("xe\u0301y"),
         press({{Qt::Key_Left, none},
                {Qt::Key_Left, none},
                {Qt::Key_Delete, none},
                {Qt::Key_End, none},
                {Qt::Key_Backspace, none}}),
         "x"},
        {"Backspace takes a character outside the basic plane whole", QStringLiteral("a\U0001F600"),
         press({{Qt::Key_Backspace, none}}), "a"},
        {"Left steps over it whole", QStringLiteral("a\U0001F600"),
         both(press({{Qt::Key_Left, none}}), type("b")), QStringLiteral("ab\U0001F600")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QUuid id = editText(k.words);
        k.keys();
        EXPECT_EQ(c->editingText(), k.edited);
        QTest::keyClick(focus(), Qt::Key_Return);
        EXPECT_EQ(c->element(id)->text, k.edited);
    }
}

// An input method's committed words go in at the caret, in place of what it replaces, and it
// reads the words around the caret.
TEST_F(LongTextTest, InputMethodsEditTheWordsAndReadAroundTheCaret) {
    editText(QStringLiteral("Cafe"));
    QWidget* field = focus();
    ASSERT_TRUE(field->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(field->inputMethodQuery(Qt::ImSurroundingText).toString(), "Cafe");
    EXPECT_EQ(field->inputMethodQuery(Qt::ImCursorPosition).toInt(), 4);
    QInputMethodEvent preedit(QStringLiteral("e"), {});
    QApplication::sendEvent(field, &preedit);
    EXPECT_EQ(c->editingText(), "Cafe") << "what is being composed is not yet the words'";
    QInputMethodEvent replace;
    replace.setCommitString(QStringLiteral("\u00e9"), -1, 1);
    QApplication::sendEvent(field, &replace);
    EXPECT_EQ(c->editingText(), QStringLiteral("Caf\u00e9"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral(" \u00e0 Paris"));
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(c->editingText(), QStringLiteral("Caf\u00e9 \u00e0 Paris"));
    EXPECT_TRUE(field->inputMethodQuery(Qt::ImCursorRectangle).toRectF().isValid())
        << "input methods are told where the caret is";

    // Of a megabyte, the input method is given the words near the caret only.
    QGuiApplication::clipboard()->setText(megabyteOfWords());
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    const QString around = field->inputMethodQuery(Qt::ImSurroundingText).toString();
    EXPECT_LE(around.size(), 4096);
    EXPECT_TRUE(around.endsWith(" END"));
    EXPECT_EQ(field->inputMethodQuery(Qt::ImCursorPosition).toInt(), around.size());
}

} // namespace
