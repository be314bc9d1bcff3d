#include "backends/gtk/Automation.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "backends/gtk/Waits.h"
#include "forms/Utf8.h"

namespace gtkbackend {

using namespace ole;

namespace {

constexpr const char* kWorld = "vellumi";
// How long an automation call may wait for the web process.
constexpr auto kScriptLimit = std::chrono::milliseconds(2000);
// A JavaScript string literal for any text.
std::string JsString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = forms::NextCodePoint(text, i);
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp < 0x20 || cp == 0x2028 || cp == 0x2029) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(cp));
      out += buffer;
    } else {
      forms::AppendUtf8(out, cp);
    }
  }
  return out + "\"";
}

// Owned jointly by Run and OnScriptDone, since a script may finish after Run has timed out and
// returned.
struct ScriptRun {
  bool done = false;
  bool failed = false;
  std::string value;
};

void OnScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  // The callback's own reference.
  std::unique_ptr<std::shared_ptr<ScriptRun>> run(static_cast<std::shared_ptr<ScriptRun>*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  (*run)->done = true;
  if (value == nullptr) {
    (*run)->failed = true;
  } else {
    g_autofree gchar* text = jsc_value_to_string(value);
    (*run)->value = text != nullptr ? text : "";
  }
}

// One object of the page (the document, its body, ...), named by its path from document.
class PageObject : public IDispatch {
 public:
  PageObject(std::weak_ptr<WebKitWebView* const> view, std::vector<std::string> path)
      : view_(std::move(view)), path_(std::move(path)) {}

  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override {
    if (name.empty()) return kUnknownName;
    // Ids are positions in names_ counted from 1, so the first name gets 1. Whether the page has
    // such a property is found out in Invoke.
    names_.push_back(name);
    *id = static_cast<DISPID>(names_.size());
    return kOk;
  }

  HRESULT Invoke(DISPID id, WORD flags, const VARIANT* argument, VARIANT* result) override {
    if (id < 1 || static_cast<std::size_t>(id) > names_.size()) return kMemberNotFound;
    const std::string& name = names_[static_cast<std::size_t>(id) - 1];
    std::string script = "(function(){var o=" + Expression() +
                         ";if(o==null)return 'x';var k=" + JsString(name) +
                         ";if(!(k in o))return 'u';";
    if (flags == kPropertyPut) {
      if (argument == nullptr) return kInvalidArgument;
      std::string value;
      // Text goes in as a quoted literal and an integer bare, so the page receives a string or a
      // number accordingly.
      if (argument->vt == VT_BSTR) {
        value = JsString(argument->bstrVal);
      } else if (argument->vt == VT_I4) {
        value = std::to_string(argument->lVal);
      } else {
        return kTypeMismatch;
      }
      script += "o[k]=" + value + ";return 'k';})()";
    } else if (flags == kPropertyGet) {
      // The first letter keeps the kinds apart: null answers 'n', while the text "n" answers 'vn'.
      // Numbers and booleans come back as text too, so 5 is 'v5'.
      script +=
          "var v=o[k];if(v==null)return 'n';var t=typeof v;"
          "if(t==='object'||t==='function')return 'o';return 'v'+String(v);})()";
    } else {
      return kMemberNotFound;
    }
    std::string answer;
    HRESULT hr = Run(script, &answer);
    if (Failed(hr)) return hr;
    if (answer == "x") return kDisconnected;
    if (answer == "u") return kUnknownName;
    if (result == nullptr) return kOk;
    if (answer == "o") {
      std::vector<std::string> path = path_;
      path.push_back(name);
      result->vt = VT_DISPATCH;
      result->pdispVal = std::make_shared<PageObject>(view_, std::move(path));
    } else if (answer == "n") {
      result->vt = VT_NULL;
    } else if (!answer.empty() && answer[0] == 'v') {
      result->vt = VT_BSTR;
      result->bstrVal = answer.substr(1);
    }
    return kOk;
  }

 private:
  std::string Expression() const {
    std::string expression = "document";
    // The path body, style gives document["body"]["style"]. A null before the last step makes the
    // script throw, which Run reports as kException; a null at the last step answers 'x', which
    // becomes kDisconnected.
    for (const std::string& step : path_) expression += "[" + JsString(step) + "]";
    return expression;
  }

  // Runs a script in the program's world and waits, bounded, for its answer. The loop run
  // meanwhile serves the web process; the program's own events wait their turn.
  HRESULT Run(const std::string& script, std::string* answer) {
    LiveView view = view_.lock();
    if (!view) return kDisconnected;
    auto run = std::make_shared<ScriptRun>();
    webkit_web_view_evaluate_javascript(*view, script.c_str(), -1, kWorld, nullptr, nullptr,
                                        OnScriptDone, new std::shared_ptr<ScriptRun>(run));
    if (!IterateUntil([&run] { return run->done; }, kScriptLimit)) return kTimeout;
    if (run->failed) return kException;
    *answer = run->value;
    return kOk;
  }

  std::weak_ptr<WebKitWebView* const> view_;
  std::vector<std::string> path_;
  std::vector<std::string> names_;
};

}  // namespace

std::shared_ptr<IDispatch> PageDocument(const LiveView& view) {
  return std::make_shared<PageObject>(view, std::vector<std::string>{});
}

}  // namespace gtkbackend
