// Letters typed into the words of a text on the canvas, as the editor takes them: a text of
// --chars characters (words pasted again and again, 1,048,576 by default) is edited in the
// editor's window (offscreen unless QT_QPA_PLATFORM names another platform), and --keys
// letters (20 by default) are typed at its end one after another, each until the editor has
// done what it asked for (the words, the element's repaint, the caret). Prints the median and
// the longest milliseconds a key took, of wall time and of processor time (every thread of the
// process: the window's and the drawing threads'; what a key costs however busy the machine
// is), and fails (exit status 1) unless the words end as typed.
// Timed as a whole process against the same with a short text:
//
//   canvas_text_key_bench --chars 1048576   against   canvas_text_key_bench --chars 40
#include "WidgetBench.h"

#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "document/AppStateManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tavrello;

namespace {

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double processorMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int argument(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == name)
            return QByteArray(argv[i + 1]).toInt();
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    const int chars = argument(argc, argv, "--chars", 1 << 20);
    const int keys = argument(argc, argv, "--keys", 20);
    WidgetBenchApplication app(argc, argv);
    AppStateManager appState;
    DesignCanvas editor(appState);
    editor.resize(1400, 1000);
    editor.show();
    settle();

    QString words;
    while (words.size() < chars)
        words += QStringLiteral("a long text pasted whole, every word of it kept ");
    words.truncate(chars);
    CanvasElement text(CanvasElement::ElementType::text, QPointF(640, 360), QSizeF(300, 200), "Words");
    text.text = words;
    text.fontSize = 16;
    ProjectData data;
    data.elements = {text};
    DesignCanvasController& c = editor.controller();
    c.applyProjectData(data);
    c.editTextOf(text.id);
    // What selecting the text started (the inspector lays its words out in turns of the event
    // loop) is done before the first key.
    QElapsedTimer calm;
    calm.start();
    while (calm.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    settle();
    auto* field = editor.findChild<QWidget*>(QStringLiteral("canvas-text-input"));
    if (!field || !c.isTypingText()) {
        std::fprintf(stderr, "the text does not take the keyboard\n");
        return 1;
    }

    std::vector<double> took;
    std::vector<double> processor;
    QString typed;
    for (int k = 0; k < keys; ++k) {
        const QChar letter = QLatin1Char(char('a' + k % 26));
        typed += letter;
        const auto start = std::chrono::steady_clock::now();
        const double processorBefore = processorMs();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + k % 26, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + k % 26, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(field, &release);
        settle();
        took.push_back(msSince(start));
        processor.push_back(processorMs() - processorBefore);
    }
    if (c.editingText() != words + typed) {
        std::fprintf(stderr, "the words are not as typed\n");
        return 1;
    }
    std::printf("%d characters: %.2f ms a key (median), %.2f ms the longest; processor time %.2f ms a key "
                "(median), %.2f ms the most\n",
                chars, median(took), *std::max_element(took.begin(), took.end()), median(processor),
                *std::max_element(processor.begin(), processor.end()));
    return 0;
}
