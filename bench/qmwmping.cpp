// Pings a program's top-level window the way a window manager does
// (_NET_WM_PING) every 50 ms for a while, and prints the longest time the
// program took to answer one (a ping still unanswered at the end counts as
// long as it has waited), how many it answered and how many of those came
// later than 100 ms. A program whose window
// thread is held answers late, and a window manager would call it hung.
//
// usage: qmwmping PID SECONDS
// The window is the first one whose _NET_WM_PID is PID and whose
// WM_PROTOCOLS holds _NET_WM_PING (a program's hidden helper windows carry
// its PID too); the display comes from DISPLAY. The answers go to the root
// window, which this program watches beside the window manager: a client
// sends them with SubstructureRedirect and either StructureNotify or
// SubstructureNotify, so both are selected. Each ping carries a time of the
// X server, as the window manager's would.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
// Later than this a user notices the wait.
constexpr auto LateAnswer = std::chrono::milliseconds(100);

template <typename T>
struct TFree {
    void operator()(T *Reply) const { std::free(Reply); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree<T>>;

xcb_atom_t Atom(xcb_connection_t *Connection, const char *Name)
{
    const TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, uint16_t(std::strlen(Name)), Name), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

uint32_t CardinalProperty(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Property, uint32_t Default)
{
    const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Window, Property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return Default;
    return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

bool AnswersPings(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Protocols, xcb_atom_t Ping)
{
    const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Window, Protocols, XCB_ATOM_ATOM, 0, 32), nullptr));
    if (!reply)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, Ping) != atoms + count;
}

struct TAtoms {
    xcb_atom_t Pid;
    xcb_atom_t Protocols;
    xcb_atom_t Ping;
};

// The window of the process, searched among the root's children and their
// children (a window manager reparents top-level windows into frames).
xcb_window_t WindowOfProcess(xcb_connection_t *Connection, xcb_window_t Parent, uint32_t Pid, const TAtoms &Atoms,
                             int Depth)
{
    const TReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Parent), nullptr));
    if (!tree)
        return XCB_WINDOW_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (CardinalProperty(Connection, children[i], Atoms.Pid, 0) == Pid
            && AnswersPings(Connection, children[i], Atoms.Protocols, Atoms.Ping))
            return children[i];
        if (Depth > 0) {
            const xcb_window_t inner = WindowOfProcess(Connection, children[i], Pid, Atoms, Depth - 1);
            if (inner != XCB_WINDOW_NONE)
                return inner;
        }
    }
    return XCB_WINDOW_NONE;
}

// The X server's time now, in milliseconds: a property of a window of our
// own is touched and the server's notice of it carries the time.
uint32_t ServerTime(xcb_connection_t *Connection, xcb_window_t Root)
{
    const xcb_window_t window = xcb_generate_id(Connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, Root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(Connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(Connection);
    uint32_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t *event = xcb_wait_for_event(Connection)) {
        const TReply<xcb_generic_event_t> owned(event);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            time = reinterpret_cast<const xcb_property_notify_event_t *>(event)->time;
            break;
        }
    }
    xcb_destroy_window(Connection, window);
    return time;
}

void SendPing(xcb_connection_t *Connection, xcb_window_t Window, xcb_atom_t Protocols, xcb_atom_t Ping,
              uint32_t Stamp)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = Window;
    event.type = Protocols;
    event.data.data32[0] = Ping;
    event.data.data32[1] = Stamp;
    event.data.data32[2] = Window;
    xcb_send_event(Connection, 0, Window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    xcb_flush(Connection);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qmwmping PID SECONDS\n");
        return 2;
    }
    const uint32_t pid = uint32_t(std::strtoul(argv[1], nullptr, 10));
    const auto length = std::chrono::milliseconds(long(std::strtod(argv[2], nullptr) * 1000));
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "qmwmping: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const TAtoms atoms{Atom(connection, "_NET_WM_PID"), Atom(connection, "WM_PROTOCOLS"),
                       Atom(connection, "_NET_WM_PING")};
    const xcb_atom_t ping = atoms.Ping;
    const xcb_window_t window = WindowOfProcess(connection, root, pid, atoms, 2);
    if (window == XCB_WINDOW_NONE) {
        std::fprintf(stderr, "qmwmping: no window of process %u that answers pings\n", pid);
        return 1;
    }
    const uint32_t serverStart = ServerTime(connection, root);
    const Clock::time_point start = Clock::now();
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);

    std::map<uint32_t, Clock::time_point> waiting;
    Clock::duration longest{};
    int answered = 0;
    int late = 0;
    // Each late answer goes to the error stream with when its ping was
    // sent, so a hold can be matched with what the program was doing.
    const auto noteWait = [&](Clock::time_point Sent) {
        const Clock::duration waited = Clock::now() - Sent;
        longest = std::max(longest, waited);
        if (waited <= LateAnswer)
            return;
        ++late;
        std::fprintf(stderr, "late: sent at %lld ms, waited %lld ms\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(Sent - start).count()),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    };
    const Clock::time_point end = Clock::now() + length;
    Clock::time_point nextPing = Clock::now();
    while (Clock::now() < end) {
        if (Clock::now() >= nextPing) {
            // Pings are 50 ms apart: each has a time of its own.
            const uint32_t stamp =
                serverStart
                + uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
            waiting[stamp] = Clock::now();
            SendPing(connection, window, atoms.Protocols, ping, stamp);
            nextPing += std::chrono::milliseconds(50);
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const TReply<xcb_generic_event_t> owned(event);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            if (message->data.data32[0] != ping)
                continue;
            const auto sent = waiting.find(message->data.data32[1]);
            if (sent == waiting.end())
                continue;
            noteWait(sent->second);
            waiting.erase(sent);
            ++answered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const auto &[sentStamp, sentAt] : waiting)
        noteWait(sentAt);
    std::printf("longest answer %lld ms, %d of %zu pings answered, %d late\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()),
                answered, size_t(answered) + waiting.size(), late);
    xcb_disconnect(connection);
    return 0;
}
