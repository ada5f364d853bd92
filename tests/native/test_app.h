// A Qt core application for tests whose services need an event loop.

#pragma once

#include <QCoreApplication>

inline void ensureApp()
{
    static int argc = 1;
    static char name[] = "native_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}
