/*
 * Exercises reference counting, change notification, locking and the resize protocol of the
 * persistent base classes through small subclasses that record what happens to them. Objects come
 * from CreateObject and are mostly held in a unique_ptr whose TFreeObject deleter ends them;
 * counted probes sit in raw pointers instead, because their last _Release destroys them.
 * TLoggingMap turns resize steps and events into one string, so a test can compare their order as
 * plain text.
 */
#include "Pix32_Persistent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/SysUtils.h"

namespace pix32 {
namespace {

// Reference counting -------------------------------------------------------------------

// Records its own destruction.
class TProbe : public TNotifiablePersistent {
 public:
  explicit TProbe(bool* Destroyed) : FDestroyed(Destroyed) {}
  ~TProbe() override { *FDestroyed = true; }

 private:
  // Borrowed from the test: the flag must outlive the object, because the destructor writes
  // through this pointer.
  bool* FDestroyed;
};

// Switches counting on and keeps one reference, as a backend does; takes and drops a
// temporary reference first, which must not destroy the half-built object.
class TCountedProbe : public TProbe {
 public:
  // With the allocation's reference still held, the count runs 1, 2, 1, 2 through this body. Once
  // CreateObject drops its own reference the finished object is left with 1, the one taken last.
  explicit TCountedProbe(bool* Destroyed) : TProbe(Destroyed) {
    SwitchOnRefCounting();
    TemporaryAddRef = _AddRef();
    TemporaryRelease = _Release();
    ConstructorAddRef = _AddRef();
  }
  // These initialisers run before the constructor body, so they do not overwrite the answers
  // stored there.
  int32_t TemporaryAddRef = 0, TemporaryRelease = 0, ConstructorAddRef = 0;
};

// Counting stays off unless a class switches it on, so even one _Release too many does nothing
// here and the probe dies only when the unique_ptr frees it.
TEST(Pix32Persistent, UncountedObjectAnswersMinusOneAndIsNeverDestroyedByReferences) {
  bool Destroyed = false;
  std::unique_ptr<TProbe, TFreeObject> P(CreateObject<TProbe>(&Destroyed));
  EXPECT_EQ(P->RefCount(), 0);
  EXPECT_EQ(P->_AddRef(), -1);
  EXPECT_EQ(P->_Release(), -1);
  EXPECT_EQ(P->_Release(), -1);
  EXPECT_FALSE(Destroyed);
  EXPECT_EQ(P->RefCount(), 0);
  P.reset();
  EXPECT_TRUE(Destroyed);
}

TEST(Pix32Persistent, CountedObjectEndsConstructionWithTheReferenceItsConstructorTook) {
  bool Destroyed = false;
  TCountedProbe* P = CreateObject<TCountedProbe>(&Destroyed);
  // The allocation's 1 is still held while the constructor runs.
  EXPECT_EQ(P->TemporaryAddRef, 2);
  EXPECT_EQ(P->TemporaryRelease, 1);
  EXPECT_EQ(P->ConstructorAddRef, 2);
  EXPECT_EQ(P->RefCount(), 1);
  EXPECT_FALSE(Destroyed);

  EXPECT_EQ(P->_AddRef(), 2);
  EXPECT_EQ(P->_Release(), 1);
  EXPECT_FALSE(Destroyed);
  // The count reaches 0 and the object destroys itself, so P dangles from here on and only the
  // local flag may be read.
  EXPECT_EQ(P->_Release(), 0);
  EXPECT_TRUE(Destroyed);
}

TEST(Pix32Persistent, FreeingACountedObjectWithReferencesRaisesAndKeepsIt) {
  bool Destroyed = false;
  TCountedProbe* P = CreateObject<TCountedProbe>(&Destroyed);
  try {
    P->Free();
    FAIL() << "Free with a reference held did not raise";
  } catch (const vcl::Exception& E) {
    EXPECT_STREQ(E.ClassName(), "Exception");
    EXPECT_EQ(E.Message(), "Unmatched reference counting.");
  }
  EXPECT_FALSE(Destroyed);
  EXPECT_EQ(P->UpdateCount(), 0);  // the raise comes before the update counter is taken
  // Gives back the constructor's reference, 1 to 0. Without it the probe would leak, since Free
  // has refused to destroy it.
  P->_Release();
  EXPECT_TRUE(Destroyed);
}

TEST(Pix32Persistent, QueryInterface) {
  bool Destroyed = false;
  TCountedProbe* P = CreateObject<TCountedProbe>(&Destroyed);
  void* Obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(P->QueryInterface(IID_IInterface, &Obj), S_OK);
  // The cast matters because the interface base may lie at another address than P itself, and Obj
  // is used as an IInterface below.
  EXPECT_EQ(Obj, static_cast<IInterface*>(P));
  EXPECT_EQ(P->RefCount(), 2);
  static_cast<IInterface*>(Obj)->_Release();

  const TGUID Other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  // Obj still holds the pointer from the first query, so the null checked next shows that a failed
  // query clears its output. No reference is handed out either, hence a count of 1.
  EXPECT_EQ(P->QueryInterface(Other, &Obj), E_NOINTERFACE);
  EXPECT_EQ(Obj, nullptr);
  EXPECT_EQ(P->RefCount(), 1);
  P->_Release();
  EXPECT_TRUE(Destroyed);
}

// Change notification ------------------------------------------------------------------

// Reports a change from its destructor: a freed object must not fire.
class TChangingOnDestroy : public TNotifiablePersistent {
 public:
  ~TChangingOnDestroy() override { Changed(); }
};

// Changes made while the counter is above 0 are dropped, not stored. The two held-back Changed
// calls run at counts 2 and 1, and the list stays at one sender until Changed is called at 0
// again.
TEST(Pix32Persistent, UpdateCounterHoldsBackOnChangeAndEndUpdateFiresNothing) {
  std::unique_ptr<TNotifiablePersistent, TFreeObject> N(CreateObject<TNotifiablePersistent>());
  std::vector<vcl::TObject*> Senders;
  N->SetOnChange([&](vcl::TObject* Sender) { Senders.push_back(Sender); });

  N->Changed();
  ASSERT_EQ(Senders.size(), 1u);
  EXPECT_EQ(Senders[0], N.get());

  N->BeginUpdate();
  N->BeginUpdate();
  N->Changed();
  N->EndUpdate();
  N->Changed();
  N->EndUpdate();
  EXPECT_EQ(Senders.size(), 1u);
  EXPECT_EQ(N->UpdateCount(), 0);
  N->Changed();
  EXPECT_EQ(Senders.size(), 2u);

  N->SetOnChange(nullptr);
  N->Changed();  // an unassigned event is not called
  EXPECT_EQ(Senders.size(), 2u);
}

// The assertion must fail before the counter moves. Had it dropped to -1, the BeginUpdate and
// EndUpdate pair that follows would no longer balance at 0.
TEST(Pix32Persistent, UnpairedEndUpdateFailsTheAssertionAndLeavesTheCounter) {
  std::unique_ptr<TNotifiablePersistent, TFreeObject> N(CreateObject<TNotifiablePersistent>());
  try {
    N->EndUpdate();
    FAIL() << "EndUpdate on a fresh object did not raise";
  } catch (const vcl::EAssertionFailed& E) {
    EXPECT_EQ(E.Message(), "Unpaired TThreadPersistent.EndUpdate");
  }
  EXPECT_EQ(N->UpdateCount(), 0);
  N->BeginUpdate();
  N->EndUpdate();
  EXPECT_THROW(N->EndUpdate(), vcl::EAssertionFailed);
}

// The destructor calls Changed while the handler is still assigned, so a count of 0 shows that
// destruction itself silences the event.
TEST(Pix32Persistent, NoOnChangeDuringDestruction) {
  int Fired = 0;
  TChangingOnDestroy* N = CreateObject<TChangingOnDestroy>();
  N->SetOnChange([&](vcl::TObject*) { ++Fired; });
  N->Free();
  EXPECT_EQ(Fired, 0);
}

// Locking ------------------------------------------------------------------------------

TEST(Pix32Persistent, LockIsRecursiveCountedAndExcludesOtherThreads) {
  std::unique_ptr<TThreadPersistent, TFreeObject> T(CreateObject<TThreadPersistent>());
  T->Lock();
  T->Lock();
  EXPECT_EQ(T->LockCount(), 2);

  // Set only while the other thread owns the lock, so false means it is still waiting. The count
  // it waits at is 3: two holds by this thread plus its own.
  std::atomic<bool> Entered{false};
  std::thread Other([&] {
    T->Lock();
    Entered = true;
    T->Unlock();
  });
  // The other thread counts itself before it waits for the lock.
  while (T->LockCount() != 3) std::this_thread::yield();
  EXPECT_FALSE(Entered.load());
  // Gives up one of two holds. This thread still owns the lock, so the next check cannot race with
  // the other thread.
  T->Unlock();
  EXPECT_FALSE(Entered.load());
  T->Unlock();
  Other.join();
  EXPECT_TRUE(Entered.load());
  EXPECT_EQ(T->LockCount(), 0);
}

// Size protocol ------------------------------------------------------------------------

// Logs the protocol's steps in order.
class TLoggingMap : public TCustomMap {
 public:
  TLoggingMap() {
    SetOnChange([this](vcl::TObject*) { Log += "C"; });
    SetOnResize([this](vcl::TObject*) { Log += "R"; });
  }
  std::string Log;

