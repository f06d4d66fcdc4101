// The X clipboard read on a connection of our own: the toolkit's own reading waits in a loop of
// its own for every request, several seconds each, and asks for the types more than once.
#include "platform/src/X11Selection.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace ka::internal {

namespace {

using TClock = std::chrono::steady_clock;

template <typename T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T>
TReply<T> Reply(T* AReply) {
  return TReply<T>(AReply, &std::free);
}

class TConnection {
 public:
  explicit TConnection(const char* ADisplay) : FConn(xcb_connect(ADisplay, nullptr)) {}
  ~TConnection() {
    if (FConn) xcb_disconnect(FConn);
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;
  bool Ok() const { return FConn && !xcb_connection_has_error(FConn); }
  xcb_connection_t* operator*() const { return FConn; }

 private:
  xcb_connection_t* FConn;
};

xcb_atom_t Atom(xcb_connection_t* C, const char* AName) {
  auto r = Reply(xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(std::strlen(AName)), AName), nullptr));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event, or null once the deadline has passed. Only the server is waited for here, and
// the server answers at once; it is the owner's events that may never come.
xcb_generic_event_t* NextEvent(xcb_connection_t* C, TClock::time_point ADeadline) {
  for (;;) {
    if (xcb_generic_event_t* e = xcb_poll_for_event(C)) return e;
    if (xcb_connection_has_error(C)) return nullptr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - TClock::now()).count();
    if (left <= 0) return nullptr;
    pollfd p{xcb_get_file_descriptor(C), POLLIN, 0};
    ::poll(&p, 1, int(std::min<long long>(left, 100)));
  }
}

struct TEvents {
  xcb_connection_t* C;
  xcb_window_t Window;
  xcb_atom_t Property;
  TClock::time_point Deadline;

  // The owner's answer to a conversion: the property it wrote, XCB_ATOM_NONE when it refused,
  // nullopt-like 0xFFFFFFFF when no answer came in time.
  static constexpr xcb_atom_t kTimedOut = 0xFFFFFFFFu;
  xcb_atom_t WaitNotify() {
    while (xcb_generic_event_t* e = NextEvent(C, Deadline)) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> hold(e, &std::free);
      if ((e->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
        auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
        if (n->requestor == Window) return n->property;
      }
    }
    return kTimedOut;
  }
  // Waits for a new value of the property during an incremental transfer.
  bool WaitNewValue() {
    while (xcb_generic_event_t* e = NextEvent(C, Deadline)) {
      std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> hold(e, &std::free);
      if ((e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
        auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
        if (n->window == Window && n->atom == Property && n->state == XCB_PROPERTY_NEW_VALUE) return true;
      }
    }
    return false;
  }
};

// Reads and deletes the property, in pieces; its type goes to AType. False when the limit is passed.
bool TakeProperty(xcb_connection_t* C, xcb_window_t AWindow, xcb_atom_t AProperty, xcb_atom_t& AType,
                  std::vector<uint8_t>& AOut, uint64_t AMaxBytes) {
  constexpr uint32_t kPiece = 1u << 20;  // in 32-bit units: 4 MiB a request
  uint32_t offset = 0;
  for (;;) {
    auto r = Reply(xcb_get_property_reply(
        C, xcb_get_property(C, 0, AWindow, AProperty, XCB_GET_PROPERTY_TYPE_ANY, offset, kPiece), nullptr));
    if (!r) break;
    AType = r->type;
    const int len = xcb_get_property_value_length(r.get());
    if (len > 0) {
      if (AOut.size() + uint64_t(len) > AMaxBytes) {
        xcb_delete_property(C, AWindow, AProperty);
        return false;
      }
      const auto* v = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
      AOut.insert(AOut.end(), v, v + len);
    }
    offset += uint32_t((len + 3) / 4);
    if (r->bytes_after == 0) break;
  }
  xcb_delete_property(C, AWindow, AProperty);
  return true;
}

}  // namespace

