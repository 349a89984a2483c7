// The start-up that ruvo-cli's is measured against: a QtCore program that makes its
// application object, writes one line and ends.

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::puts("1P");
    return 0;
}
