// The yardstick for the window program's start-up: an empty Qt window, built
// with the same compiler, flags and Qt as vorlo-manager. It stays up until
// the benchmark ends it.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(772, 706);
    window.setWindowTitle(QStringLiteral("empty"));
    window.show();
    return QApplication::exec();
}
