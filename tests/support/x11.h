// An X server of the test's own (Xvfb) and a clipboard owner on it that behaves as told, well or
// badly, from a thread of its own.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/pictures.h"

namespace ka::support {

// Xvfb on a free display, stopped at the end; Ok() is false when Xvfb cannot be started.
class TXServer {
 public:
  TXServer();
  ~TXServer();
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;
  bool Ok() const { return !FDisplay.empty(); }
  const std::string& Display() const { return FDisplay; }  // ":5"

 private:
  int FPid = -1;
  std::string FDisplay;
};

enum class TOwnerBehaviour {
  Silent,     // owns the clipboard and answers nothing
  TypesOnly,  // names its types, never sends the data
  Drips,      // names its types, then sends the data a byte at a time, slowly, without end
  Refuses,    // names its types, then refuses to give the data
  Serves,     // gives the data, whole or (when large) in increments
};

// Owns CLIPBOARD on the display, offering AData as AType, until destroyed.
class TClipboardOwner {
 public:
  // AOnRequest runs on the owner's thread at each request it receives, before it answers (or not).
  TClipboardOwner(const std::string& ADisplay, TOwnerBehaviour ABehaviour, std::string AType, TBytes AData,
                  std::function<void()> AOnRequest = nullptr);
  ~TClipboardOwner();
  TClipboardOwner(const TClipboardOwner&) = delete;
  TClipboardOwner& operator=(const TClipboardOwner&) = delete;
  // Owns the clipboard by now.
  bool Ready() const { return FReady; }
  // Requests of each kind the owner received.
  int TypeRequests() const { return FTypeRequests; }
  int DataRequests() const { return FDataRequests; }

 private:
  void Run();
  std::string FDisplay;
  TOwnerBehaviour FBehaviour;
  std::string FType;
  TBytes FData;
  std::function<void()> FOnRequest;
  std::atomic<bool> FStop{false}, FReady{false}, FStarted{false};
  std::atomic<int> FTypeRequests{0}, FDataRequests{0};
  std::thread FThread;
};

}  // namespace ka::support
