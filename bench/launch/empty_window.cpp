// The launch that the window program's is measured against: an empty Qt 6 QWidget program that
// shows its one window and runs its event loop.

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    return QApplication::exec();
}
