/*
 * Keeps a two-way ownership tree: an owner lists its components in FComponents, each points back
 * through FOwner, and destroying an owner deletes those still listed.
 */
#include "platform/Classes.h"

#include <algorithm>

namespace ka {

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  // Shrinks the owner's list, which lets the loop in its DestroyComponents advance.
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  // Last created first; each leaves this list as it is destroyed.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    delete c;
    if (!FComponents.empty() && FComponents.back() == c) FComponents.pop_back();
  }
}

void TComponent::SetOwner(TComponent* AOwner) {
  if (FOwner == AOwner) return;
  // Must precede the insert: InsertComponent overwrites FOwner without unlinking from the previous
  // owner.
  if (FOwner) FOwner->RemoveComponent(this);
  if (AOwner) AOwner->InsertComponent(this);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

}  // namespace ka
