// Other applications' copies, read without running the toolkit's loop, so that none of the
// program's own events runs inside the wait. Two ways of reading them, chosen once at start:
// a data-control device on the compositor's Wayland clipboard where one is offered (in KDE and
// wlroots sessions a Wayland application's copy never reaches XWayland), else the X selections.
// In a Wayland session other applications' keys are not seen but their copies are: a copy that
// backends::CopyCount says is a word to look up is raised as a Ctrl+C tapped.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "backends/common/CopyCount.h"

namespace gtkbackend {

class DataControl;
class KeyWatch;
class XConnection;

// A copy's owner that does not answer costs at most this much, whichever way it is asked.
inline constexpr std::chrono::milliseconds kOwnerLimit{900};

class ClipboardReader {
 public:
  // The way of reading them here, watching copies from then on: over `control` where there is
  // one (the compositor offers data-control), else over the X selections of `connection`. A
  // copy counted is a Ctrl+C tapped on `keys`. All three outlive it.
  static std::unique_ptr<ClipboardReader> Choose(XConnection& connection, KeyWatch& keys,
                                                 DataControl* control);

  explicit ClipboardReader(KeyWatch& keys) : keys_(keys) {}
  ClipboardReader(const ClipboardReader&) = delete;
  ClipboardReader& operator=(const ClipboardReader&) = delete;
  ClipboardReader(ClipboardReader&&) = delete;
  ClipboardReader& operator=(ClipboardReader&&) = delete;
  virtual ~ClipboardReader() = default;

  // Until the copy the last Ctrl+C seen as keys makes has landed, or until `limit` after that
  // Ctrl+C. Blocks on the reader's connections alone.
  virtual void WaitForCopy(std::chrono::milliseconds limit) = 0;
  // The same for a copy the program makes itself (its window had the keyboard): the toolkit
  // and the page's engine make it in the toolkit's loop, which runs while it is awaited and in
  // which the program's own events wait their turn (the framework queues them).
  virtual void WaitForOwnCopy(std::chrono::milliseconds limit) = 0;

  // The copy's text as UTF-8, asked of its owner in another process; nothing when there is no
  // copy, it has no text, or the owner does not answer within `limit`.
  virtual std::optional<std::string> ReadText(std::chrono::milliseconds limit) = 0;
  // Whether the copy offers the form named `target`, and the copy in that form as its owner
  // gives it; false or nothing when there is no copy or no answer within `limit`.
  virtual bool Offers(const std::string& target, std::chrono::milliseconds limit) = 0;
  virtual std::optional<std::string> Read(const std::string& target,
                                          std::chrono::milliseconds limit) = 0;

 protected:
  // A copy another application made: a Ctrl+C tapped where backends::CopyCount says so.
  void Count(const backends::SeenCopy& copy);

  KeyWatch& keys_;

 private:
  backends::CopyCount copies_;
};

}  // namespace gtkbackend
