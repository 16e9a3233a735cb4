// Starts a program and waits until it maps its first top-level window on
// the X display, then prints the time from its start to that map (ms), its
// resident memory then (KiB) and the number of shared libraries it has
// mapped then, and ends it. Any program can be timed this way, ours or a
// peer, without its help.
//
// usage: qmwaitmap [--timeout SECONDS] PROGRAM [ARGUMENT...]
// The display comes from DISPLAY; without a window manager a map request
// is a map, so the time is the program's own.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct TEventFree {
    void operator()(xcb_generic_event_t *Event) const { std::free(Event); }
};
using TEvent = std::unique_ptr<xcb_generic_event_t, TEventFree>;

long ResidentKiB(pid_t Pid)
{
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Files mapped whose name holds ".so" (a library or a plug-in), each once.
std::size_t SharedLibraries(pid_t Pid)
{
    std::ifstream maps("/proc/" + std::to_string(Pid) + "/maps");
    std::set<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos)
            libraries.insert(line.substr(path));
    }
    return libraries.size();
}

int Fail(const char *What)
{
    std::fprintf(stderr, "qmwaitmap: %s\n", What);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int first = 1;
    int timeoutSeconds = 60;
    if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
        timeoutSeconds = std::atoi(argv[2]);
        first = 3;
    }
    if (first >= argc)
        return Fail("usage: qmwaitmap [--timeout SECONDS] PROGRAM [ARGUMENT...]");

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return Fail("cannot open the display");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    // Selected before the program starts, so no map can come before it.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The program's own output would mix with the figures.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    if (posix_spawnp(&pid, argv[first], &actions, &attributes, argv + first, environ) != 0)
        return Fail("cannot start the program");
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    const Clock::time_point deadline = start + std::chrono::seconds(timeoutSeconds);
    bool mapped = false;
    pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!mapped && Clock::now() < deadline) {
        while (TEvent event{xcb_poll_for_event(connection)}) {
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY)
                continue;
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
            if (map->event == root && !map->override_redirect) {
                mapped = true;
                break;
            }
        }
        if (mapped)
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return Fail("the program ended before it mapped a window");
        poll(&display, 1, 20);
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long rss = ResidentKiB(pid);
    const std::size_t libraries = SharedLibraries(pid);
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    xcb_disconnect(connection);
    if (!mapped)
        return Fail("no window mapped in time");
    std::printf("%.1f %ld %zu\n", elapsedMs, rss, libraries);
    return 0;
}
