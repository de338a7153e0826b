#include "Platform/X11ClientProcess.h"

#include "Platform/X11Properties.h"

#include <xcb/res.h>

#include <cstdlib>

namespace tarvello::X11ClientProcess {
namespace {

using X11Properties::Reply;

xcb_res_query_client_ids_cookie_t ask(xcb_connection_t* c, std::uint32_t resource) {
    // A resource names its client: the server answers for the client whose ids it lies in.
    const xcb_res_client_id_spec_t spec{resource, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    return xcb_res_query_client_ids(c, 1, &spec);
}

std::optional<long> processIn(xcb_connection_t* c, xcb_res_query_client_ids_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr; // taken here, so that the toolkit never sees it
    Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(c, cookie, &error));
    std::free(error);
    if (!reply) return std::nullopt;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
         xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0 ||
            xcb_res_client_id_value_value_length(ids.data) < 1)
            continue;
        const long pid = static_cast<long>(*xcb_res_client_id_value_value(ids.data));
        if (pid > 0) return pid;
    }
    return std::nullopt;
}

} // namespace

std::optional<long> of(xcb_connection_t* c, xcb_window_t window, long ownProcess) {
    if (!c || xcb_connection_has_error(c) || window == XCB_WINDOW_NONE) return std::nullopt;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (!extension || !extension->present) return std::nullopt;
    // All in one round trip: this program's own client (any id of its range names it), the
    // window's client, and whether the window still exists once that was asked (its id would
    // otherwise name whichever client got its number since).
    const auto own = ask(c, xcb_get_setup(c)->resource_id_base);
    const auto owner = ask(c, window);
    const auto stillThere = xcb_get_window_attributes(c, window);
    const std::optional<long> self = processIn(c, own);
    const std::optional<long> found = processIn(c, owner);
    xcb_generic_error_t* gone = nullptr;
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, stillThere, &gone));
    std::free(gone);
    if (!attributes || self != ownProcess) return std::nullopt;
    return found;
}

} // namespace tarvello::X11ClientProcess
