/*
 * Owns the forms and feeds events to their handlers through one queue, pending_. Peer callbacks
 * call Dispatch, which runs handlers in order of arrival and hands whatever escapes them to
 * HandleException. The first form adopted becomes the main form, which Run needs before it will
 * enter the platform's loop.
 */
#include "forms/Application.h"

namespace {
TApplication theApplication;
}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::Initialize() {
  // Ends the way closing the main window does, so its components go with it.
  forms::CurrentPlatform().OnQuitRequest = [this] {
    // Queued, so a quit asked for during a handler closes the form only after that handler
    // returns.
    Dispatch([this] {
      if (MainForm != nullptr) {
        MainForm->Close();
      } else {
        Terminate();
      }
    });
  };
  forms::CurrentPlatform().Initialize();
}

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
  if (MainForm == nullptr || terminated_) return;
  MainForm->Show();
  running_ = true;
  try {
    forms::CurrentPlatform().RunLoop();
  } catch (...) {
    running_ = false;
    throw;
  }
  running_ = false;
}

void TApplication::Terminate() {
  terminated_ = true;
  // A quit asked of no running loop would be lost (GTK's) or end the next loop that runs,
  // whichever it is (Windows'); the flag is what a later Run sees.
  if (running_) forms::CurrentPlatform().QuitLoop();
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, UINT Flags) {
  return forms::CurrentPlatform().ShowMessageBox(MainForm != nullptr ? &MainForm->Peer() : nullptr,
                                                 Text, Caption, Flags);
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
    // With an empty message the box shows only its title, since ErrorDisplayText adds no full stop
    // to an empty text.
    Exception replacement("");
    ShowException(&replacement);
  }
}

void TApplication::Dispatch(std::function<void()> event) {
  pending_.push_back(std::move(event));
  // A nested call only queues: if handler A dispatches B and C, A finishes first, then the outer
  // loop runs B and C.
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
  // Queued events hold raw pointers to the components destroyed below, so they must go first.
  pending_.clear();
  MainForm = nullptr;
  Handle = nullptr;
  terminated_ = false;
  while (!components_.empty()) components_.pop_back();
}

std::string ErrorDisplayText(const std::string& message) {
  // Compares character codes: "Failed" becomes "Failed." and "Why?" becomes "Why?.", but "Stop!"
  // stays, as '!' sorts before '.'. The unsigned cast makes bytes above 127 count as high.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void forms::DestroyForms() { Application->DestroyComponents(); }
