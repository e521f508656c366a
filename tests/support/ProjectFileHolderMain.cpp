// Holds a project file as another window of Tavrello holds the project it shows: takes the
// file's lock, says "HELD" (or "NOT HELD"), and keeps it until its standard input ends.
#include "document/ProjectFileLock.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    tavrello::ProjectFileLock::Result hold =
        tavrello::ProjectFileLock::acquire(QString::fromLocal8Bit(argv[1]));
    std::printf(hold.outcome == tavrello::ProjectFileLock::Outcome::held ? "HELD\n" : "NOT HELD\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
