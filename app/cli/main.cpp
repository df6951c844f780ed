#include <iostream>

#include <QCoreApplication>

#include "app/cli/CommandLine.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("morvane-cli");
    return CommandLine::run(QCoreApplication::arguments(), std::cout, std::cerr);
}
