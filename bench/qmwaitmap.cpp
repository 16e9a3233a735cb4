// Starts a program and waits until it maps its first top-level window on
// the X display (one of at least 200x100 pixels: a toolkit may map a small
// helper window first, as Double Commander's does, 75x32 and unmapped a
// second later, before its main window), then prints the time from its start to that map (ms), its
// resident memory then (KiB) and the number of shared libraries it has
// mapped then, and ends it. Any program can be timed this way, ours or a
// peer, without its help.
//
// With --keys, the time printed is that of a key instead: SETTLE-MS after
// the first map the keys but the last are typed (xdotool, a comma-separated
// list), and the last key is timed from the moment xdotool is started until
// another top-level window maps (F3 opening a viewer, in its own process or
// not). Run it on a display with a window manager: the manager gives the new
// window the focus as on a desktop. Some toolkits (Qt 5's) take no keys on a
// window merely given the X input focus with no manager running; there the
// largest window is given it all the same.
//
// With --wait-file, the keys wait after the settle until that file exists
// (a program's own notice that it is ready, such as our spare viewer's); the
// file is removed before the program starts.
//
// With --again (after --keys), the key is pressed a second time: once the
// first key's window mapped and at least GAP-MS after the first key, the
// window the keys first went to is activated again, the keys but the last
// are typed, and the last is timed until yet another window maps. The time
// printed is then that of the second key; two more fields follow: the first
// key's time, and the time from the first key until the wait file was
// written again (the program's next notice that it is ready; -1 without a
// wait file or when none came). The wait file is removed just before the
// first key, and read as a steady-clock time in nanoseconds when it holds
// one (the program's own note of the moment), else taken when it shows.
//
// usage: qmwaitmap [--timeout SECONDS] [--wait-file PATH] [--keys SETTLE-MS KEYS [--again GAP-MS KEYS]]
//                  PROGRAM [ARGUMENT...]
// The display comes from DISPLAY; without a window manager a map request
// is a map, so the time is the program's own; under one it is the map of
// the manager's frame around the window.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

xcb_atom_t Atom(xcb_connection_t *Connection, const std::string &Name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(Connection, xcb_intern_atom(Connection, 0, Name.size(), Name.c_str()), nullptr),
        &std::free);
    return atom ? atom->atom : XCB_ATOM_NONE;
}

bool HasProperty(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Property)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> value(
        xcb_get_property_reply(Connection,
                               xcb_get_property(Connection, 0, Window, Property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                               nullptr),
        &std::free);
    return value && value->type != XCB_ATOM_NONE;
}

// Whether a window manager runs on the display (it names its check window
// on the root).
bool WindowManagerRuns(xcb_connection_t *Connection, xcb_window_t Root)
{
    return HasProperty(Connection, Root, Atom(Connection, "_NET_SUPPORTING_WM_CHECK"));
}

// The program's own window in a manager's frame: the one the manager marked
// with its state; Frame itself when none is.
xcb_window_t ClientOf(xcb_connection_t *Connection, xcb_window_t Frame)
{
    const xcb_atom_t state = Atom(Connection, "WM_STATE");
    std::vector<xcb_window_t> pending = {Frame};
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (HasProperty(Connection, pending[i], state))
            return pending[i];
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(Connection, xcb_query_tree(Connection, pending[i]), nullptr), &std::free);
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            pending.insert(pending.end(), children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    return Frame;
}

// Asks the manager to make Client the active window, as a task bar does (a
// manager may leave a new window without the focus when the machine is slow
// or the window asks for none).
void AskToActivate(xcb_connection_t *Connection, xcb_window_t Root, xcb_window_t Client)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = Client;
    message.type = Atom(Connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager: managers obey it
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(Connection, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(Connection);
}

// Whether the input focus is on Window or inside it.
bool FocusIsIn(xcb_connection_t *Connection, xcb_window_t Root, xcb_window_t Window)
{
    std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr), &std::free);
    xcb_window_t at = focus ? focus->focus : XCB_WINDOW_NONE;
    while (at != XCB_WINDOW_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT && at != Root) {
        if (at == Window)
            return true;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(Connection, xcb_query_tree(Connection, at), nullptr), &std::free);
        at = tree ? tree->parent : XCB_WINDOW_NONE;
    }
    return false;
}

// Whether Window is large enough to be a program's window rather than a
// toolkit's helper; false when it is gone already.
bool IsWindowSized(xcb_connection_t *Connection, xcb_window_t Window)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, Window), nullptr), &std::free);
    return geometry && geometry->width >= 200 && geometry->height >= 100;
}

