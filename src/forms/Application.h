// The application object: start-up, the message loop, and the one place where failures
// escaping event handlers are caught and shown. Events are dispatched one at a time.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Components.h"
#include "forms/Exceptions.h"
#include "forms/Form.h"
#include "winapi/winapi.h"

class TApplication : public TComponent {
 public:
  TApplication();

  void Initialize();

  std::string GetTitle() const { return title_; }
  void SetTitle(const std::string& title);
  Property<TApplication, std::string, &TApplication::GetTitle, &TApplication::SetTitle> Title{this};

  // Creates a form from its stored description; the first form created is the main form.
  // On failure the reference is left null and the failure goes on to the caller.
  template <class T>
  void CreateForm(T*& Reference) {
    auto form = std::make_unique<T>(this);
    Reference = form.get();
    try {
      form->ReadDescription(T::Published);
    } catch (...) {
      Reference = nullptr;
      throw;
    }
    AdoptForm(std::move(form));
  }

  // Shows the main form and runs the message loop until the main form is closed; returns at
  // once when the application has already been asked to end.
  void Run();
  // Ends the message loop, or, while none runs (before Run, or in a box shown outside it),
  // makes the next Run return at once.
  void Terminate();
  bool Terminated() const { return terminated_; }

  int MessageBox(const std::string& Text, const std::string& Caption, UINT Flags);
  // The standard error display.
  void ShowException(const Exception* E);
  // Shows the failure being handled (call inside a catch block).
  void HandleException(TObject* Sender);

  // Runs one event handler: after any handler already running, never inside it; a failure
  // escaping it is shown and the loop goes on.
  void Dispatch(std::function<void()> event);

  // Destroys the forms and their components (at exit), and leaves the application as it was
  // before it started.
  void DestroyComponents();

  TForm* MainForm = nullptr;
  // The application's top-level window.
  HWND Handle = nullptr;

 private:
  void AdoptForm(std::unique_ptr<TForm> form);

  std::string title_;
  std::deque<std::function<void()>> pending_;
  bool dispatching_ = false;
  bool terminated_ = false;
  bool running_ = false;
};

extern TApplication* Application;
