// Another X client of the test's server that takes the CLIPBOARD selection and answers requests
// for it as told, in a thread of its own: at once, in INCR pieces, late, or by vanishing.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <thread>

namespace backendtest {

class XOwner {
 public:
  enum class Way {
    Answers,   // every request, at once
    Late,      // each request only after `late`
    Vanishes,  // closes its connection at the first request, unanswered
  };

  struct Copy {
    std::string text;
    // More targets and the values they answer (a marker beside the text).
    std::map<std::string, std::string> extra = {};
    Way way = Way::Answers;
    // Text larger than this goes in INCR pieces of this size; 0: all at once.
    std::size_t piece = 0;
    std::chrono::milliseconds late{0};
  };

  // Returns once the server has made this client the clipboard's owner.
  explicit XOwner(Copy copy);
  ~XOwner();
  XOwner(const XOwner&) = delete;
  XOwner& operator=(const XOwner&) = delete;
  XOwner(XOwner&&) = delete;
  XOwner& operator=(XOwner&&) = delete;

  // How many requests it has had.
  int Requests() const { return requests_; }

 private:
  void Run();
  void Answer(const XSelectionRequestEvent& request);
  void NextPiece();

  Copy copy_;
  Display* display_ = nullptr;
  Window window_ = None;
  int stop_ = -1;  // an eventfd that ends Run
  std::atomic<int> requests_{0};
  // The INCR transfer in progress: where to put the next piece, and how far it has come.
  Window incrWindow_ = None;
  Atom incrProperty_ = None;
  Atom incrType_ = None;
  std::size_t incrSent_ = 0;
  bool incrDone_ = true;
  std::thread thread_;
};

// A Ctrl+C or other keys as the server's XTEST device types them, and every client's view of
// them settled: on return the raw events have been sent to every client.
void TypeKeys(Display* watcher, const char* sequence);

}  // namespace backendtest
