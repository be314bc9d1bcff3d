// What the page engine writes while the program runs, kept where nothing outlives the program.
// - GStreamer's (1.22) plugin registry, which a web process writes when a page plays sound: by
//   default in ~/.cache, bound writable into the sandbox; pointed here at a file of this
//   process's own (runtime directory/vellumi-PID/), which the sandbox cannot reach, so that each
//   web process keeps it in its own memory.
// - WebKitGTK's (2.50) records of its sandboxes in the runtime directory, which it never removes:
//   .flatpak/webkit-PID-N/ (for the desktop portal) and webkitgtk/ (its D-Bus proxies' sockets,
//   removed by the proxies as they end).
// At exit all of them go, and the two folders too where this process made them; nothing of
// another program's is touched.
#pragma once

namespace gtkbackend {

// Said before the toolkit and the engine start; the removal runs at exit.
void KeepEngineFilesPrivate();

// Said as the engine is made. Only a process that made one touches the two shared folders at
// exit: a start refused beside a running copy would otherwise take the folders away (it saw
// none as it started) between the running copy's making of .flatpak/ and of its record there.
void NoteEngineFolders();

}  // namespace gtkbackend
