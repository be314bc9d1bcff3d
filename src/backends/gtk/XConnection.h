// The program's second connection to the X server, for what the toolkit's own does not do:
// seeing every key and every copy in the server's order, and reading another application's
// copy without running the toolkit's loop. The key watcher and the X clipboard reader share it;
// each gets every event, in the order the server sent them.
#pragma once

#include <X11/Xlib.h>
#include <glib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace gtkbackend {

class XConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // What reads the connection's events.
  class Client {
   public:
    Client() = default;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Client(Client&&) = delete;
    Client& operator=(Client&&) = delete;
    virtual ~Client() = default;
    virtual void Handle(XEvent& event) = 0;
    // Work waiting for the toolkit's loop that no new event would announce.
    virtual bool Due() const { return false; }
    // From the toolkit's loop (one run inside a handler too), once the events have been read.
    virtual void Dispatched() {}
  };

  // Opened at once and read from the toolkit's loop until it goes.
  XConnection();
  ~XConnection();

  // Nothing when the server could not be reached a second time.
  Display* Xlib() const { return display_; }
  // Whether two resource IDs were made by the same client: the server hands each connection
  // its IDs under a base of its own.
  bool SameClient(XID one, XID other) const;
  // Clients are served in the order they were added, until removed.
  void Add(Client* client);
  void Remove(Client* client);

  // Reads whatever events have arrived.
  void Read();
  // Until an event arrives or the deadline passes, then reads: blocks on this connection
  // alone, so that nothing else of the program runs meanwhile.
  void Wait(Clock::time_point deadline);
  // Numbers what the clients see in the server's order, so that one can tell which came last.
  std::uint64_t Next() { return ++order_; }

  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  XConnection(XConnection&&) = delete;
  XConnection& operator=(XConnection&&) = delete;

 private:
  struct Source;
  static XConnection& Of(GSource* source);
  static gboolean Prepare(GSource* source, gint* timeout);
  static gboolean Check(GSource* source);
  static gboolean Dispatch(GSource* source, GSourceFunc callback, gpointer data);
  // Events already in Xlib's queue (a round trip reads what came before its reply) or a
  // client's work: the connection's file shows neither.
  bool Due() const;

  Display* display_ = nullptr;
  std::vector<Client*> clients_;
  std::uint64_t order_ = 0;
  GSource* source_ = nullptr;
  gpointer sourceFd_ = nullptr;
};

}  // namespace gtkbackend
