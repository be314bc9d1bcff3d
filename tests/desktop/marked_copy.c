/* An X application that copies as a password manager does: its window "Marked source" takes
 * the CLIPBOARD on Ctrl+C and offers the text beside the markers given.
 *
 *   marked_copy TEXT [TARGET=VALUE]...
 *
 * It answers TARGETS, UTF8_STRING and each marker target (with VALUE, as the target's own
 * type), and runs until it is ended. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <string.h>

#define MAX_MARKERS 8

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL || argc < 2 || argc - 2 > MAX_MARKERS) {
    fprintf(stderr, "usage: marked_copy TEXT [TARGET=VALUE]... (with a display)\n");
    return 2;
  }
  const char* text = argv[1];
  Atom markers[MAX_MARKERS];
  const char* values[MAX_MARKERS];
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    char* equals = strchr(argv[i], '=');
    if (equals == NULL) return 2;
    *equals = '\0';
    markers[count] = XInternAtom(display, argv[i], False);
    values[count++] = equals + 1;
  }
  Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  Atom targets = XInternAtom(display, "TARGETS", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 240, 60, 0, 0,
                                      0xFFFFFF);
  XStoreName(display, window, "Marked source");
  XSelectInput(display, window, KeyPressMask);
  XMapWindow(display, window);
  XFlush(display);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == KeyPress && (event.xkey.state & ControlMask) != 0 &&
        XLookupKeysym(&event.xkey, 0) == XK_c) {
      XSetSelectionOwner(display, clipboard, window, event.xkey.time);
      printf("copied\n");
      fflush(stdout);
    } else if (event.type == SelectionRequest) {
      XSelectionRequestEvent* request = &event.xselectionrequest;
      XSelectionEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.type = SelectionNotify;
      reply.display = display;
      reply.requestor = request->requestor;
      reply.selection = request->selection;
      reply.target = request->target;
      reply.time = request->time;
      reply.property = request->property != None ? request->property : request->target;
      if (request->target == targets) {
        Atom offered[MAX_MARKERS + 2] = {targets, utf8};
        memcpy(offered + 2, markers, count * sizeof(Atom));
        XChangeProperty(display, request->requestor, reply.property, XA_ATOM, 32,
                        PropModeReplace, (unsigned char*)offered, count + 2);
      } else if (request->target == utf8) {
        XChangeProperty(display, request->requestor, reply.property, utf8, 8, PropModeReplace,
                        (const unsigned char*)text, (int)strlen(text));
      } else {
        int found = -1;
        for (int i = 0; i < count; ++i) {
          if (markers[i] == request->target) found = i;
        }
        if (found < 0) {
          reply.property = None;
        } else {
          XChangeProperty(display, request->requestor, reply.property, request->target, 8,
                          PropModeReplace, (const unsigned char*)values[found],
                          (int)strlen(values[found]));
        }
      }
      XSendEvent(display, request->requestor, False, 0, (XEvent*)&reply);
      XFlush(display);
    }
  }
}
