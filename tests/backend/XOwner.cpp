/*
 * Claims the CLIPBOARD selection on an X connection of its own, then serves requests for it from a
 * background thread until told to stop. The constructor does the claiming, and Run then reads
 * events and passes each to Answer, to a waiting list or to NextPiece as the Copy says. The incr
 * fields carry one piecewise transfer from Answer to NextPiece. Xlib use passes from the
 * constructor to the thread and, after the join, to the destructor, so display_ needs no lock.
 */
#include "XOwner.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace backendtest {

XOwner::XOwner(Copy copy) : copy_(std::move(copy)) {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) throw std::runtime_error("no X server for the owner");
  Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display_, clipboard, window_, CurrentTime);
  // Setting the owner gets no reply from the server, so the claim is read back; this round trip
  // also ensures the server has handled it before the constructor returns.
  if (XGetSelectionOwner(display_, clipboard) != window_) {
    throw std::runtime_error("the owner did not get the clipboard");
  }
  stop_ = eventfd(0, EFD_CLOEXEC);
  // Started last, because Run reads display_ and stop_ at once.
  thread_ = std::thread([this] { Run(); });
}

XOwner::~XOwner() {
  std::uint64_t one = 1;
  // An eventfd takes exactly eight bytes. If the write fails the thread would never wake, and the
  // join below would hang.
  if (write(stop_, &one, sizeof one) != sizeof one) std::terminate();
  thread_.join();
  close(stop_);
  if (display_ != nullptr) XCloseDisplay(display_);
}

void XOwner::Run() {
  std::vector<XSelectionRequestEvent> waiting;
  auto due = std::chrono::steady_clock::time_point::max();
  while (true) {
    // Drain Xlib's own queue before polling: events already read from the socket no longer make it
    // readable, so poll could sleep on them. display_ is tested each time round because the
    // Vanishes branch sets it to null inside the loop.
    while (display_ != nullptr && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == SelectionRequest) {
        ++requests_;
        if (copy_.way == Way::Vanishes) {
          XCloseDisplay(display_);
          display_ = nullptr;
        } else if (copy_.way == Way::Late) {
          waiting.push_back(event.xselectionrequest);
          due = std::min(due, std::chrono::steady_clock::now() + copy_.late);
        } else {
          Answer(event.xselectionrequest);
        }
      } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                 event.xproperty.window == incrWindow_ && event.xproperty.atom == incrProperty_) {
        NextPiece();
      }
    }
    // Late requests are answered here, from the loop, so that the stop signal is still noticed
    // while they wait.
    if (!waiting.empty() && std::chrono::steady_clock::now() >= due) {
      for (const auto& request : waiting) Answer(request);
      waiting.clear();
      due = std::chrono::steady_clock::time_point::max();
    }
    std::vector<pollfd> fds{{stop_, POLLIN, 0}};
    if (display_ != nullptr) fds.push_back({ConnectionNumber(display_), POLLIN, 0});
    // With nothing waiting, block until an event or the stop. Otherwise sleep only up to due; a
    // time already past gives 0, not a negative number, which would block forever.
    int timeout = -1;
    if (!waiting.empty()) {
      timeout =
          static_cast<int>(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 due - std::chrono::steady_clock::now())
                                                 .count()));
    }
    poll(fds.data(), fds.size(), timeout);
    if ((fds[0].revents & POLLIN) != 0) return;
  }
}

void XOwner::Answer(const XSelectionRequestEvent& request) {
  Atom targets = XInternAtom(display_, "TARGETS", False);
  Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  // Old clients may name no property; by the ICCCM convention the target's name then serves as the
  // property.
  Atom property = request.property != None ? request.property : request.target;
  bool given = true;
  if (request.target == targets) {
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, hence not a
    // vector of 32-bit values.
    std::vector<long> atoms{static_cast<long>(targets), static_cast<long>(utf8)};
    for (const auto& [name, value] : copy_.extra) {
      atoms.push_back(static_cast<long>(XInternAtom(display_, name.c_str(), False)));
    }
    XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
  } else if (request.target == utf8) {
    if (copy_.piece != 0 && copy_.text.size() > copy_.piece) {
      // Announced by its size; the pieces follow as the requestor deletes each.
      incrWindow_ = request.requestor;
      incrProperty_ = property;
      incrType_ = utf8;
      incrSent_ = 0;
      incrDone_ = false;
      // Without this mask the deletions that drive NextPiece would not be reported. It is selected
      // before the notify below goes out, so the requestor's first deletion cannot be missed.
      XSelectInput(display_, request.requestor, PropertyChangeMask);
      long size = static_cast<long>(copy_.text.size());
      XChangeProperty(display_, request.requestor, property, XInternAtom(display_, "INCR", False),
                      32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size), 1);
    } else {
      XChangeProperty(display_, request.requestor, property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(copy_.text.data()),
                      static_cast<int>(copy_.text.size()));
    }
  } else {
    char* name = XGetAtomName(display_, request.target);
    auto found = copy_.extra.find(name != nullptr ? name : "");
    if (name != nullptr) XFree(name);
    if (found != copy_.extra.end()) {
      XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(found->second.data()),
                      static_cast<int>(found->second.size()));
    } else {
      // An unknown target is refused by a notify whose property is None, so the requestor need not
      // wait for a timeout.
      given = false;
    }
  }
  XEvent notify{};
  notify.xselection.type = SelectionNotify;
  notify.xselection.requestor = request.requestor;
  notify.xselection.selection = request.selection;
  notify.xselection.target = request.target;
  notify.xselection.property = given ? property : None;
  notify.xselection.time = request.time;
  XSendEvent(display_, request.requestor, False, NoEventMask, &notify);
  XFlush(display_);
}

// Runs once for each deletion of the property by the requestor. With a text of 5 bytes and a piece
// of 2 it writes 2, 2, 1 and then 0 bytes; the empty write sets incrDone_, and the deletion of
// that one is ignored.
void XOwner::NextPiece() {
  if (incrDone_) return;
  std::size_t size = std::min(copy_.piece, copy_.text.size() - incrSent_);
  // The empty piece that ends the value comes after the last.
  XChangeProperty(display_, incrWindow_, incrProperty_, incrType_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(copy_.text.data() + incrSent_),
                  static_cast<int>(size));
  incrSent_ += size;
  incrDone_ = size == 0;
  XFlush(display_);
}

void TypeKeys(Display* watcher, const char* sequence) {
  // One XTEST client for the run of the tests: its key events go through the server's
  // virtual keyboard, as xdotool's do.
  static Display* keyboard = XOpenDisplay(nullptr);
  if (keyboard == nullptr) throw std::runtime_error("no X server for the keys");
  // "+K" presses K, "-K" lets it go; K is c (the letter), t (Ctrl), e (Enter), a (the letter a).
  for (const char* at = sequence; at[0] != '\0' && at[1] != '\0'; at += 2) {
    KeySym symbol = at[1] == 't'   ? XK_Control_L
                    : at[1] == 'e' ? XK_Return
                    : at[1] == 'a' ? XK_a
                                   : XK_c;
    XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, symbol), at[0] == '+' ? True : False,
                      CurrentTime);
  }
  // The order matters: the first sync makes the server process the fake keys, and only then does
  // the watcher's round trip prove they were sent.
  XSync(keyboard, False);
  // The server has sent every client the events before it answers the watcher's round trip.
  XSync(watcher, False);
}

}  // namespace backendtest
