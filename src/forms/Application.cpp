#include "forms/Application.h"

namespace {
TApplication theApplication;
}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::Initialize() { forms::CurrentPlatform().Initialize(); }

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  forms::CurrentPlatform().SetTitle(title);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  if (MainForm == nullptr) {
    MainForm = form.get();
    Handle = form->Peer().Handle();
  }
  InsertComponent(std::move(form));
}

void TApplication::Run() {
  if (MainForm == nullptr) return;
  MainForm->Show();
  forms::CurrentPlatform().RunLoop();
}

void TApplication::Terminate() { forms::CurrentPlatform().QuitLoop(); }

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  return forms::CurrentPlatform().ShowMessageBox(Text, Caption, Flags);
}

void TApplication::ShowException(const Exception* E) {
  MessageBox(ErrorDisplayText(E->Message), title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException(TObject* /*Sender*/) {
  try {
    throw;
  } catch (const Exception& e) {
    ShowException(&e);
  } catch (...) {
    Exception replacement("");
    ShowException(&replacement);
  }
}

void TApplication::Dispatch(std::function<void()> event) {
  pending_.push_back(std::move(event));
  if (dispatching_) return;
  dispatching_ = true;
  while (!pending_.empty()) {
    std::function<void()> next = std::move(pending_.front());
    pending_.pop_front();
    try {
      next();
    } catch (...) {
      HandleException(nullptr);
    }
  }
  dispatching_ = false;
}

void TApplication::DestroyComponents() {
  pending_.clear();
  MainForm = nullptr;
  Handle = nullptr;
  while (!components_.empty()) components_.pop_back();
}

std::string ErrorDisplayText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}
