#include "backends/common/SelectionTransfer.h"

#include <cstring>

#include "forms/Utf8.h"

namespace backends {

SelectionTransfer::SelectionTransfer(Atom type, Atom incr, std::size_t limit)
    : type_(type), incr_(incr), limit_(limit) {}

void SelectionTransfer::Refused() {
  if (state_ == State::Waiting) state_ = State::Refused;
}

void SelectionTransfer::Received(Atom type, std::string_view bytes) {
  if (state_ == State::Waiting) {
    if (type == incr_) {
      // Its bytes are only the owner's guess at the size.
      state_ = State::Receiving;
    } else if (Wanted(type)) {
      Append(bytes);
      state_ = State::Done;
    } else {
      state_ = State::Refused;
    }
    return;
  }
  if (state_ != State::Receiving) return;
  if (bytes.empty()) {
    state_ = State::Done;
    return;
  }
  if (!Wanted(type)) {
    state_ = State::Refused;
    return;
  }
  Append(bytes);
  // Enough: the rest is not asked for.
  if (data_.size() == limit_) state_ = State::Done;
}

void SelectionTransfer::Fail() {
  if (!Finished()) state_ = State::Failed;
}

std::optional<std::string> SelectionTransfer::Value() const {
  if (state_ != State::Done) return std::nullopt;
  return data_;
}

void SelectionTransfer::Append(std::string_view bytes) {
  data_.append(bytes.substr(0, limit_ - data_.size()));
}

std::vector<SelectionTransfer::Atom> AtomsOf(std::string_view bytes) {
  std::vector<SelectionTransfer::Atom> atoms(bytes.size() / sizeof(long));
  // An empty vector's data may be null, which memcpy may not be handed even for no bytes.
  if (!atoms.empty()) std::memcpy(atoms.data(), bytes.data(), atoms.size() * sizeof(long));
  return atoms;
}

std::string Utf8FromLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) forms::AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace backends
