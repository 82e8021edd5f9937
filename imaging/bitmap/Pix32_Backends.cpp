#include "Pix32_Backends.h"

namespace pix32 {

bool Supports(IInterface* Obj, const TGUID& IID) {
  if (Obj == nullptr) return false;
  void* Intf = nullptr;
  if (Obj->QueryInterface(IID, &Intf) != S_OK || Intf == nullptr) return false;
  static_cast<IInterface*>(Intf)->_Release();
  return true;
}

void EnsureBackendSupport(TCustomBitmap32* Bitmap, const std::vector<TGUID>& IIDs, TSupportMatchMode Mode,
                          bool DiscardContents, TCustomBackend*& PreviousBackend) {
  // The answer for the last interface tested decides.
  bool Found = false;
  for (const TGUID& IID : IIDs) {
    Found = Supports(Bitmap->Backend(), IID);
    if (Mode == smAll && !Found) break;
    if (Mode == smAny && Found) break;
  }
  PreviousBackend = nullptr;
  if (Found) return;
  if (DiscardContents) Bitmap->SetSize(0, 0);
  PreviousBackend = Bitmap->ReleaseBackend();
  TCustomBackend* Temporary = nullptr;
  try {
    Temporary = Bitmap->GetPlatformBackendClass().Create();
    Bitmap->SetBackend(Temporary);
  } catch (...) {
    // The bitmap keeps its old backend (and its own reference to it): drop the extra
    // reference and a temporary backend that was not installed.
    if (Temporary != nullptr && Bitmap->Backend() != Temporary) Temporary->_Release();
    PreviousBackend->_Release();
    PreviousBackend = nullptr;
    throw;
  }
}

void RestoreSwappedBackend(TCustomBitmap32* Bitmap, TCustomBackend* PreviousBackend) {
  if (PreviousBackend == nullptr) return;
  try {
    Bitmap->SetBackend(PreviousBackend);
  } catch (...) {
    // The bitmap keeps the swapped-in backend and its pixels. The reference handed out by
    // EnsureBackendSupport has no other owner, and the caller is done with it.
    if (Bitmap->Backend() != PreviousBackend) PreviousBackend->_Release();
    throw;
  }
}

}  // namespace pix32