// Whether the program's window in Frame says it is a splash screen, which
// a program may show while it starts: not the window it starts to show.
bool IsSplash(xcb_connection_t *Connection, xcb_window_t Frame)
{
    const xcb_atom_t splash = Atom(Connection, "_NET_WM_WINDOW_TYPE_SPLASH");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> types(
        xcb_get_property_reply(Connection,
                               xcb_get_property(Connection, 0, ClientOf(Connection, Frame),
                                                Atom(Connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 16),
                               nullptr),
        &std::free);
    if (!types)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(types.get()));
    const int count = xcb_get_property_value_length(types.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, splash) != atoms + count;
}

// The next window-sized top-level window mapped that is not among Known
// nor a splash screen, or 0 when the program ended or the deadline passed
// first.
xcb_window_t WaitForMap(xcb_connection_t *Connection, xcb_window_t Root, pid_t Pid, Clock::time_point Deadline,
                        const std::set<xcb_window_t> &Known = {})
{
    pollfd display{xcb_get_file_descriptor(Connection), POLLIN, 0};
    while (Clock::now() < Deadline) {
        while (TEvent event{xcb_poll_for_event(Connection)}) {
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY)
                continue;
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
            if (map->event == Root && !map->override_redirect && !Known.count(map->window)
                && IsWindowSized(Connection, map->window) && !IsSplash(Connection, map->window))
                return map->window;
        }
        int status = 0;
        if (waitpid(Pid, &status, WNOHANG) == Pid)
            return 0;
        poll(&display, 1, 20);
    }
    return 0;
}

// The top-level windows on screen now, and the largest of them (the one
// keys are typed into).
std::set<xcb_window_t> ShownWindows(xcb_connection_t *Connection, xcb_window_t Root, xcb_window_t &Largest)
{
    std::set<xcb_window_t> shown;
    Largest = 0;
    long largestArea = -1;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Root), nullptr), &std::free);
    if (!tree)
        return shown;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(Connection, xcb_get_window_attributes(Connection, children[i]), nullptr),
            &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, children[i]), nullptr), &std::free);
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->override_redirect)
            continue;
        shown.insert(children[i]);
        const long area = long(geometry->width) * geometry->height;
        if (area > largestArea) {
            largestArea = area;
            Largest = children[i];
        }
    }
    return shown;
}

