/*
 * Implements optional reference counting, change notification that can be suspended, a counted
 * lock and a size that announces its changes. A new size passes from SetSize through ChangeSize to
 * Changed and then Resized. Destruction through Free can still be refused, because
 * BeforeDestruction may raise before anything is deleted.
 */
#include "Pix32_Persistent.h"

#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace pix32 {

// TPlainInterfacedPersistent -----------------------------------------------------------

void TPlainInterfacedPersistent::SwitchOnRefCounting() {
  // A second call must not take another allocation reference, since AfterConstruction gives back
  // just one.
  if (FRefCounted) return;
  FRefCounted = true;
  FHoldsAllocationReference = true;
  FRefCount.fetch_add(1);
}

void TPlainInterfacedPersistent::AfterConstruction() {
  if (!FHoldsAllocationReference) return;
  FHoldsAllocationReference = false;
  // Lowers the count directly instead of through _Release, so reaching 0 here does not destroy the
  // new object. If a constructor took one reference, the count goes from 2 to 1.
  FRefCount.fetch_sub(1);
}

void TPlainInterfacedPersistent::BeforeDestruction() {
  if (FRefCounted && FRefCount.load() != 0) throw vcl::Exception(RCStrUnmatchedReferenceCounting);
}

void TPlainInterfacedPersistent::Free() {
  BeforeDestruction();
  delete this;
}

HRESULT TPlainInterfacedPersistent::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == IID_IInterface) {
    *Obj = static_cast<IInterface*>(this);
    _AddRef();
    return S_OK;
  }
  *Obj = nullptr;
  return E_NOINTERFACE;
}

int32_t TPlainInterfacedPersistent::_AddRef() {
  if (!FRefCounted) return -1;
  return FRefCount.fetch_add(1) + 1;
}

int32_t TPlainInterfacedPersistent::_Release() {
  if (!FRefCounted) return -1;
  // The result comes from the atomic step itself, so of several threads releasing at once just one
  // sees 0. It is kept in a local because the object no longer exists after Free.
  const int32_t Result = FRefCount.fetch_sub(1) - 1;
  if (Result == 0) Free();
  return Result;
}

// TNotifiablePersistent ----------------------------------------------------------------

void TNotifiablePersistent::Changed() {
  if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

void TNotifiablePersistent::BeginUpdate() { ++FUpdateCount; }

void TNotifiablePersistent::EndUpdate() {
  if (FUpdateCount <= 0) throw vcl::EAssertionFailed(RCStrUnpairedEndUpdate);
  --FUpdateCount;
}

void TNotifiablePersistent::BeforeDestruction() {
  TPlainInterfacedPersistent::BeforeDestruction();
  // Follows the inherited check, so an object that refuses destruction keeps its notifications
  // working.
  ++FUpdateCount;
}

// TThreadPersistent --------------------------------------------------------------------

void TThreadPersistent::Lock() {
  // Counted before waiting, so LockCount includes threads still blocked here; Unlock lowers it
  // only after letting go.
  FLockCount.fetch_add(1);
  FLock.lock();
}

void TThreadPersistent::Unlock() {
  FLock.unlock();
  FLockCount.fetch_sub(1);
}

// TCustomMap ---------------------------------------------------------------------------

TCustomMap::TCustomMap(int32_t Width, int32_t Height) { SetSize(Width, Height); }

void TCustomMap::Delete() { SetSize(0, 0); }

bool TCustomMap::Empty() const { return FWidth == 0 || FHeight == 0; }

bool TCustomMap::SetSize(int32_t NewWidth, int32_t NewHeight) {
  // Clamped before the comparison, so SetSize(-5, 10) on a 0 x 10 map counts as no change.
  if (NewWidth < 0) NewWidth = 0;
  if (NewHeight < 0) NewHeight = 0;
  if (NewWidth == FWidth && NewHeight == FHeight) return false;
  // The size is stored before either notification, so handlers read the new one.
  ChangeSize(FWidth, FHeight, NewWidth, NewHeight);
  Changed();
  Resized();
  return true;
}

bool TCustomMap::SetSizeFrom(vcl::TPersistent* Source) {
  if (Source == nullptr) return SetSize(0, 0);
  if (auto* Map = dynamic_cast<TCustomMap*>(Source)) return SetSize(Map->Width(), Map->Height());
  if (auto* Graphic = dynamic_cast<vcl::TGraphic*>(Source)) return SetSize(Graphic->Width(), Graphic->Height());
  throw vcl::Exception(vcl::Format(RCStrCannotSetSize, {Source->ClassName()}));
}

void TCustomMap::WriteHeight(int32_t Value) { SetSize(FWidth, Value); }

void TCustomMap::WriteWidth(int32_t Value) { SetSize(Value, FHeight); }

// SetSize passes FWidth and FHeight themselves, so these assignments are what changes the map; an
// override must make them too or call this one.
void TCustomMap::ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) {
  Width = NewWidth;
  Height = NewHeight;
}

void TCustomMap::Resized() {
  if (FOnResize) FOnResize(this);
}

}  // namespace pix32
