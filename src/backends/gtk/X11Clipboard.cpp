#include "backends/gtk/X11Clipboard.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <memory>

#include "backends/gtk/Backend.h"
#include "backends/gtk/KeyWatch.h"
#include "backends/gtk/Waits.h"

namespace gtkbackend {
namespace {

// Owns what Xlib hands back to be freed with XFree (a property's bytes, an atom's name).
struct XFreed {
  void operator()(void* data) const { XFree(data); }
};
template <class T>
using XOwned = std::unique_ptr<T, XFreed>;

// Whether one of this program's own windows (on the toolkit's connection) is `window`.
bool OwnWindow(Window window) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  GdkWindow* known = gdk_x11_window_lookup_for_display(display, window);
  return known != nullptr && gdk_window_get_window_type(known) != GDK_WINDOW_FOREIGN;
}

}  // namespace

X11Clipboard::X11Clipboard(XConnection& connection, KeyWatch& keys, Copies copies)
    : ClipboardReader(keys),
      connection_(connection),
      display_(connection_.Xlib()),
      countCopies_(copies == Copies::Counted) {
  if (display_ == nullptr) return;
  Window root = DefaultRootWindow(display_);
  int error = 0;
  clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
  wmCheck_ = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  if (XFixesQueryExtension(display_, &fixesEvent_, &error) != 0) {
    XFixesSelectSelectionInput(display_, root, clipboard_,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  } else {
    fixesEvent_ = -1;
    countCopies_ = false;
    Say(backends::Note::NoXFixes);
  }
  requestor_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display_, requestor_, PropertyChangeMask);
  property_ = XInternAtom(display_, "VELLUMI_CLIPBOARD", False);
  utf8_ = XInternAtom(display_, "UTF8_STRING", False);
  incr_ = XInternAtom(display_, "INCR", False);
  XFlush(display_);
  connection_.Add(this);
}

X11Clipboard::~X11Clipboard() {
  if (display_ == nullptr) return;
  connection_.Remove(this);
  XDestroyWindow(display_, requestor_);
}

void X11Clipboard::Handle(XEvent& event) {
  if (fixesEvent_ >= 0 && event.type == fixesEvent_ + XFixesSelectionNotify) {
    const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    bool keyed = CopyPendingNow();
    lastOwnerChange_ = connection_.Next();
    // The owner being asked has gone: no answer, or no further piece, will come.
    if (transfer_ && notify.subtype != XFixesSetSelectionOwnerNotify) transfer_->Fail();
    // The program's own copies are looked up by their keys alone.
    if (countCopies_ && notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None &&
        !OwnWindow(notify.owner)) {
      copyToLookAt_ = true;
      copyKeyed_ = keyed;
    }
    return;
  }
  if (event.type == SelectionNotify && event.xselection.requestor == requestor_) {
    if (!transfer_) return;
    if (event.xselection.property == None) {
      transfer_->Refused();
    } else {
      TakeProperty(*transfer_);
    }
    return;
  }
  if (event.type == PropertyNotify && event.xproperty.window == requestor_) {
    if (transfer_ && transfer_->Now() == backends::SelectionTransfer::State::Receiving &&
        event.xproperty.atom == property_ && event.xproperty.state == PropertyNewValue) {
      TakeProperty(*transfer_);
    }
  }
}

bool X11Clipboard::CopyPendingNow() const { return keys_.CopyKeyOrder() > lastOwnerChange_; }

bool X11Clipboard::CopyPending() {
  connection_.Read();
  return CopyPendingNow();
}

void X11Clipboard::LookAtCopies() {
  if (!copyToLookAt_ || transfer_) return;
  copyToLookAt_ = false;
  backends::SeenCopy copy{ReadText(kOwnerLimit), false, copyKeyed_};
  // An owner that gave no text is not asked again: it costs one wait, not two.
  copy.secret = copy.text && Offers(backends::kSecretMarker, kOwnerLimit);
  copy.kept = copy.text && backends::KeptForms(TargetNames(kOwnerLimit));
  // Another owner came meanwhile: it is looked at next.
  if (!copyToLookAt_) Count(copy);
}

void X11Clipboard::WaitForCopy(std::chrono::milliseconds limit) {
  auto deadline = keys_.CopyKeyAt() + limit;
  while (CopyPending() && std::chrono::steady_clock::now() < deadline) connection_.Wait(deadline);
}

void X11Clipboard::WaitForOwnCopy(std::chrono::milliseconds limit) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      keys_.CopyKeyAt() + limit - std::chrono::steady_clock::now());
  if (left.count() > 0) IterateUntil([this] { return !CopyPending(); }, left);
}

// Reads (and deletes, which asks an incremental sender for the next piece) the property the
// owner has put its answer in.
void X11Clipboard::TakeProperty(backends::SelectionTransfer& transfer) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* bytes = nullptr;
  if (XGetWindowProperty(display_, requestor_, property_, 0, 0x1FFFFFFF, True, AnyPropertyType,
                         &type, &format, &items, &after, &bytes) != Success) {
    transfer.Fail();
    return;
  }
  XOwned<unsigned char> held(bytes);
  // Xlib hands 32-bit items as longs.
  std::size_t size = format == 8 ? items : format == 16 ? items * 2 : items * sizeof(long);
  transfer.Received(
      type, std::string_view(reinterpret_cast<const char*>(bytes), bytes != nullptr ? size : 0));
}

