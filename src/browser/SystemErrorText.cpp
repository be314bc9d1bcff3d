#include "browser/SystemErrorText.h"

#include <map>

#include "browser/Ole.h"

namespace browser {

std::optional<std::string> SystemErrorText(std::int32_t code) {
  // The system's own texts for the codes an automation call can end in here.
  static const std::map<ole::HRESULT, const char*> texts = {
      {ole::kNotImplemented, "Not implemented"},
      {ole::kNoInterface, "No such interface supported"},
      {ole::kFail, "Unspecified error"},
      {ole::kUnexpected, "Catastrophic failure"},
      {ole::kInvalidArgument, "The parameter is incorrect"},
      {ole::kMemberNotFound, "Member not found"},
      {ole::kParameterNotFound, "Parameter not found"},
      {ole::kTypeMismatch, "Type mismatch"},
      {ole::kUnknownName, "Unknown name"},
      {ole::kException, "Exception occurred"},
      {ole::kDisconnected, "The object invoked has disconnected from its clients"},
      {ole::kTimeout, "This operation returned because the timeout period expired"},
  };
  auto it = texts.find(code);
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

}  // namespace browser
