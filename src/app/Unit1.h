// The main window: the word box, the look-up button, the instant-translation switch and the
// page pane, with the handlers that look words up and the state they share.
#pragma once

#include <string>

#include "browser/CppWebBrowser.h"
#include "forms/Components.h"
#include "forms/Form.h"
#include "forms/TrayIcon.h"

class TTranslate_Dorvan : public TForm {
 public:  // published: bound by name from the stored description
  TEdit* Edit1 = nullptr;
  TTimer* Timer1 = nullptr;
  TButton* Button1 = nullptr;
  TTrayIcon* TrayIcon1 = nullptr;
  TButton* Button2 = nullptr;
  TCheckBox* CheckBox1 = nullptr;
  TLabel* Label1 = nullptr;
  TCppWebBrowser* CppWebBrowser1 = nullptr;
  void Timer1Timer(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void CppWebBrowser1DocumentComplete(TObject* Sender, IDispatch* pDisp, const Variant& URL);
  void Edit1Change(TObject* Sender);

 public:
  using TForm::TForm;
  static const forms::PublishedTable Published;
};

extern TTranslate_Dorvan* Translate_Dorvan;

// Every lookup URL starts with this: the dictionary's search page, query key "p".
extern const std::string SearchUrlPrefix;
extern std::string LookupUrl;
extern int HotkeyLatch;
extern int EditChanged;
