// The CLIPBOARD selection on the program's second X connection: who owns it (XFixes) and what
// the owner has (ICCCM conversions, INCR transfers included).
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/common/SelectionTransfer.h"
#include "backends/gtk/ClipboardReader.h"
#include "backends/gtk/XConnection.h"

namespace gtkbackend {

class KeyWatch;

class X11Clipboard : public ClipboardReader, public XConnection::Client {
 public:
  enum class Copies {
    // Each owner change another application makes is a copy to count: a Wayland session whose
    // compositor has no data-control, where XWayland holds every copy but no keys are seen.
    Counted,
    // Copies are only read: counted by the Ctrl+C seen as keys (an X session), or by the
    // data-control device beside it.
    Read,
  };
  // On `connection`, which outlives it; a Ctrl+C is seen, or a copy counted, on `keys`.
  X11Clipboard(XConnection& connection, KeyWatch& keys, Copies copies);
  ~X11Clipboard() override;

  void WaitForCopy(std::chrono::milliseconds limit) override;
  void WaitForOwnCopy(std::chrono::milliseconds limit) override;
  std::optional<std::string> ReadText(std::chrono::milliseconds limit) override;
  bool Offers(const std::string& target, std::chrono::milliseconds limit) override;
  std::optional<std::string> Read(const std::string& target,
                                  std::chrono::milliseconds limit) override;

  // Whether one of the program's own windows owns the clipboard now (one round trip).
  bool OwnedByProgram();
  // Whether a window of the window manager's own X connection owns it: under XWayland, the
  // compositor standing in for a Wayland application's copy.
  bool OwnedByWindowManager();

  void Handle(XEvent& event) override;
  bool Due() const override { return copyToLookAt_; }
  void Dispatched() override { LookAtCopies(); }

 private:
  // True when a Ctrl+C was pressed after the clipboard last changed owner: the copying
  // application has not put its text there yet.
  bool CopyPending();
  bool CopyPendingNow() const;
  // Looks at the copies other applications made since the last look; from the main loop only.
  void LookAtCopies();
  void TakeProperty(backends::SelectionTransfer& transfer);
  bool HasOwner();
  // The owner's TARGETS, asked once per owner; empty when there is none or no answer.
  const std::vector<Atom>& Targets(std::chrono::milliseconds limit);
  // Their names.
  std::vector<std::string> TargetNames(std::chrono::milliseconds limit);
  // Asks the clipboard's owner for `target`, answered as `type` (None: any), until `deadline`.
  std::pair<backends::SelectionTransfer::State, std::optional<std::string>> Convert(
      Atom target, Atom type, std::chrono::steady_clock::time_point deadline);

  XConnection& connection_;
  Display* display_ = nullptr;
  int fixesEvent_ = -1;
  Atom clipboard_ = None;
  Atom wmCheck_ = None;
  Window requestor_ = None;
  Atom property_ = None;
  Atom utf8_ = None;
  Atom incr_ = None;
  std::uint64_t lastOwnerChange_ = 0;
  bool countCopies_ = false;
  // Owner changes not looked at yet, and whether a Ctrl+C seen as keys made the last.
  bool copyToLookAt_ = false;
  bool copyKeyed_ = false;
  // The owner's text, as of the owner change numbered `textOf_`.
  std::string text_;
  std::optional<std::uint64_t> textOf_;
  // The owner's TARGETS, as of the owner change numbered `targetsOf_`.
  std::vector<Atom> targets_;
  std::optional<std::uint64_t> targetsOf_;
  // The transfer in progress, if any.
  std::optional<backends::SelectionTransfer> transfer_;
};

}  // namespace gtkbackend
