// Each test starts on a new headless desktop, with fresh process-wide values.
#pragma once

#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "backends/headless/HeadlessDesktop.h"
#include "forms/Application.h"

class AppTest : public testing::Test {
 protected:
  void SetUp() override { ResetProcess(); }
  void TearDown() override { ResetProcess(); }

  // As if the process had ended (its forms and components destroyed) and a new one started.
  static void ResetProcess() {
    Application->DestroyComponents();
    headless::NewDesktop();
    Translate_Dorvan = nullptr;
    LookupUrl.clear();
    HotkeyLatch = 0;
    EditChanged = 0;
  }

  // The main window as the program creates it, shown.
  static TTranslate_Dorvan& CreateMainForm() {
    Application->Title = "Vellumi v1.0";
    Application->CreateForm(Translate_Dorvan);
    Translate_Dorvan->Show();
    desktop().Calls.clear();
    return *Translate_Dorvan;
  }

  static headless::Desktop& desktop() { return headless::CurrentDesktop(); }

  template <class Peer>
  static Peer& PeerOf(TControl* control) {
    return dynamic_cast<Peer&>(control->Peer());
  }
  static headless::Edit& EditPeer() { return PeerOf<headless::Edit>(Translate_Dorvan->Edit1); }
};