std::pair<backends::SelectionTransfer::State, std::optional<std::string>> X11Clipboard::Convert(
    Atom target, Atom type, std::chrono::steady_clock::time_point deadline) {
  XDeleteProperty(display_, requestor_, property_);
  transfer_.emplace(type, incr_);
  XConvertSelection(display_, clipboard_, target, property_, requestor_, CurrentTime);
  XFlush(display_);
  while (!transfer_->Finished() && std::chrono::steady_clock::now() < deadline) {
    connection_.Wait(deadline);
  }
  transfer_->Fail();  // the time is up, if it has not finished
  std::pair result{transfer_->Now(), transfer_->Value()};
  transfer_.reset();
  return result;
}

// Whatever came before the owner's answer is about earlier owners: read before asking, so that
// an owner gone from here on is the one asked.
bool X11Clipboard::HasOwner() {
  if (display_ == nullptr) return false;
  connection_.Read();
  if (XGetSelectionOwner(display_, clipboard_) == None) return false;
  connection_.Read();
  return true;
}

bool X11Clipboard::OwnedByProgram() {
  if (display_ == nullptr) return false;
  connection_.Read();
  Window owner = XGetSelectionOwner(display_, clipboard_);
  return owner != None && OwnWindow(owner);
}

bool X11Clipboard::OwnedByWindowManager() {
  if (display_ == nullptr) return false;
  Window owner = XGetSelectionOwner(display_, clipboard_);
  if (owner == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* bytes = nullptr;
  if (XGetWindowProperty(display_, DefaultRootWindow(display_), wmCheck_, 0, 1, False, XA_WINDOW,
                         &type, &format, &items, &after, &bytes) != Success) {
    return false;
  }
  XOwned<unsigned char> held(bytes);
  Window manager = items == 1 && format == 32 ? *reinterpret_cast<Window*>(bytes) : None;
  return manager != None && connection_.SameClient(owner, manager);
}

std::optional<std::string> X11Clipboard::ReadText(std::chrono::milliseconds limit) {
  if (!HasOwner()) return std::nullopt;
  // One owner's text is read once: the copy just looked at is the one the lookup then reads,
  // and a second request could find the owner busy with another reader.
  if (fixesEvent_ >= 0 && textOf_ == lastOwnerChange_) return text_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  // UTF-8 first; an owner that only has Latin-1 text gets asked for that.
  for (Atom target : {utf8_, static_cast<Atom>(XA_STRING)}) {
    auto [state, value] = Convert(target, target, deadline);
    if (state == backends::SelectionTransfer::State::Failed) return std::nullopt;
    // An owner that answers with something else (a picture) has no text of that kind.
    if (!value) continue;
    text_ = target == XA_STRING ? backends::Utf8FromLatin1(*value) : *value;
    textOf_ = lastOwnerChange_;
    return text_;
  }
  return std::nullopt;
}

const std::vector<Atom>& X11Clipboard::Targets(std::chrono::milliseconds limit) {
  static const std::vector<Atom> none;
  if (!HasOwner()) return none;
  // One owner's TARGETS serve every question about it; without XFixes an owner change is not
  // seen, so each question asks anew.
  if (targetsOf_ != lastOwnerChange_ || fixesEvent_ < 0) {
    auto [state, value] = Convert(XInternAtom(display_, "TARGETS", False), XA_ATOM,
                                  std::chrono::steady_clock::now() + limit);
    // An owner that does not answer is asked once, not once for each target.
    targets_ = value ? backends::AtomsOf(*value) : std::vector<Atom>{};
    targetsOf_ = lastOwnerChange_;
  }
  return targets_;
}

std::vector<std::string> X11Clipboard::TargetNames(std::chrono::milliseconds limit) {
  std::vector<Atom> atoms = Targets(limit);
  std::vector<char*> names(atoms.size(), nullptr);
  std::vector<std::string> result;
  if (atoms.empty()) return result;
  // A bad atom in an owner's answer makes the whole question fail: then no names, though Xlib
  // has made the good atoms' names, which are freed all the same.
  bool named =
      XGetAtomNames(display_, atoms.data(), static_cast<int>(atoms.size()), names.data()) != 0;
  std::vector<XOwned<char>> held;
  held.reserve(names.size());
  for (char* name : names) held.emplace_back(name);
  if (!named) return result;
  for (const XOwned<char>& name : held) result.emplace_back(name.get());
  return result;
}

bool X11Clipboard::Offers(const std::string& target, std::chrono::milliseconds limit) {
  const std::vector<Atom>& targets = Targets(limit);
  // An atom no client has made yet is one no owner offers.
  Atom atom = XInternAtom(display_, target.c_str(), True);
  return atom != None && std::find(targets.begin(), targets.end(), atom) != targets.end();
}

std::optional<std::string> X11Clipboard::Read(const std::string& target,
                                              std::chrono::milliseconds limit) {
  if (!HasOwner()) return std::nullopt;
  return Convert(XInternAtom(display_, target.c_str(), False), None,
                 std::chrono::steady_clock::now() + limit)
      .second;
}

}  // namespace gtkbackend