// Types Keys (an xdotool key list) into the focused window; false when
// xdotool could not run them.
bool TypeKeys(const std::string &Keys)
{
    std::vector<std::string> words = {"xdotool", "key"};
    std::size_t at = 0;
    while (at < Keys.size()) {
        const std::size_t end = std::min(Keys.find(',', at), Keys.size());
        if (end > at)
            words.push_back(Keys.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char *> arguments;
    for (std::string &word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, arguments.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Settle(int Milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}

// Types Keys but the last, waits PauseMs, calls BeforeLast, then types the
// last; answers the moment the last was started, or nothing when xdotool
// failed.
std::optional<Clock::time_point> TypeTimedKeys(const std::string &Keys, int PauseMs,
                                               const std::function<void()> &BeforeLast)
{
    const std::size_t last = Keys.find_last_of(',');
    if (last != std::string::npos) {
        if (!TypeKeys(Keys.substr(0, last)))
            return std::nullopt;
        Settle(PauseMs);
    }
    BeforeLast();
    const Clock::time_point start = Clock::now();
    if (!TypeKeys(last == std::string::npos ? Keys : Keys.substr(last + 1)))
        return std::nullopt;
    return start;
}

// Activates Frame's window through the window manager, or gives it the
// input focus directly without one; false when it never got the focus.
bool Focus(xcb_connection_t *Connection, xcb_window_t Root, xcb_window_t Frame, int TimeoutSeconds)
{
    if (!WindowManagerRuns(Connection, Root)) {
        xcb_set_input_focus(Connection, XCB_INPUT_FOCUS_POINTER_ROOT, Frame, XCB_CURRENT_TIME);
        xcb_flush(Connection);
        return true;
    }
    AskToActivate(Connection, Root, ClientOf(Connection, Frame));
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(TimeoutSeconds);
    while (!FocusIsIn(Connection, Root, Frame)) {
        if (Clock::now() >= deadline)
            return false;
        Settle(20);
    }
    return true;
}

// The moment the wait file was written again after Since, in milliseconds
// from Since; -1 when it did not come before Deadline.
double WaitFileMs(const std::string &Path, Clock::time_point Since, Clock::time_point Deadline)
{
    while (Clock::now() < Deadline) {
        std::ifstream file(Path);
        long long stamp = 0;
        if (file && (file >> stamp) && stamp > 0) {
            const Clock::time_point written{std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(stamp))};
            return std::chrono::duration<double, std::milli>(written - Since).count();
        }
        Settle(5);
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    int first = 1;
    int timeoutSeconds = 60;
    int settleMs = -1;
    std::string keys;
    int gapMs = -1;
    std::string againKeys;
    std::string waitFile;
    while (first + 1 < argc && std::strncmp(argv[first], "--", 2) == 0) {
        if (std::strcmp(argv[first], "--timeout") == 0) {
            timeoutSeconds = std::atoi(argv[first + 1]);
            first += 2;
        } else if (std::strcmp(argv[first], "--wait-file") == 0) {
            waitFile = argv[first + 1];
            first += 2;
        } else if (std::strcmp(argv[first], "--keys") == 0 && first + 2 < argc) {
            settleMs = std::atoi(argv[first + 1]);
            keys = argv[first + 2];
            first += 3;
        } else if (std::strcmp(argv[first], "--again") == 0 && first + 2 < argc) {
            gapMs = std::atoi(argv[first + 1]);
            againKeys = argv[first + 2];
            first += 3;
        } else {
            break;
        }
    }
    if (first >= argc || (settleMs >= 0 && keys.empty()) || (!waitFile.empty() && settleMs < 0)
        || (gapMs >= 0 && (settleMs < 0 || againKeys.empty())))
        return Fail("usage: qmwaitmap [--timeout SECONDS] [--wait-file PATH] [--keys SETTLE-MS KEYS [--again GAP-MS "
                    "KEYS]] PROGRAM [ARGUMENT...]");
    if (!waitFile.empty())
        unlink(waitFile.c_str());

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
    Clock::time_point start = Clock::now();
    if (posix_spawnp(&pid, argv[first], &actions, &attributes, argv + first, environ) != 0)
        return Fail("cannot start the program");
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    const auto end = [&](const char *Failure) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        xcb_disconnect(connection);
        return Failure ? Fail(Failure) : 0;
    };

    const Clock::time_point deadline = start + std::chrono::seconds(timeoutSeconds);
    xcb_window_t window = WaitForMap(connection, root, pid, deadline);
    if (window == 0)
        return end("no window mapped in time");
    if (settleMs >= 0) {
        Settle(settleMs);
        while (!waitFile.empty() && access(waitFile.c_str(), F_OK) != 0) {
            if (Clock::now() >= deadline)
                return end("the file to wait for never came");
            Settle(20);
        }
        xcb_window_t target = 0;
        ShownWindows(connection, root, target);
        // A manager's top-level windows are its frames: focusing one would
        // take the keys from the program's window inside.
        if (!target)
            target = window;
        if (!Focus(connection, root, target, timeoutSeconds))
            return end("the window never got the input focus");
        if (gapMs >= 0 && !waitFile.empty())
            unlink(waitFile.c_str());
        // Maps until now (menus, popups of the start) are not the key's:
        // the windows on screen when the last key is typed are left out.
        std::set<xcb_window_t> before;
        const auto leaveOutShown = [&] {
            while (TEvent event{xcb_poll_for_event(connection)}) {
            }
            xcb_window_t largest = 0;
            before = ShownWindows(connection, root, largest);
        };
        const std::optional<Clock::time_point> typed = TypeTimedKeys(keys, 300, leaveOutShown);
        if (!typed)
            return end("xdotool could not type the keys");
        start = *typed;
        const xcb_window_t firstShown =
            WaitForMap(connection, root, pid, start + std::chrono::seconds(timeoutSeconds), before);
        if (firstShown == 0)
            return end("no window mapped after the keys");
        if (gapMs >= 0) {
            const Clock::time_point firstKey = start;
            const double firstMs = std::chrono::duration<double, std::milli>(Clock::now() - firstKey).count();
            std::this_thread::sleep_until(firstKey + std::chrono::milliseconds(gapMs));
            if (!Focus(connection, root, target, timeoutSeconds))
                return end("the window never got the input focus again");
            const std::optional<Clock::time_point> again = TypeTimedKeys(againKeys, 0, [&] {
                leaveOutShown();
                before.insert(firstShown);
            });
            if (!again)
                return end("xdotool could not type the keys again");
            start = *again;
            if (WaitForMap(connection, root, pid, start + std::chrono::seconds(timeoutSeconds), before) == 0)
                return end("no window mapped after the second keys");
            const double secondMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double readyMs =
                waitFile.empty() ? -1 : WaitFileMs(waitFile, firstKey, Clock::now() + std::chrono::seconds(timeoutSeconds));
            const long rss = ResidentKiB(pid);
            const std::size_t libraries = SharedLibraries(pid);
            end(nullptr);
            std::printf("%.1f %ld %zu %.1f %.1f\n", secondMs, rss, libraries, firstMs, readyMs);
            return 0;
        }
    }
    const double elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long rss = ResidentKiB(pid);
    const std::size_t libraries = SharedLibraries(pid);
    end(nullptr);
    std::printf("%.1f %ld %zu\n", elapsedMs, rss, libraries);
    return 0;
}
