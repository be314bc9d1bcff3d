#include "backends/gtk/XConnection.h"

#include <algorithm>

#include "backends/gtk/Backend.h"
#include "backends/gtk/Waits.h"

// The connection's resource ID mask, which Xlib has no public call for; its min and max macros
// go at once. Its protocol's BOOL (a byte on the wire) takes another name while it loads, as
// Backend.h brings winapi.h's.
#define BOOL XProtocolBool
#include <X11/Xlibint.h>
#undef BOOL
#undef min
#undef max

namespace gtkbackend {

bool XConnection::SameClient(XID one, XID other) const {
  if (display_ == nullptr) return false;
  XID client = ~display_->resource_mask;
  return (one & client) == (other & client);
}

// The loop's source for the connection, and the connection it serves.
struct XConnection::Source {
  GSource source;
  XConnection* connection;
};

XConnection& XConnection::Of(GSource* source) {
  return *reinterpret_cast<Source*>(source)->connection;
}

XConnection::XConnection() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) {
    Say(backends::Note::NoSecondXConnection);
    return;
  }
  static GSourceFuncs functions = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};
  source_ = g_source_new(&functions, sizeof(Source));
  reinterpret_cast<Source*>(source_)->connection = this;
  sourceFd_ = g_source_add_unix_fd(source_, ConnectionNumber(display_), G_IO_IN);
  // The loops that run inside a handler (a script's answer, the program's own copy awaited)
  // must see the keys and the clipboard too; what a key change starts the framework queues.
  g_source_set_can_recurse(source_, TRUE);
  g_source_attach(source_, nullptr);
}

XConnection::~XConnection() {
  if (display_ == nullptr) return;
  g_source_destroy(source_);
  g_source_unref(source_);
  XCloseDisplay(display_);
}

void XConnection::Add(Client* client) { clients_.push_back(client); }

void XConnection::Remove(Client* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

gboolean XConnection::Prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return Of(source).Due() ? TRUE : FALSE;
}

gboolean XConnection::Check(GSource* source) {
  XConnection& connection = Of(source);
  bool readable = (g_source_query_unix_fd(source, connection.sourceFd_) & G_IO_IN) != 0;
  return readable || connection.Due() ? TRUE : FALSE;
}

gboolean XConnection::Dispatch(GSource* source, GSourceFunc /*callback*/, gpointer /*data*/) {
  XConnection& connection = Of(source);
  connection.Read();
  for (Client* client : connection.clients_) client->Dispatched();
  return G_SOURCE_CONTINUE;
}

bool XConnection::Due() const {
  if (display_ == nullptr) return false;
  return XQLength(display_) > 0 ||
         std::any_of(clients_.begin(), clients_.end(), [](Client* c) { return c->Due(); });
}

void XConnection::Read() {
  if (display_ == nullptr) return;
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    for (Client* client : clients_) client->Handle(event);
  }
}

void XConnection::Wait(Clock::time_point deadline) {
  if (display_ == nullptr) return;
  // A flush or a reply may have read events into Xlib's queue and left the socket quiet: the
  // socket is waited on only when nothing is queued, or an answer already here would be
  // handled only at the deadline (a clipboard owner's next piece, under load).
  if (XPending(display_) == 0) PollUntil(ConnectionNumber(display_), deadline);
  Read();
}

}  // namespace gtkbackend
