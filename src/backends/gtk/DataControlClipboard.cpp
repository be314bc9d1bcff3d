#include "backends/gtk/DataControlClipboard.h"

#include "backends/gtk/KeyWatch.h"

namespace gtkbackend {
namespace {

using Clock = std::chrono::steady_clock;

// A copy that comes this soon after a Ctrl+C seen as keys is that Ctrl+C's.
constexpr auto kKeyedCopy = std::chrono::seconds(1);

}  // namespace

DataControlClipboard::DataControlClipboard(DataControl& control, XConnection& connection,
                                           KeyWatch& keys)
    : ClipboardReader(keys), control_(control), x11_(connection, keys, X11Clipboard::Copies::Read) {
  control_.OnSelection = [this] { LookAtCopy(); };
}

// The connection outlives the reader: it raises no more copies to it.
DataControlClipboard::~DataControlClipboard() { control_.OnSelection = nullptr; }

void DataControlClipboard::LookAtCopy() {
  auto now = Clock::now();
  if (x11_.OwnedByProgram()) return;
  backends::SeenCopy copy{control_.ReceiveText(now + kOwnerLimit)};
  // A Ctrl+C seen as keys made the copy that comes within the copy's wait after it.
  copy.keyed = now - keys_.CopyKeyAt() < kKeyedCopy;
  copy.secret = Offers(backends::kSecretMarker, kOwnerLimit);
  copy.kept = backends::KeptForms(control_.Types());
  Count(copy);
}

void DataControlClipboard::WaitForWaylandCopy(std::chrono::milliseconds limit) {
  auto keyed = keys_.CopyKeyAt();
  if (Clock::now() - keyed < limit) control_.WaitForSelection(keyed, keyed + limit);
}

void DataControlClipboard::WaitForCopy(std::chrono::milliseconds limit) {
  x11_.WaitForCopy(limit);
  WaitForWaylandCopy(limit);
}

void DataControlClipboard::WaitForOwnCopy(std::chrono::milliseconds limit) {
  x11_.WaitForOwnCopy(limit);
  WaitForWaylandCopy(limit);
}

std::optional<std::string> DataControlClipboard::ReadText(std::chrono::milliseconds limit) {
  return control_.ReceiveText(Clock::now() + limit);
}

bool DataControlClipboard::Offers(const std::string& target, std::chrono::milliseconds limit) {
  if (control_.Offers(target)) return true;
  // wlroots (0.15, sway 1.7's) passes an X application's copy on without the targets that are no
  // MIME type (the secret marker among them): the application itself is asked.
  return AnXApplicationsCopy() && x11_.Offers(target, limit);
}

// A Wayland application's copy is the compositor's on the X side, and data-control already
// has its every form: X is never asked for it. sway 1.7 to 1.10 (wlroots' xwm) can answer such
// a request by asking itself for the copy, again and again, until sway runs out of file
// descriptors and XWayland dies with every X client (sway issue 8508); the suite met it after
// KeePassXC's copies.
bool DataControlClipboard::AnXApplicationsCopy() { return !x11_.OwnedByWindowManager(); }

std::optional<std::string> DataControlClipboard::Read(const std::string& target,
                                                      std::chrono::milliseconds limit) {
  if (control_.Offers(target)) return control_.Receive(target, Clock::now() + limit);
  if (!AnXApplicationsCopy()) return std::nullopt;
  return x11_.Read(target, limit);
}

}  // namespace gtkbackend
