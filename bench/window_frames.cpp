// Watches what a program's window shows, from outside the program: waits for a viewable window
// of the process PID (its _NET_WM_PID), or takes the window XID, then reads the window's pixels
// every INTERVAL ms until they have not changed for STABLE ms.
//   window_frames (--pid PID | --window XID) [--stable MS] [--interval MS] [--timeout MS]
//                 [--save FILE.ppm]
// Prints, with CLOCK_MONOTONIC nanoseconds (Python's time.monotonic_ns()):
//   window XID T          the window was found
//   frame T HASH          each new picture
//   settled T HASH        the last picture, T when it first showed; exit 0
//   timeout               nothing settled in time; exit 1
#include <time.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace rurored::bench {
namespace {

std::int64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A window that goes away between two requests is not an error here.
int ignore_errors(Display*, XErrorEvent*) {
  return 0;
}

long window_pid(Display* display, Window window, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (type == XA_CARDINAL && format == 32 && count == 1) {
      pid = *reinterpret_cast<unsigned long*>(data);
    }
  }
  if (data != nullptr) XFree(data);
  return pid;
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable && attributes.c_class == InputOutput &&
         attributes.width > 1 && attributes.height > 1;
}

// The viewable window of `pid` below `parent`, looking two levels down (a window manager's frame
// holds the client).
Window find_window(Display* display, Window parent, long pid, Atom pid_atom, int depth) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    if (window_pid(display, children[i], pid_atom) == pid && viewable(display, children[i])) {
      found = children[i];
    } else if (depth > 0) {
      found = find_window(display, children[i], pid, pid_atom, depth - 1);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

struct Picture {
  bool ok = false;
  std::uint64_t hash = 0;
  int width = 0;
  int height = 0;
  std::string rgb;  // only kept when it is to be saved
};

Picture read_picture(Display* display, Window window, bool keep) {
  Picture picture;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return picture;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  const auto* bytes = reinterpret_cast<const unsigned char*>(image->data);
  const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * image->height;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
  picture =
      Picture{.ok = true, .hash = hash, .width = image->width, .height = image->height, .rgb = {}};
  if (keep) {
    picture.rgb.reserve(static_cast<std::size_t>(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        picture.rgb.push_back(static_cast<char>((pixel & image->red_mask) >> 16));
        picture.rgb.push_back(static_cast<char>((pixel & image->green_mask) >> 8));
        picture.rgb.push_back(static_cast<char>(pixel & image->blue_mask));
      }
    }
  }
  XDestroyImage(image);
  return picture;
}

void save_ppm(const char* path, const Picture& picture) {
  std::FILE* file = std::fopen(path, "wbe");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
  std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), file);
  std::fclose(file);
}

int run(int argc, char** argv) {
  long pid = -1;
  Window window = 0;
  long stable_ms = 1500;
  long interval_ms = 4;
  long timeout_ms = 60000;
  const char* save = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--pid")
      pid = std::strtol(value, nullptr, 10);
    else if (flag == "--window")
      window = std::strtoul(value, nullptr, 0);
    else if (flag == "--stable")
      stable_ms = std::strtol(value, nullptr, 10);
    else if (flag == "--interval")
      interval_ms = std::strtol(value, nullptr, 10);
    else if (flag == "--timeout")
      timeout_ms = std::strtol(value, nullptr, 10);
    else if (flag == "--save")
      save = value;
  }
  if (pid <= 0 && window == 0) {
    std::fprintf(stderr,
                 "usage: window_frames (--pid PID | --window XID) [--stable MS] "
                 "[--interval MS] [--timeout MS] [--save FILE.ppm]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_frames: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  const std::int64_t deadline = now_ns() + timeout_ms * 1'000'000;
  const auto pause = std::chrono::milliseconds(interval_ms);
  while (window == 0) {
    window = find_window(display, DefaultRootWindow(display), pid, pid_atom, 2);
    if (window != 0) break;
    if (now_ns() > deadline) {
      std::printf("timeout\n");
      return 1;
    }
    std::this_thread::sleep_for(pause);
  }
  std::printf("window 0x%lx %lld\n", window, static_cast<long long>(now_ns()));
  std::fflush(stdout);

  Picture last;
  std::int64_t since = 0;
  for (;;) {
    const std::int64_t at = now_ns();
    Picture picture = read_picture(display, window, false);
    if (picture.ok && (!last.ok || picture.hash != last.hash)) {
      last = picture;
      since = at;
      std::printf("frame %lld %016llx\n", static_cast<long long>(at),
                  static_cast<unsigned long long>(picture.hash));
      std::fflush(stdout);
    } else if (last.ok && at - since >= stable_ms * 1'000'000) {
      if (save != nullptr) save_ppm(save, read_picture(display, window, true));
      std::printf("settled %lld %016llx\n", static_cast<long long>(since),
                  static_cast<unsigned long long>(last.hash));
      return 0;
    }
    if (at > deadline) {
      std::printf("timeout\n");
      return 1;
    }
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace
}  // namespace rurored::bench

int main(int argc, char** argv) {
  return rurored::bench::run(argc, argv);
}
