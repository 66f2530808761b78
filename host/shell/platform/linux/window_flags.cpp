#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QWindow>

#include "shell/platform.hpp"

namespace tavrin::shell {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  xcb_atom_t a = reply->atom;
  free(reply);
  return a;
}

}  // namespace

void platform_set_skip_taskbar(QWindow* window, bool skip) {
  // Qt::Tool would also drop the entry but changes how the window manager
  // treats the window; the EWMH state is what "no taskbar entry" means.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (window == nullptr || x11 == nullptr) return;
  xcb_connection_t* c = x11->connection();
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (screen == nullptr) return;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(window->winId());
  ev.type = atom(c, "_NET_WM_STATE");
  ev.data.data32[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  ev.data.data32[1] = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  ev.data.data32[3] = 1;  // from a normal application
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

bool platform_has_input_focus(QWindow* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (window == nullptr || x11 == nullptr) return false;
  xcb_connection_t* c = x11->connection();
  xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  if (focus == nullptr) return false;
  xcb_window_t w = focus->focus;
  free(focus);
  const auto ours = static_cast<xcb_window_t>(window->winId());
  // The focus may sit on a child of our window; walk up to the root.
  for (int depth = 0; depth < 16 && w != XCB_NONE && w != XCB_INPUT_FOCUS_POINTER_ROOT; ++depth) {
    if (w == ours) return true;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (tree == nullptr) return false;
    xcb_window_t parent = tree->parent;
    bool at_root = parent == tree->root;
    free(tree);
    if (at_root) return false;
    w = parent;
  }
  return false;
}

}  // namespace tavrin::shell
