#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");

    QMainWindow window;
    window.setWindowTitle("Tavrello");
    window.setMinimumSize(1000, 750);
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
