// The framework's components and controls. A component is owned by its owner and destroyed
// with it; a control draws through a peer of the platform it was linked with.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/FormDescription.h"
#include "forms/Peers.h"
#include "forms/Property.h"

class TForm;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  TObject(TObject&&) = delete;
  TObject& operator=(TObject&&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner) : Owner(Owner) {}
  ~TComponent() override;

  // Takes ownership; owned components are destroyed last-created first.
  void InsertComponent(std::unique_ptr<TComponent> component);

  // Properties and events from the stored description. False: this class has no such name.
  virtual bool SetProperty(const forms::PropertyLine& p);
  virtual bool SetEvent(const std::string& key, const std::any& handler);
  // Called once every component of the description has been read.
  virtual void Loaded() {}

  std::string Name;
  TComponent* const Owner;

 protected:
  std::vector<std::unique_ptr<TComponent>> components_;
};

// A visual control placed on a form.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* Owner);

  bool SetProperty(const forms::PropertyLine& p) override;
  void Loaded() override;

  void SetFocus();
  bool Focused() const;

  forms::Rect Bounds;
  bool Visible = true;
  bool TabStop = true;
  int TabOrder = -1;
  forms::FontSpec Font;
  // What a screen reader calls the control, and what it says the control is for.
  std::string AccessibleName;
  std::string AccessibleDescription;

  virtual forms::ControlPeer& Peer() = 0;

 protected:
  TForm& ParentForm() const;
};

class TLabel : public TControl {
 public:
  static constexpr std::string_view ClassName = "TLabel";
  explicit TLabel(TComponent* Owner);
  bool SetProperty(const forms::PropertyLine& p) override;
  void Loaded() override;
  forms::ControlPeer& Peer() override { return *peer_; }

  std::string Caption;
  bool AutoSize = true;

 private:
  std::unique_ptr<forms::LabelPeer> peer_;
};

class TEdit : public TControl {
 public:
  static constexpr std::string_view ClassName = "TEdit";
  explicit TEdit(TComponent* Owner);
  bool SetProperty(const forms::PropertyLine& p) override;
  bool SetEvent(const std::string& key, const std::any& handler) override;
  forms::ControlPeer& Peer() override { return *peer_; }

  std::string GetText() const;
  // Changes the text, raising OnChange, only when the new text differs from the current one.
  void SetText(const std::string& text);
  Property<TEdit, std::string, &TEdit::GetText, &TEdit::SetText> Text{this};

  TNotifyEvent OnChange;

 private:
  void Change();
  std::unique_ptr<forms::EditPeer> peer_;
};

class TButton : public TControl {
 public:
  static constexpr std::string_view ClassName = "TButton";
  explicit TButton(TComponent* Owner);
  bool SetProperty(const forms::PropertyLine& p) override;
  bool SetEvent(const std::string& key, const std::any& handler) override;
  void Loaded() override;
  forms::ControlPeer& Peer() override { return *peer_; }

  // Runs the click handler now, exactly as a mouse click would.
  void Click();

  std::string Caption;
  TNotifyEvent OnClick;

 private:
  std::unique_ptr<forms::ButtonPeer> peer_;
};

class TCheckBox : public TControl {
 public:
  static constexpr std::string_view ClassName = "TCheckBox";
  explicit TCheckBox(TComponent* Owner);
  bool SetProperty(const forms::PropertyLine& p) override;
  void Loaded() override;
  forms::ControlPeer& Peer() override { return *peer_; }

  bool GetChecked() const;
  void SetChecked(const bool& checked);
  Property<TCheckBox, bool, &TCheckBox::GetChecked, &TCheckBox::SetChecked> Checked{this};

  std::string Caption;

 private:
  bool initialChecked_ = false;
  std::unique_ptr<forms::CheckBoxPeer> peer_;
};

// The program's timer is its key watcher: besides every Interval, it ticks as soon as a key it
// samples goes down or up, and while those keys are at rest and its last tick found them so it
// rests (no ticks, no wake-ups) until the next key change, since there is nothing to see.
class TTimer : public TComponent {
 public:
  static constexpr std::string_view ClassName = "TTimer";
  explicit TTimer(TComponent* Owner);
  bool SetProperty(const forms::PropertyLine& p) override;
  bool SetEvent(const std::string& key, const std::any& handler) override;
  void Loaded() override;

  unsigned Interval = 1000;
  bool Enabled = true;
  // A timer whose handler samples the keys (GetKeyState): it also ticks at once when one of the
  // sampled keys changes, and rests while a tick finds them all up with no tap to remember. Any
  // other timer keeps its interval, whatever the keyboard does.
  bool KeyDriven = false;
  TNotifyEvent OnTimer;

 private:
  void Start();
  void Tick();
  void KeyChange();
  bool resting_ = false;
  bool tickQueued_ = false;
  // Counts key changes, so that a tick knows whether one came while it ran.
  unsigned keyChanges_ = 0;
  std::unique_ptr<forms::TimerPeer> peer_;
};
