// The main window driven as a user drives it, for the corpus runner and the whole-path fuzz
// target: the load button with the open dialog answering a path, a paint, the recolour button
// with the colour dialog answering a colour, the swatch, and the container's snapshot.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Unit1.h"

namespace ka::loadsession {

// The application for a headless process (offscreen unless QT_QPA_PLATFORM says otherwise).
void EnsureApplication();
// Runs the message loop until nothing is pending.
void ProcessPending();

class TSession {
 public:
  // The window, built and shown; it reads its texture from the current folder.
  TSession();
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  void Load(const std::string& APath);
  void Paint();
  void RecolourWith(TColor AColor);
  void RecolourToTransparent();
  std::unique_ptr<TGPBitmap> Snapshot();

  TForm1* Form() const { return FForm; }
  TkaContainerPanel* Container() const;
  // Entry 0 of the container's list when it is an image element.
  TkaGPResizeImage* Element() const;
  // The messages of the error boxes shown so far.
  const std::vector<std::string>& Errors() const;

 private:
  struct TDialogs;
  std::unique_ptr<TDialogs> FDialogs;
  TForm1* FForm = nullptr;
};

}  // namespace ka::loadsession
