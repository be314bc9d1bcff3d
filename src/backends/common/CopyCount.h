// When another application's copy counts as a Ctrl+C tapped. In a Wayland session no program
// sees the keys pressed in another Wayland application, so there the copy itself is the signal;
// this rule says which copies are words to look up and which are not.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace backends {

// The target (X) or MIME type (Wayland) password managers offer beside a copy to keep it out
// of clipboard tools.
inline constexpr const char* kSecretMarker = "x-kde-passwordManagerHint";

// A copy as the backend saw it, before anything of it was looked up.
struct SeenCopy {
  // Its text; nothing when the text could not be read whole (the owner went away, a read
  // failed or timed out).
  std::optional<std::string> text;
  // It offered kSecretMarker, whether or not its data could still be read.
  bool secret = false;
  // A Ctrl+C seen as keys made it: that Ctrl+C looks it up.
  bool keyed = false;
  // It comes in a single text form (KeptForms), as a copy kept alive after its application
  // quit does.
  bool kept = false;
};

// Whether the forms a copy is offered in (X targets or MIME types) are one text form alone, as
// in the copy mutter's clipboard manager (mutter 43) keeps when the copying application quits
// or clears the clipboard: the one MIME type it saved ("text/plain;charset=utf-8" or
// "text/plain"), with its X name beside it on XWayland. Applications offer their text in
// several forms (GTK, Qt, wl-copy, X toolkits all do).
bool KeptForms(const std::vector<std::string>& forms);

class CopyCount {
 public:
  // Whether `copy` counts as a Ctrl+C tapped. Never for a copy not read whole, a secret one, an
  // empty one (a clearing, not a word), one made with keys already seen, or the last copy's
  // text again in a kept copy's form (the compositor keeping a copy alive after its
  // application quit, which also drops a secret copy's marker). The same text copied again by
  // an application counts: the user copied it.
  bool Counts(const SeenCopy& copy);

 private:
  std::optional<std::string> last_;
};

}  // namespace backends
