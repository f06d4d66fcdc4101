// Internal: reading the X clipboard on a connection of our own, with one deadline for the whole
// exchange, so that an owner that never answers, never sends or drips its data cannot hold the
// window longer than that. Included only by platform sources and the test driver.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ka::internal {

enum class TSelectionStatus {
  Ok,        // Bytes hold the data of Type
  NoOwner,   // nobody holds the clipboard
  NoType,    // the owner offers no type the chooser takes
  Refused,   // the owner said it cannot give the data
  NoAnswer,  // the deadline passed first
  TooLarge,  // the owner sent more than the limit
  NoServer,  // no X server to talk to
};

struct TSelectionRead {
  TSelectionStatus Status = TSelectionStatus::NoServer;
  std::vector<std::string> Targets;  // the types the owner offered, when it answered
  std::string Type;                  // the one fetched
  std::vector<uint8_t> Bytes;
};

// Picks one of the offered types; an index into them, or -1 for none.
using TSelectionChooser = std::function<int(const std::vector<std::string>& ATypes)>;

// Asks the owner of the selection ASelection ("CLIPBOARD", "XdndSelection") on ADisplay
// (nullptr: $DISPLAY) for its types once, then fetches the chosen one, all before ADeadline. More
// than AMaxBytes stops the transfer.
TSelectionRead ReadX11Selection(const char* ADisplay, const TSelectionChooser& AChoose,
                                std::chrono::steady_clock::time_point ADeadline, uint64_t AMaxBytes,
                                const char* ASelection = "CLIPBOARD");

}  // namespace ka::internal
