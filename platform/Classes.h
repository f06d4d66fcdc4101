// Objects, components with ownership, the generic list and byte streams.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/Types.h"

namespace ka {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Owner and owned components: destroying a component destroys what it owns, and a
// destroyed component leaves its owner's list, so nothing is freed twice.
// Implemented in Classes.cpp.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int AIndex) const { return FComponents.at(AIndex); }
  const String& Name() const { return FName; }
  void SetName(const String& Value) { FName = Value; }
  // Moves this component to another owner (nil: no owner).
  void SetOwner(TComponent* AOwner);

 protected:
  // Destroys every owned component now (last created first).
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
  String FName;
};

enum TCollectionNotification { cnAdded = 0, cnRemoved = 1, cnExtracted = 2 };

// Ordered list of references with change notification.
template <typename T>
class TList : public TObject {
 public:
  using TCollectionNotifyEvent = std::function<void(TObject* Sender, const T& Item, TCollectionNotification Action)>;
  TCollectionNotifyEvent OnNotify;
  // Further parties told of every change after OnNotify, which stays the owner's; a listener is
  // known by the number AddListener gave it and must not add or remove listeners while told.
  int AddListener(TCollectionNotifyEvent AListener) {
    FListeners.emplace_back(++FLastListener, std::move(AListener));
    return FLastListener;
  }
  void RemoveListener(int AId) {
    for (auto it = FListeners.begin(); it != FListeners.end(); ++it)
      if (it->first == AId) {
        FListeners.erase(it);
        return;
      }
  }

  TList() = default;
  ~TList() override = default;  // descendants that own their items clear in their own destructor

  int Count() const { return static_cast<int>(FItems.size()); }
  // Count := 0: every entry leaves the list first, then cnRemoved runs for each in former order.
  void SetCount(int Value) {
    if (Value < 0) throw EArgumentOutOfRangeException("Argument out of range");
    if (Value >= Count()) {
      FItems.resize(Value);
      return;
    }
    std::vector<T> removed(FItems.begin() + Value, FItems.end());
    FItems.resize(Value);
    for (const T& e : removed) Notify(e, cnRemoved);
  }
  int Capacity() const { return static_cast<int>(FItems.capacity()); }
  void SetCapacity(int Value) {
    if (Value < Count()) SetCount(Value);
    if (Value == 0) {
      std::vector<T>().swap(FItems);
    } else {
      FItems.reserve(Value);
    }
  }

  const T& Items(int AIndex) const { return FItems.at(Checked(AIndex)); }
  const T& operator[](int AIndex) const { return Items(AIndex); }
  void SetItems(int AIndex, const T& Value) { FItems.at(Checked(AIndex)) = Value; }

  int Add(const T& AItem) {
    FItems.push_back(AItem);
    Notify(AItem, cnAdded);
    return Count() - 1;
  }
  void Delete(int AIndex) {
    Checked(AIndex);
    T item = FItems[AIndex];
    FItems.erase(FItems.begin() + AIndex);
    Notify(item, cnRemoved);
  }
  int Remove(const T& AItem) {
    int i = IndexOf(AItem);
    if (i >= 0) Delete(i);
    return i;
  }
  T Extract(const T& AItem) {
    int i = IndexOf(AItem);
    if (i < 0) return T{};
    T item = FItems[i];
    FItems.erase(FItems.begin() + i);
    Notify(item, cnExtracted);
    return item;
  }
  void Move(int ACurIndex, int ANewIndex) {
    if (ACurIndex == ANewIndex) return;
    Checked(ACurIndex);
    Checked(ANewIndex);
    T item = FItems[ACurIndex];
    FItems.erase(FItems.begin() + ACurIndex);
    FItems.insert(FItems.begin() + ANewIndex, item);
  }
  int IndexOf(const T& AItem) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i] == AItem) return static_cast<int>(i);
    return -1;
  }
  bool Contains(const T& AItem) const { return IndexOf(AItem) >= 0; }
  const T& First() const { return Items(0); }
  const T& Last() const { return Items(Count() - 1); }
  void Clear() {
    SetCount(0);
    SetCapacity(0);
  }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 protected:
  virtual void Notify(const T& Item, TCollectionNotification Action) {
    if (OnNotify) OnNotify(this, Item, Action);
    for (auto& listener : FListeners) listener.second(this, Item, Action);
  }
  // Replaces the entries by AItems and tells nobody: for a descendant that tells what changed.
  void Assign(std::vector<T> AItems) { FItems = std::move(AItems); }

 private:
  int Checked(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) throw EArgumentOutOfRangeException("Argument out of range");
    return AIndex;
  }
  std::vector<T> FItems;
  std::vector<std::pair<int, TCollectionNotifyEvent>> FListeners;
  int FLastListener = 0;
};

// In-memory byte stream.
// Implemented in Streams.cpp.
class TBytesStream : public TObject {
 public:
  TBytesStream() = default;
  explicit TBytesStream(std::vector<uint8_t> ABytes) : FBytes(std::move(ABytes)) {}
  int64_t Size() const { return static_cast<int64_t>(FBytes.size()); }
  void SetSize(int64_t Value) {
    FBytes.resize(static_cast<size_t>(Value));
    if (FPosition > Value) FPosition = Value;
  }
  int64_t Position() const { return FPosition; }
  void SetPosition(int64_t Value) { FPosition = Value; }
  void Clear() {
    FBytes.clear();
    FBytes.shrink_to_fit();
    FPosition = 0;
  }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  std::vector<uint8_t>& Bytes() { return FBytes; }
  const uint8_t* Memory() const { return FBytes.data(); }
  // Replaces the content by the whole file; raises EFOpenError when it cannot be
  // opened or is no regular file.
  void LoadFromFile(const String& AFileName);

 private:
  std::vector<uint8_t> FBytes;
  int64_t FPosition = 0;
};

}  // namespace ka
