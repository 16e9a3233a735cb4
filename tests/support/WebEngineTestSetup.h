#pragma once

// Included once by a test program that starts the web engine.
//
// Chromium, inside the engine library, frees some of its objects with a
// size other than the one it allocated them with, and keeps others to the
// end of the process, some allocated from modules it has unloaded by then
// (no suppression can name those). Neither is our code: such a test binary
// checks memory errors but not leaks at exit.

#include <QCoreApplication>

#include <cstdlib>
#include <unistd.h>

extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

extern "C" int __lsan_is_turned_off()
{
    return 1;
}

// Chromium needs these before the application object exists: no GPU under
// Xvfb, and no sandbox when the tests run as root.
inline const bool WebEngineEnvironment = [] {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();
