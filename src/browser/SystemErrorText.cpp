/*
 * Looks a result code up in a fixed table that is built on the first call; a code the table lacks
 * gives nullopt, so a caller must be ready to have no text.
 */
#include "browser/SystemErrorText.h"

#include <map>

#include "browser/Ole.h"

namespace browser {

std::optional<std::string> SystemErrorText(std::int32_t code) {
  // The system's own texts for the codes the backends' automation calls end in.
  static const std::map<ole::HRESULT, const char*> texts = {
      {ole::kFail, "Unspecified error"},
      {ole::kInvalidArgument, "The parameter is incorrect"},
      {ole::kMemberNotFound, "Member not found"},
      {ole::kTypeMismatch, "Type mismatch"},
      {ole::kUnknownName, "Unknown name"},
      {ole::kException, "Exception occurred"},
      {ole::kDisconnected, "The object invoked has disconnected from its clients"},
      {ole::kTimeout, "This operation returned because the timeout period expired"},
  };
  auto it = texts.find(code);
  if (it == texts.end()) return std::nullopt;
  // Copied into a std::string, so the caller owns its text.
  return it->second;
}

}  // namespace browser
