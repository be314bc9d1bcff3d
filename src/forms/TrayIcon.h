// TTrayIcon: the application's icon in the notification area. While Hide is set, minimising
// the form hides it (no taskbar button) as long as a notification area shows the icon; the
// configured mouse action brings it back, and so does the icon's going.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "forms/Components.h"

enum class TTrayMouseAction { imNone, imClick, imDoubleClick, imLeftClickUp, imLeftDoubleClick };

class TTrayIcon : public TComponent {
 public:
  static constexpr std::string_view ClassName = "TTrayIcon";
  // The notification area takes tooltips shorter than this many characters.
  static constexpr std::size_t MaxHintLength = 64;

  explicit TTrayIcon(TComponent* Owner);
  ~TTrayIcon() override;

  bool SetProperty(const forms::PropertyLine& p) override;
  void Loaded() override;

  // The tooltip as the notification area gets it: at most 63 characters, cut on a whole one.
  static std::string FitHint(const std::string& hint);

  bool Visible = false;
  std::string Hint;
  bool Hide = false;
  TTrayMouseAction RestoreOn = TTrayMouseAction::imDoubleClick;
  TTrayMouseAction PopupMenuOn = TTrayMouseAction::imNone;

 private:
  void Minimized();
  void ShownChanged();
  void Mouse(forms::TrayMouse action, int button);

  bool added_ = false;
  std::unique_ptr<forms::TrayPeer> peer_;
};
