// The base classes of the library's objects: optional interface reference counting, the
// update-counted change notification, a lock, and a width and height with a size protocol.
#pragma once

#include "Pix32_Config.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "Pix32_Types.h"
#include "graphics/Classes.h"

namespace PIX32_API pix32 {

// Messages of this module.
inline constexpr const char* RCStrUnmatchedReferenceCounting = "Unmatched reference counting.";
inline constexpr const char* RCStrUnpairedEndUpdate = "Unpaired TThreadPersistent.EndUpdate";
inline constexpr const char* RCStrCannotSetSize = "Can't set size from '%s'";

// {00000000-0000-0000-C000-000000000046}
inline constexpr TGUID IID_IInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The root of every interface: a query by identifier and the two reference operations.
class IInterface {
 public:
  // S_OK and the interface in Obj (one reference taken) when implemented; otherwise
  // E_NOINTERFACE and nil.
  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

 protected:
  ~IInterface() = default;
};

// TPlainInterfacedPersistent -----------------------------------------------------------
//
// Reference counting is off unless a subclass switches it on with SwitchOnRefCounting in
// its constructor. A counted object holds the reference of its allocation while the
// constructors run, so that references taken and dropped there cannot destroy it;
// AfterConstruction takes that reference away. Counted classes are therefore made by
// CreateObject, which runs that step:
//   auto* B = CreateObject<TMemoryBackend>();    // RefCount 1: its constructor took one
// An object that does not count reads RefCount 0 however it was made: with counting off,
// the allocation's reference can never be observed, so it is taken only when counting is
// switched on.
// Objects are destroyed by Free(), which runs BeforeDestruction first; a counted object
// whose count is not 0 raises "Unmatched reference counting." there and stays alive.
class TPlainInterfacedPersistent : public vcl::TPersistent, public IInterface {
 public:
  TPlainInterfacedPersistent() = default;
  const char* ClassName() const override { return "TPlainInterfacedPersistent"; }

  // Drops the reference held during construction. CreateObject calls it once.
  virtual void AfterConstruction();
  // Raises when counting is on and references remain; descendants add their own steps.
  virtual void BeforeDestruction();
  // BeforeDestruction, then delete.
  void Free();

  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override;   // -1 when counting is off
  int32_t _Release() override;  // -1 when counting is off; destroys the object at 0

  int32_t RefCount() const { return FRefCount.load(); }
  bool RefCounted() const { return FRefCounted; }

 protected:
  // Called first in a counted class's constructor.
  void SwitchOnRefCounting();

 private:
  bool FRefCounted = false;
  bool FHoldsAllocationReference = false;
  std::atomic<int32_t> FRefCount{0};
};

// Makes an object of the hierarchy and completes its construction.
template <class T, class... TArgs>
T* CreateObject(TArgs&&... Args) {
  T* Result = new T(std::forward<TArgs>(Args)...);
  Result->AfterConstruction();
  return Result;
}

// A deleter for std::unique_ptr that frees through Free().
struct TFreeObject {
  void operator()(TPlainInterfacedPersistent* Object) const { Object->Free(); }
};

// TNotifiablePersistent ----------------------------------------------------------------
//
// Changed fires OnChange only when no BeginUpdate is open. EndUpdate fires nothing: a caller
// that batches changes calls Changed itself after EndUpdate.
class TNotifiablePersistent : public TPlainInterfacedPersistent {
 public:
  const char* ClassName() const override { return "TNotifiablePersistent"; }

  virtual void Changed();
  virtual void BeginUpdate();
  // Raises vcl::EAssertionFailed ("Unpaired TThreadPersistent.EndUpdate") when no
  // BeginUpdate is open; the counter is then left as it is.
  virtual void EndUpdate();
  // No OnChange fires once destruction has begun.
  void BeforeDestruction() override;

  int32_t UpdateCount() const { return FUpdateCount; }
  const vcl::TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(vcl::TNotifyEvent Value) { FOnChange = std::move(Value); }

 protected:
  int32_t FUpdateCount = 0;

 private:
  vcl::TNotifyEvent FOnChange;
};

// TThreadPersistent --------------------------------------------------------------------
//
// A recursive lock for sharing the object between threads. Nothing in this class takes it
// by itself.
class TThreadPersistent : public TNotifiablePersistent {
 public:
  const char* ClassName() const override { return "TThreadPersistent"; }

  void Lock();
  void Unlock();
  // Lock calls not yet matched by Unlock, over all threads.
  int32_t LockCount() const { return FLockCount.load(); }

 protected:
  // The lock itself, for objects that lock together with this one.
  std::recursive_mutex& LockObject() { return FLock; }

 private:
  std::atomic<int32_t> FLockCount{0};
  std::recursive_mutex FLock;
};

// TCustomMap ---------------------------------------------------------------------------
//
// A width and a height, never negative. SetSize stores a new size through ChangeSize, then
// calls Changed and Resized; OnResize fires even inside BeginUpdate ... EndUpdate.
class TCustomMap : public TThreadPersistent {
 public:
  TCustomMap() = default;
  // Constructs, then SetSize(Width, Height). Inside a constructor the virtual calls reach
  // this class's own ChangeSize, Changed and Resized.
  TCustomMap(int32_t Width, int32_t Height);
  const char* ClassName() const override { return "TCustomMap"; }

  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t Value) { WriteWidth(Value); }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t Value) { WriteHeight(Value); }

  virtual void Delete();  // SetSize(0, 0)
  virtual bool Empty() const;
  // Negative sizes become 0. False, and nothing happens, when the size stays the same.
  virtual bool SetSize(int32_t NewWidth, int32_t NewHeight);
  // The size of a TCustomMap or a platform graphic, or 0 x 0 for nil; any other class
  // raises vcl::Exception "Can't set size from '<class name>'". The result is that of
  // SetSize.
  bool SetSizeFrom(vcl::TPersistent* Source);

  const vcl::TNotifyEvent& OnResize() const { return FOnResize; }
  void SetOnResize(vcl::TNotifyEvent Value) { FOnResize = std::move(Value); }

 protected:
  virtual void WriteHeight(int32_t Value);
  virtual void WriteWidth(int32_t Value);
  // Stores the new size; descendants also resize what they hold.
  virtual void ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight);
  virtual void Resized();

  int32_t FHeight = 0;
  int32_t FWidth = 0;

 private:
  vcl::TNotifyEvent FOnResize;
};

}  // namespace pix32
