/*
 * Claims the X11 system tray selection on its own xcb connection so that tray icons see a tray.
 * start connects, creates an unmapped window, takes the selection and broadcasts MANAGER on the
 * root window. stop destroys the window and disconnects. m_connection doubles as the running flag,
 * and runningChanged fires only when the state actually changes.
 */
#include "FakeTrayHost.h"

#include <xcb/xcb.h>

#include <QByteArray>

#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    // The reply is awaited synchronously; only_if_exists is 0, so the atom is created when absent.
    // A failed request gives a null reply, which yields XCB_ATOM_NONE, and std::free of null does
    // nothing.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

FakeTrayHost::~FakeTrayHost()
{
    // Stopping here gives the selection up when the owning object is destroyed.
    stop();
}

// A separate connection to the display, as a real tray program has; the selection and the MANAGER
// announcement on the root window are what tray icons look for.
bool FakeTrayHost::start()
{
    // A second start does nothing and does not announce again.
    if (m_connection)
        return true;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Moves to the screen that the display name chose, which xcb_connect reported in screenNumber.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    const xcb_window_t window = xcb_generate_id(connection);
    // A 1x1 input-only window that is never mapped; it serves only as the selection owner.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t selection = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber));
    xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);

    xcb_client_message_event_t announcement;
    std::memset(&announcement, 0, sizeof(announcement));
    announcement.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 lets data32 carry the timestamp, the selection atom and the owner window, the
    // layout of the tray manager announcement.
    announcement.format = 32;
    announcement.window = root;
    announcement.type = internAtom(connection, "MANAGER");
    announcement.data.data32[0] = XCB_CURRENT_TIME;
    announcement.data.data32[1] = selection;
    announcement.data.data32[2] = window;
    // Clients listening for StructureNotify on the root window receive the announcement.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&announcement));
    // Nothing else sends requests on this connection, so without the flush the requests could stay
    // in the buffer.
    xcb_flush(connection);

    m_connection = connection;
    m_window = window;
    // The members are set first so that isRunning already reports true inside handlers.
    emit runningChanged();
    return true;
}

// Closing the connection destroys the window and gives the selection up, as a tray program that ends.
void FakeTrayHost::stop()
{
    if (!m_connection)
        return;
    // The window is destroyed and flushed before disconnecting; the reset members make a later
    // start possible.
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_window = 0;
    emit runningChanged();
}
