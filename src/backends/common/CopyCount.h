// When another application's copy counts as a Ctrl+C tapped. In a Wayland session no program
// sees the keys pressed in another Wayland application, so there the copy itself is the signal;
// this rule says which copies are words to look up and which are not.
#pragma once

#include <optional>
#include <string>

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
};

class CopyCount {
 public:
  // Whether `copy` counts as a Ctrl+C tapped. Never for a copy not read whole, a secret one, an
  // empty one (a clearing, not a word), one made with keys already seen, or the last copy's
  // text again (the compositor keeping a copy alive after its application quit, which also
  // drops a secret copy's marker).
  bool Counts(const SeenCopy& copy);

 private:
  std::optional<std::string> last_;
};

}  // namespace backends
