// ruvo-cli: the program's functions without a window. The commands live in the command table.

#include "app/cli/command_table.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ruvo"));
    return ruvo::cli::runCommandLine(QCoreApplication::arguments());
}
