// The process entry on Linux: runs the program's entry function, then lets the framework
// destroy the window and its components (the tray icon goes with them).
#include <glib.h>

#include "backends/gtk/EngineFiles.h"
#include "forms/Peers.h"
#include "winapi/winapi.h"

namespace {

// The window's process draws nothing with GL: the page comes from the web process through
// shared memory, with acceleration off. Left alone, GTK (3.24) probes GLX as it starts and the
// engine (WebKitGTK 2.50) opens an EGL display for each web process it starts (only to find a
// render node to pass on) and for its DMA-BUF renderer's check, which maps Mesa and libLLVM into
// this process for nothing. Said before the toolkit starts; a user's own setting wins.
void KeepGlOutOfTheWindowProcess() {
  g_setenv("GDK_GL", "disable", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/nonexistent/vellumi-no-render-node", FALSE);
}

// The engine's garbage collector (JavaScriptCore, WebKitGTK 2.50's) marks with a helper thread
// per processor by default, woken a hundred times over in all for each collection (10 wake-ups
// a second in the 10 s after a copy looked up, measured); a heap that holds one dictionary page
// is marked as soon by the collector's own thread alone. Said before the first web process starts,
// which inherits it; a user's own setting wins.
void OneGarbageCollectorMarker() { g_setenv("JSC_numberOfGCMarkers", "1", FALSE); }

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
  KeepGlOutOfTheWindowProcess();
  gtkbackend::KeepEngineFilesPrivate();
  OneGarbageCollectorMarker();
  // The command line is ignored, as the program reads no configuration.
  int code = WinMain(nullptr, nullptr, nullptr, 1);
  forms::DestroyForms();
  return code;
}
