// A screen-cast backend of the desktop portal as far as its processes go: it holds the backend's
// name on a private session bus, as xdg-desktop-portal-wlr does, and starts its chooser as that
// backend does, a program of its own that runs until the person has picked a screen. Told on its
// standard input: "chooser" starts one that runs ("CHOOSER" once it does), "end" ends it
// ("ENDED"), "missing" tries one that is not installed, which ends at once ("TRIED").
#include <QCoreApplication>
#include <QDBusConnection>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t run(const char* command) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "/bin/sh", "-c", command, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), "backend");
    if (!bus.isConnected() || !bus.registerService(QString::fromLocal8Bit(argv[2]))) {
        say("NOT READY");
        return 1;
    }
    say("READY");
    pid_t chooser = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "chooser" && chooser == 0) {
            chooser = run("exec sleep 600");
            say("CHOOSER");
        } else if (line == "end" && chooser > 0) {
            kill(chooser, SIGTERM);
            waitpid(chooser, nullptr, 0);
            chooser = 0;
            say("ENDED");
        } else if (line == "missing") {
            // The backend waits for it, as for any chooser; it ends within moments (the shell does
            // not find the program), here after 50 ms, long enough for the portal to see it.
            waitpid(run("sleep 0.05; exit 127"), nullptr, 0);
            say("TRIED");
        }
    }
    if (chooser > 0) {
        kill(chooser, SIGTERM);
        waitpid(chooser, nullptr, 0);
    }
    return 0;
}
