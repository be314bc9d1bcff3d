#include "browser/SystemErrorText.h"

#include <map>

#include "browser/Ole.h"

namespace browser {

std::optional<std::string> SystemErrorText(std::int32_t code) {
  // The system's own texts for the codes an automation call can end in here.
  static const std::map<HRESULT, const char*> texts = {
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {DISP_E_MEMBERNOTFOUND, "Member not found"},
      {DISP_E_PARAMNOTFOUND, "Parameter not found"},
      {DISP_E_TYPEMISMATCH, "Type mismatch"},
      {DISP_E_UNKNOWNNAME, "Unknown name"},
      {DISP_E_EXCEPTION, "Exception occurred"},
      {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients"},
      {RPC_E_TIMEOUT, "This operation returned because the timeout period expired"},
  };
  auto it = texts.find(code);
  if (it == texts.end()) return std::nullopt;
  return it->second;
}

}  // namespace browser
