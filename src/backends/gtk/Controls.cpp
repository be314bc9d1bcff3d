// The controls of a form: a label, an edit box, a button and a check box, each one GTK widget
// placed in the form window's client area.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "backends/gtk/Backend.h"
#include "backends/gtk/KeyWatch.h"

namespace gtkbackend {
namespace {

std::string CssString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
}  // namespace

void ApplyFont(GtkWidget* widget, const forms::FontSpec& font) {
  std::string css = "* {";
  if (!font.Name.empty()) css += " font-family: " + CssString(font.Name) + ";";
  if (font.Height > 0) css += " font-size: " + std::to_string(font.Height) + "px;";
  css += " color: " + CssColor(font.Color) + "; }";
  AddStyle(widget, css);
}
namespace {

// The common part of every control: one widget placed on the form.
template <class Interface>
class Widget : public Interface {
 public:
  Widget(FormWindow& form, GtkWidget* widget) : form_(form), widget_(widget) {
    g_object_ref_sink(widget_);
    form_.Adopt(this, widget_);
  }
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;
  Widget(Widget&&) = delete;
  Widget& operator=(Widget&&) = delete;
  ~Widget() override {
    form_.Forget(this);
    g_signal_handlers_disconnect_by_data(widget_, this);
    g_object_unref(widget_);
  }

  void SetBounds(const forms::Rect& bounds) override { form_.Place(widget_, bounds); }
  void SetVisible(bool visible) override { form_.Show(widget_, visible); }
  void SetFont(const forms::FontSpec& font) override { ApplyFont(widget_, font); }
  void SetAccessibleText(const std::string& name, const std::string& description) override {
    AtkObject* accessible = gtk_widget_get_accessible(widget_);
    atk_object_set_name(accessible, name.c_str());
    atk_object_set_description(accessible, description.c_str());
  }
  // As on Windows, focusing the control that has the focus changes nothing: a GTK 3.24 entry
  // would select its text again, and the next key typed would replace what the user was typing.
  void SetFocus() override {
    if (!Focused()) gtk_widget_grab_focus(widget_);
  }
  bool Focused() const override {
    return gtk_window_get_focus(GTK_WINDOW(form_.Window())) == widget_;
  }

 protected:
  FormWindow& form_;
  GtkWidget* widget_;
};

class Label : public Widget<forms::LabelPeer> {
 public:
  explicit Label(FormWindow& form) : Widget(form, gtk_label_new("")) {
    gtk_label_set_xalign(GTK_LABEL(widget_), 0);
    gtk_label_set_yalign(GTK_LABEL(widget_), 0);
  }
  void SetCaption(const std::string& caption) override {
    gtk_label_set_text(GTK_LABEL(widget_), caption.c_str());
  }
};

class Edit : public Widget<forms::EditPeer> {
 public:
  Edit(FormWindow& form, GtkPlatform& platform)
      : Widget(form, gtk_entry_new()), platform_(platform) {
    gtk_entry_set_width_chars(GTK_ENTRY(widget_), 1);
    g_signal_connect(widget_, "changed", G_CALLBACK(OnChanged), this);
    g_signal_connect(widget_, "preedit-changed", G_CALLBACK(OnPreedit), this);
  }
  std::string GetText() const override { return gtk_entry_get_text(GTK_ENTRY(widget_)); }
  void SetText(const std::string& text) override {
    setting_ = true;
    gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str());
    setting_ = false;
  }

 private:
  static void OnChanged(GtkEditable* /*editable*/, gpointer self) {
    auto* edit = static_cast<Edit*>(self);
    if (edit->setting_) return;
    // The change first: an Enter it commits is handed on to a watcher that finds it made.
    if (edit->OnUserChange) edit->OnUserChange();
    edit->platform_.Keys().TextChanged();
  }
  // An input method's composition, shown in the box but not yet its text.
  static void OnPreedit(GtkEntry* /*entry*/, gchar* preedit, gpointer self) {
    static_cast<Edit*>(self)->platform_.Keys().Composing(preedit != nullptr && preedit[0] != '\0');
  }
  // Whose key watcher hears of the box's text and composition.
  GtkPlatform& platform_;
  bool setting_ = false;
};

class Button : public Widget<forms::ButtonPeer> {
 public:
  explicit Button(FormWindow& form) : Widget(form, gtk_button_new_with_label("")) {
    g_signal_connect(widget_, "clicked", G_CALLBACK(OnClicked), this);
  }
  void SetCaption(const std::string& caption) override {
    gtk_button_set_label(GTK_BUTTON(widget_), caption.c_str());
  }

 private:
  static void OnClicked(GtkButton* /*button*/, gpointer self) {
    auto* button = static_cast<Button*>(self);
    if (button->OnClick) button->OnClick();
  }
};

class CheckBox : public Widget<forms::CheckBoxPeer> {
 public:
  explicit CheckBox(FormWindow& form) : Widget(form, gtk_check_button_new_with_label("")) {}
  void SetCaption(const std::string& caption) override {
    gtk_button_set_label(GTK_BUTTON(widget_), caption.c_str());
  }
  bool GetChecked() const override {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget_)) != FALSE;
  }
  void SetChecked(bool checked) override {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget_), checked ? TRUE : FALSE);
  }
};

}  // namespace

std::unique_ptr<forms::LabelPeer> CreateLabel(FormWindow& form) {
  return std::make_unique<Label>(form);
}
std::unique_ptr<forms::EditPeer> CreateEdit(FormWindow& form, GtkPlatform& platform) {
  return std::make_unique<Edit>(form, platform);
}
std::unique_ptr<forms::ButtonPeer> CreateButton(FormWindow& form) {
  return std::make_unique<Button>(form);
}
std::unique_ptr<forms::CheckBoxPeer> CreateCheckBox(FormWindow& form) {
  return std::make_unique<CheckBox>(form);
}

}  // namespace gtkbackend