 protected:
  // Logs the requested size, then delegates so that the size really changes; the tests read
  // Width() and Height() afterwards.
  void ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) override {
    Log += "S(" + std::to_string(NewWidth) + "x" + std::to_string(NewHeight) + ")";
    TCustomMap::ChangeSize(Width, Height, NewWidth, NewHeight);
  }
};

// Negative sizes are clamped before the comparison: -5x10 on a 0x10 map is 0x10 again, so SetSize
// answers false and logs nothing. A real change logs S, then C, then R.
TEST(Pix32Persistent, SetSizeProtocol) {
  struct TCase {
    const char* Name;
    int W0, H0, W, H;
    bool Result;
    const char* Log;
    int EW, EH;
  };
  const TCase Cases[] = {
      {"same size", 0, 10, 0, 10, false, "", 0, 10},
      {"negative is clamped, same size", 0, 10, -5, 10, false, "", 0, 10},
      {"grows", 0, 0, 3, 2, true, "S(3x2)CR", 3, 2},
      {"negative height becomes 0", 4, 4, 4, -1, true, "S(4x0)CR", 4, 0},
      {"width only", 4, 4, 5, 4, true, "S(5x4)CR", 5, 4},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TLoggingMap, TFreeObject> M(CreateObject<TLoggingMap>());
    // Reaching the start size may itself resize the new, empty map and fire events, so the log is
    // cleared before the call under test.
    M->SetSize(C.W0, C.H0);
    M->Log.clear();
    EXPECT_EQ(M->SetSize(C.W, C.H), C.Result);
    EXPECT_EQ(M->Log, C.Log);
    EXPECT_EQ(M->Width(), C.EW);
    EXPECT_EQ(M->Height(), C.EH);
  }
}

// The log has an R but no C: the update counter silences OnChange alone, and EndUpdate does not
// deliver the change later.
TEST(Pix32Persistent, OnResizeIsNotHeldBackByTheUpdateCounter) {
  std::unique_ptr<TLoggingMap, TFreeObject> M(CreateObject<TLoggingMap>());
  M->BeginUpdate();
  EXPECT_TRUE(M->SetSize(2, 2));
  M->EndUpdate();
  EXPECT_EQ(M->Log, "S(2x2)R");
}

// Each setter keeps the other dimension and runs the whole protocol, so 7x0 still logs all three
// steps although the map counts as empty.
TEST(Pix32Persistent, WidthHeightDeleteEmpty) {
  std::unique_ptr<TLoggingMap, TFreeObject> M(CreateObject<TLoggingMap>());
  EXPECT_TRUE(M->Empty());
  M->SetWidth(7);
  EXPECT_TRUE(M->Empty());
  M->SetHeight(3);
  EXPECT_FALSE(M->Empty());
  EXPECT_EQ(M->Log, "S(7x0)CRS(7x3)CR");
  M->Log.clear();
  M->Delete();
  EXPECT_EQ(M->Log, "S(0x0)CR");
  EXPECT_TRUE(M->Empty());

  std::unique_ptr<TCustomMap, TFreeObject> Sized(CreateObject<TCustomMap>(5, -2));
  EXPECT_EQ(Sized->Width(), 5);
  EXPECT_EQ(Sized->Height(), 0);
}

// A null source means 0x0. Taking the size from Src twice answers false the second time, because
// the map is already 6x4.
TEST(Pix32Persistent, SetSizeFrom) {
  std::unique_ptr<TCustomMap, TFreeObject> Src(CreateObject<TCustomMap>(6, 4));
  std::unique_ptr<TCustomMap, TFreeObject> M(CreateObject<TCustomMap>());
  EXPECT_TRUE(M->SetSizeFrom(Src.get()));
  EXPECT_EQ(M->Width(), 6);
  EXPECT_EQ(M->Height(), 4);
  EXPECT_FALSE(M->SetSizeFrom(Src.get()));
  vcl::TBitmap Graphic(3, 5);
  EXPECT_TRUE(M->SetSizeFrom(&Graphic));
  EXPECT_EQ(M->Width(), 3);
  EXPECT_EQ(M->Height(), 5);
  EXPECT_TRUE(M->SetSizeFrom(nullptr));
  EXPECT_TRUE(M->Empty());

  std::unique_ptr<TNotifiablePersistent, TFreeObject> Other(CreateObject<TNotifiablePersistent>());
  try {
    M->SetSizeFrom(Other.get());
    FAIL() << "an unsupported source did not raise";
  } catch (const vcl::Exception& E) {
    EXPECT_EQ(E.Message(), "Can't set size from 'TNotifiablePersistent'");
  }
}

}  // namespace
}  // namespace pix32
