// One answer to a request for an X selection's contents (the clipboard's text), put together
// from what its owner sends, without the X calls themselves. By the ICCCM the owner puts the
// value in a property of the requestor's window at once, or, for a large one, puts a property
// of the type INCR and then the value in pieces: each piece is put once the requestor has
// deleted the last, and an empty piece ends the value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backends {

class SelectionTransfer {
 public:
  // An X atom, as the caller has it.
  using Atom = unsigned long;

  enum class State {
    Waiting,    // for the owner's answer
    Receiving,  // the answer was INCR: pieces are coming
    Done,       // the value is here, of the type asked for
    Refused,    // the owner has no value of that type (no property, or another type)
    Failed,     // it did not finish: the time is up, the owner has gone, the property is lost
  };

  // More than any edit box keeps, little enough to hold: a value beyond it is cut there.
  static constexpr std::size_t kLimit = std::size_t{16} << 20;

  // `type` is the type the answer must have; 0 (the X AnyPropertyType) takes any.
  SelectionTransfer(Atom type, Atom incr, std::size_t limit = kLimit);

  // The owner's notice came without a property: it cannot give the target.
  void Refused();
  // The owner put `bytes` of `type` in the property: its answer while Waiting, the next piece
  // while Receiving (every piece but the empty last one of the type asked for); ignored once
  // finished.
  void Received(Atom type, std::string_view bytes);
  // Nothing more will come; a transfer already finished keeps its outcome.
  void Fail();

  State Now() const { return state_; }
  bool Finished() const { return state_ != State::Waiting && state_ != State::Receiving; }
  // The value, when Done.
  std::optional<std::string> Value() const;

 private:
  void Append(std::string_view bytes);
  bool Wanted(Atom type) const { return type_ == 0 || type == type_; }

  Atom type_;
  Atom incr_;
  std::size_t limit_;
  State state_ = State::Waiting;
  std::string data_;
};

// The atoms of an answer of the type ATOM (a TARGETS list) as Xlib hands its 32-bit items: one
// long each; a piece of one at the end is no atom.
std::vector<SelectionTransfer::Atom> AtomsOf(std::string_view bytes);

// The ICCCM's STRING is Latin-1: each byte is the code point of the same number.
std::string Utf8FromLatin1(std::string_view text);

}  // namespace backends
