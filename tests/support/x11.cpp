/*
 * Starts an Xvfb process for the test and plays the owner of the CLIPBOARD selection on it. The
 * server reports its display number through a pipe, and the name built from that number is what a
 * clipboard owner connects to. The owner does its X work on its own thread: it claims the
 * selection, then answers requests from an event loop until told to stop. Flags and counters
 * shared with the test's thread are atomics; the data and behaviour are set before that thread
 * starts.
 */
#include "tests/support/x11.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

namespace ka::support {

// Each early return leaves FDisplay empty, which is how Ok() learns of the failure.
TXServer::TXServer() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // With -displayfd Xvfb picks a free display itself and writes its number and a newline to this
    // descriptor once it accepts clients.
    const std::string fd = std::to_string(fds[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  FPid = pid;
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until && ::poll(&p, 1, 100) >= 0) {
    char c;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    // The parent has closed its own write end, so a child that exits early gives end of file here
    // and ends the wait at once instead of after ten seconds.
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) FDisplay = ":" + number;
}

// The guard matters: FPid is -1 when nothing was started, and kill(-1) would signal every process
// the user may signal. The wait reaps the child, so no zombie stays behind.
TXServer::~TXServer() {
  if (FPid <= 0) return;
  ::kill(FPid, SIGTERM);
  int status = 0;
  ::waitpid(FPid, &status, 0);
}

namespace {

// A round trip to the server that creates the atom if it does not exist yet. A lost connection
// gives no reply and so XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* C, const std::string& AName) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(AName.size()), AName.c_str()), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

// Tells the requestor how its request ended; XCB_ATOM_NONE as AProperty means refused. The other
// fields are copied from the request so that the requestor can match the answer to it. The caller
// flushes.
void Notify(xcb_connection_t* C, const xcb_selection_request_event_t& R, xcb_atom_t AProperty) {
  xcb_selection_notify_event_t n{};
  n.response_type = XCB_SELECTION_NOTIFY;
  n.time = R.time;
  n.requestor = R.requestor;
  n.selection = R.selection;
  n.target = R.target;
  n.property = AProperty;
  xcb_send_event(C, 0, R.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
}

}  // namespace

TClipboardOwner::TClipboardOwner(const std::string& ADisplay, TOwnerBehaviour ABehaviour, std::string AType,
                                 TBytes AData, std::function<void()> AOnRequest)
    : FDisplay(ADisplay),
      FBehaviour(ABehaviour),
      FType(std::move(AType)),
      FData(std::move(AData)),
      FOnRequest(std::move(AOnRequest)) {
  FThread = std::thread([this] { Run(); });
  // Run() sets FStarted after a failed connection too, so the wait ends early either way and
  // Ready() tells the two apart.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!FStarted && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The thread uses the members, so it must be joined before they go. It sees FStop after its
// current poll, up to 300 ms later when dripping.
TClipboardOwner::~TClipboardOwner() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

void TClipboardOwner::Run() {
  xcb_connection_t* c = xcb_connect(FDisplay.c_str(), nullptr);
  if (!c || xcb_connection_has_error(c)) {
    FStarted = true;
    if (c) xcb_disconnect(c);
    return;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  const xcb_atom_t clipboard = Atom(c, "CLIPBOARD"), targets = Atom(c, "TARGETS"), incr = Atom(c, "INCR");
  const xcb_atom_t type = Atom(c, FType);
  xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* o = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
  // Asking the server who owns the selection confirms the claim. FReady is set before FStarted, so
  // a constructor that saw FStarted leaves Ready() final.
  FReady = o && o->owner == w;
  std::free(o);
  FStarted = true;

  // Incremental transfers under way: the requestor's window and property, and how far.
  struct TTransfer {
    xcb_window_t Window;
    xcb_atom_t Property;
    size_t Sent;
    bool Done;
    bool Taken;  // the last piece was taken: the next may go
  };
  std::vector<TTransfer> transfers;
  constexpr size_t kWhole = 256 * 1024, kPiece = 64 * 1024;
  while (!FStop) {
    xcb_generic_event_t* e = xcb_poll_for_event(c);
    if (!e) {
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&p, 1, FBehaviour == TOwnerBehaviour::Drips ? 300 : 20);
      if (FBehaviour == TOwnerBehaviour::Drips)
        // A byte now and then, each once the last one was taken.
        for (TTransfer& t : transfers)
          if (t.Taken) {
            t.Taken = false;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.Window, t.Property, type, 8, 1, FData.data());
            xcb_flush(c);
          }
      continue;
    }
    // The top bit marks events sent by another client and is not part of the type.
    const uint8_t kind = e->response_type & 0x7F;
    if (kind == XCB_SELECTION_REQUEST && FOnRequest) FOnRequest();
    if (kind == XCB_SELECTION_REQUEST && FBehaviour != TOwnerBehaviour::Silent) {
      const auto r = *reinterpret_cast<xcb_selection_request_event_t*>(e);
      // Old clients may leave the property empty; by convention the target's name then serves as
      // the property.
      const xcb_atom_t prop = r.property == XCB_ATOM_NONE ? xcb_atom_t(r.target) : xcb_atom_t(r.property);
      if (r.target == targets) {
        ++FTypeRequests;
        const xcb_atom_t list[] = {targets, type};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, prop, XCB_ATOM_ATOM, 32, 2, list);
        Notify(c, r, prop);
      } else if (r.target == type) {
        ++FDataRequests;
        if (FBehaviour == TOwnerBehaviour::Refuses) {
          Notify(c, r, XCB_ATOM_NONE);
        } else if (FBehaviour == TOwnerBehaviour::Serves && FData.size() <= kWhole) {
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, prop, type, 8, uint32_t(FData.size()),
                              FData.data());
          Notify(c, r, prop);
        } else if (FBehaviour == TOwnerBehaviour::Serves || FBehaviour == TOwnerBehaviour::Drips) {
          // Property events must be selected before the INCR answer goes out, or the requestor's
          // first delete could be missed and the transfer would stall.
          const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
          xcb_change_window_attributes(c, r.requestor, XCB_CW_EVENT_MASK, &mask);
          const uint32_t size = uint32_t(FData.size());
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, prop, incr, 32, 1, &size);
          Notify(c, r, prop);
          transfers.push_back({r.requestor, prop, 0, false, false});
        }
        // TypesOnly: no answer.
      } else {
        Notify(c, r, XCB_ATOM_NONE);
      }
      xcb_flush(c);
    } else if (kind == XCB_PROPERTY_NOTIFY) {
      const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
      for (TTransfer& t : transfers)
        if (n->window == t.Window && n->atom == t.Property && n->state == XCB_PROPERTY_DELETE)
          t.Taken = true;
      for (TTransfer& t : transfers)
        if (FBehaviour == TOwnerBehaviour::Serves && !t.Done && n->window == t.Window && n->atom == t.Property && n->state == XCB_PROPERTY_DELETE) {
          // Each delete asks for the next piece, and an empty piece ends the transfer. For 300 KiB
          // the pieces are four of 64 KiB, one of 44 KiB and one of 0, which sets Done.
          const size_t len = std::min(kPiece, FData.size() - t.Sent);
          xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.Window, t.Property, type, 8, uint32_t(len),
                              FData.data() + t.Sent);
          t.Sent += len;
          t.Done = len == 0;
          xcb_flush(c);
        }
    }
    std::free(e);
  }
  xcb_disconnect(c);
}

}  // namespace ka::support
