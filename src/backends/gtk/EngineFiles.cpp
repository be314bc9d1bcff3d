#include "backends/gtk/EngineFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace gtkbackend {

namespace {

// How long the exit waits for the D-Bus proxies to remove their sockets (they take a few
// milliseconds); a folder still holding something after that is left.
constexpr auto kProxiesLimit = std::chrono::milliseconds(500);

struct Places {
  std::string runtime;
  std::string own;      // this process's own folder
  bool engine = false;  // whether this process made an engine
  bool madeFlatpak = false;
  bool madeWebKitGtk = false;
};

Places& ThePlaces() {
  static Places places;
  return places;
}

bool Exists(const std::string& path) {
  struct stat info = {};
  return lstat(path.c_str(), &info) == 0;
}

void RemoveTree(const std::string& path) {
  if (!Exists(path)) return;
  nftw(
      path.c_str(),
      [](const char* entry, const struct stat* /*info*/, int /*kind*/, FTW* /*walk*/) {
        remove(entry);
        return 0;
      },
      8, FTW_DEPTH | FTW_PHYS);
}

bool Empty(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return true;
  bool empty = true;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") empty = false;
  }
  closedir(dir);
  return empty;
}

// The folders WebKit names for this process: webkit-PID-N.
void RemoveSandboxRecords(const std::string& flatpak) {
  std::string prefix = "webkit-" + std::to_string(getpid()) + "-";
  DIR* dir = opendir(flatpak.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
    if (name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) continue;
    RemoveTree(flatpak + '/' + entry->d_name);
  }
  closedir(dir);
}

struct Process {
  pid_t pid;
  pid_t parent;
  std::string name;
  char state;
};

// What of a file can be read; a process's /proc file fails its read once the process has gone
// (ESRCH), which a stream would throw from at exit.
std::string ReadAll(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

std::vector<Process> Processes() {
  std::vector<Process> found;
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return found;
  while (dirent* entry = readdir(dir)) {
    std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // pid (name) state parent ...: the name may hold blanks and parentheses.
    std::string stat = ReadAll("/proc/" + pid + "/stat");
    std::size_t open = stat.find('(');
    std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) {
      continue;
    }
    found.push_back({std::stoi(pid), std::atoi(stat.c_str() + close + 4),
                     stat.substr(open + 1, close - open - 1), stat[close + 2]});
  }
  closedir(dir);
  return found;
}

bool IsProxy(const Process& process) {
  return process.name == "bwrap" &&
         ReadAll("/proc/" + std::to_string(process.pid) + "/cmdline").find("xdg-dbus-proxy") !=
             std::string::npos;
}

// Kills every sandbox of this process but the proxies', with what runs in it, that is not
// among `ended` yet, and adds them there; returns how many it killed.
std::size_t EndSandboxesOnce(std::vector<pid_t>& ended) {
  std::vector<Process> all = Processes();
  std::size_t before = ended.size();
  std::vector<pid_t> parents{getpid()};
  while (!parents.empty()) {
    pid_t parent = parents.back();
    parents.pop_back();
    for (const Process& process : all) {
      if (process.parent != parent || process.state == 'Z') continue;
      if (IsProxy(process) || (parent == getpid() && process.name != "bwrap")) continue;
      parents.push_back(process.pid);
      if (std::find(ended.begin(), ended.end(), process.pid) != ended.end()) continue;
      kill(process.pid, SIGKILL);
      ended.push_back(process.pid);
    }
  }
  return ended.size() - before;
}

// A web process still being set up in its sandbox when the program closes would find the
// proxies' sockets gone and say so: every sandbox of this process but the proxies' is ended
// first, with what runs in it (all of it dies with the program anyway). A sandbox killed while
// it makes its inner process (bwrap's pid 1 of the new namespace) leaves that one an orphan
// that waits for ever for the uid map the killed one was to write (bubblewrap 0.8 and later, 0.12
// here; github.com/containers/bubblewrap/issues/633), and too young to have been told to die
// with its parent: as this process is by then a subreaper, the orphan becomes its child, and is
// found and killed by the next pass, once those killed before have gone. (Only from here on: a
// subreaper for its whole life would collect the zombies of every web process that outlives its
// sandbox by a moment, which no one reaps.)
void EndSandboxesButTheProxies() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  auto deadline = std::chrono::steady_clock::now() + kProxiesLimit;
  std::vector<pid_t> ended;
  std::size_t waited = 0;
  while (EndSandboxesOnce(ended) > 0 && std::chrono::steady_clock::now() < deadline) {
    for (; waited < ended.size(); ++waited) {
      std::string path = "/proc/" + std::to_string(ended[waited]) + "/stat";
      while (std::chrono::steady_clock::now() < deadline) {
        std::string stat = ReadAll(path);
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
}

// WebKit's D-Bus proxies end, removing their sockets, once the read end of a pipe that only
// this process holds is closed; left to the kernel, that comes only after the process is gone,
// too late to remove their folder. At exit nothing else of the program reads a pipe.
void ReleaseProxies() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    int fd = std::atoi(entry->d_name);
    if (fd <= STDERR_FILENO || fd == own) continue;
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) continue;
    if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) close(fd);
  }
  closedir(dir);
}

void RemoveAtExit() {
  const Places& places = ThePlaces();
  RemoveTree(places.own);
  if (!places.engine) return;
  // Whoever made the proxies' folder: a web process must not outlive its proxies by a moment,
  // or it says it lost its bus.
  EndSandboxesButTheProxies();
  ReleaseProxies();
  std::string flatpak = places.runtime + "/.flatpak";
  RemoveSandboxRecords(flatpak);
  if (places.madeFlatpak) rmdir(flatpak.c_str());
  std::string proxies = places.runtime + "/webkitgtk";
  if (places.madeWebKitGtk && Exists(proxies)) {
    auto deadline = std::chrono::steady_clock::now() + kProxiesLimit;
    while (!Empty(proxies) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    rmdir(proxies.c_str());
  }
}

}  // namespace

void KeepEngineFilesPrivate() {
  Places& places = ThePlaces();
  // The engine's own choice of folder, whatever it is.
  places.runtime = g_get_user_runtime_dir();
  places.own = places.runtime + "/vellumi-" + std::to_string(getpid());
  // A registry the user chose is theirs to keep.
  if (g_getenv("GST_REGISTRY_1_0") == nullptr && g_getenv("GST_REGISTRY") == nullptr) {
    g_setenv("GST_REGISTRY_1_0", (places.own + "/gstreamer-registry.bin").c_str(), TRUE);
  }
  std::atexit(RemoveAtExit);
}

void NoteEngineFolders() {
  Places& places = ThePlaces();
  if (places.engine) return;
  places.engine = true;
  places.madeFlatpak = !Exists(places.runtime + "/.flatpak");
  places.madeWebKitGtk = !Exists(places.runtime + "/webkitgtk");
}

}  // namespace gtkbackend
