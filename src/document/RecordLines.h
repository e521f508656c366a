#pragma once

namespace tavrello {

// Whether the lines that say what each element and track read or written holds are printed on
// this thread. They report saves and loads; an undo snapshot is taken before every edit and
// read back at every undo, and for a design of tens of thousands of elements they would print
// hundreds of thousands of lines each time and hold the window for seconds.
bool recordLinesPrinted();

// While one lives, this thread prints no such lines.
class QuietRecordLines {
public:
    QuietRecordLines();
    ~QuietRecordLines();
    QuietRecordLines(const QuietRecordLines&) = delete;
    QuietRecordLines& operator=(const QuietRecordLines&) = delete;
};

} // namespace tavrello
