/*
 * Covers the two moments at which a missing display can stop the window program. displayNamed
 * reads only the environment and the arguments and opens nothing; endQuietlyWhenNoDisplayOpens
 * swaps in a message handler that catches the later failure to open what was named. Both paths end
 * their message with kWithoutADisplay.
 */
#include "app/window/display_check.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ruvo::app {

namespace {

constexpr char kWithoutADisplay[] =
    "the window needs one. ruvo-cli converts, plays and exports a poem without a display "
    "(see ruvo-cli --help).\n";

/// "NAME=\"value\"" or "NAME unset".
QByteArray variableShown(const char *name) {
    // A variable set to nothing shows as DISPLAY="", apart from DISPLAY unset.
    if (!qEnvironmentVariableIsSet(name))
        return QByteArray(name) + " unset";
    return QByteArray(name) + "=\"" + qgetenv(name) + '"';
}

QtMessageHandler g_qtHandler = nullptr;

void endOnFailedPlatform(QtMsgType type, const QMessageLogContext &context,
                         const QString &message) {
    // Qt's words when no platform plugin could start (QGuiApplication, Qt 6): the display
    // named could not be opened
    if (type == QtFatalMsg && message.contains(u"no Qt platform plugin could be initialized")) {
        std::fprintf(stderr, "ruvo: no display could be opened (%s, %s): %s",
                     variableShown("DISPLAY").constData(),
                     variableShown("WAYLAND_DISPLAY").constData(), kWithoutADisplay);
        // _Exit runs no destructors or atexit handlers and need not flush streams.
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_qtHandler(type, context, message);
}

} // namespace

bool displayNamed(int argc, char **argv) {
    // A variable that is set but empty names no display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    std::fprintf(stderr, "ruvo: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set): %s",
                 kWithoutADisplay);
    return false;
}

void endQuietlyWhenNoDisplayOpens() {
    // Call this once: a second call would store endOnFailedPlatform as its own predecessor, and
    // forwarding would recurse without end.
    g_qtHandler = qInstallMessageHandler(&endOnFailedPlatform);
}

} // namespace ruvo::app