TSelectionRead ReadX11Selection(const char* ADisplay, const TSelectionChooser& AChoose,
                                TClock::time_point ADeadline, uint64_t AMaxBytes, const char* ASelection) {
  TSelectionRead out;
  TConnection conn(ADisplay);
  if (!conn.Ok()) return out;
  xcb_connection_t* c = *conn;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  if (!screen) return out;

  const xcb_atom_t clipboard = Atom(c, ASelection);
  const xcb_atom_t targets = Atom(c, "TARGETS");
  const xcb_atom_t incr = Atom(c, "INCR");
  const xcb_atom_t property = Atom(c, "KA_CLIPBOARD");
  auto owner = Reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) {
    out.Status = TSelectionStatus::NoOwner;
    return out;
  }

  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, XCB_CW_EVENT_MASK, &mask);
  TEvents events{c, window, property, ADeadline};

  // The types, once.
  out.Status = TSelectionStatus::NoAnswer;
  xcb_convert_selection(c, window, clipboard, targets, property, XCB_CURRENT_TIME);
  xcb_flush(c);
  xcb_atom_t got = events.WaitNotify();
  if (got == TEvents::kTimedOut) return out;
  if (got == XCB_ATOM_NONE) {
    out.Status = TSelectionStatus::Refused;
    return out;
  }
  std::vector<uint8_t> raw;
  xcb_atom_t type = XCB_ATOM_NONE;
  if (!TakeProperty(c, window, property, type, raw, uint64_t(1) << 20)) {
    out.Status = TSelectionStatus::TooLarge;
    return out;
  }
  std::vector<xcb_atom_t> atoms(raw.size() / 4);
  if (!atoms.empty()) std::memcpy(atoms.data(), raw.data(), atoms.size() * 4);
  if (atoms.size() > 512) atoms.resize(512);
  // Names asked all at once: one round trip to the server.
  std::vector<xcb_get_atom_name_cookie_t> cookies;
  for (xcb_atom_t a : atoms) cookies.push_back(xcb_get_atom_name(c, a));
  std::vector<xcb_atom_t> kept;
  for (size_t i = 0; i < cookies.size(); ++i) {
    auto r = Reply(xcb_get_atom_name_reply(c, cookies[i], nullptr));
    if (!r) continue;
    out.Targets.emplace_back(xcb_get_atom_name_name(r.get()), size_t(xcb_get_atom_name_name_length(r.get())));
    kept.push_back(atoms[i]);
  }
  const int chosen = AChoose ? AChoose(out.Targets) : -1;
  if (chosen < 0 || size_t(chosen) >= kept.size()) {
    out.Status = TSelectionStatus::NoType;
    return out;
  }
  out.Type = out.Targets[size_t(chosen)];

  // The one type, whole or in increments.
  xcb_convert_selection(c, window, clipboard, kept[size_t(chosen)], property, XCB_CURRENT_TIME);
  xcb_flush(c);
  got = events.WaitNotify();
  if (got == TEvents::kTimedOut) return out;
  if (got == XCB_ATOM_NONE) {
    out.Status = TSelectionStatus::Refused;
    return out;
  }
  events.Property = got;
  if (!TakeProperty(c, window, events.Property, type, out.Bytes, AMaxBytes)) {
    out.Status = TSelectionStatus::TooLarge;
    out.Bytes.clear();
    return out;
  }
  if (type == incr) {
    // Deleting the property above asked for the first piece; an empty piece ends the transfer.
    out.Bytes.clear();
    xcb_flush(c);
    for (;;) {
      if (!events.WaitNewValue()) {
        out.Bytes.clear();
        out.Bytes.shrink_to_fit();
        return out;
      }
      const size_t before = out.Bytes.size();
      type = XCB_ATOM_NONE;
      if (!TakeProperty(c, window, events.Property, type, out.Bytes, AMaxBytes)) {
        out.Status = TSelectionStatus::TooLarge;
        out.Bytes.clear();
        out.Bytes.shrink_to_fit();
        return out;
      }
      xcb_flush(c);
      // The end is an empty piece; a property already taken (a second notice of one piece) is none.
      if (out.Bytes.size() == before && type != XCB_ATOM_NONE) break;
    }
  }
  out.Status = TSelectionStatus::Ok;
  return out;
}

}  // namespace ka::internal
