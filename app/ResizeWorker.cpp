/*
 * Runs resizes one at a time on one thread, fed through a slot per pane. SetSource and Request
 * change the slots under FLock; Run takes a request out under the same lock, then resizes and
 * reports without it, so neither call waits for a running resize.
 */
#include "ResizeWorker.h"

#include <chrono>
#include <cstring>

#include "Pix32_Threads.h"
#include "ResizeWrapper.h"

void ResizeInto(pix32::TBitmap32& Src, pix32::TBitmap32& Dst, const TResizeSettings& S) {
  pix32::SetResampleThreads(S.Threads);
  DrawResized(&Src, &Dst, 0, 0, Src.Width(), Src.Height(), S.Width, S.Height, CreateResampler(S), S.Alpha);
}

TResizeWorker::TResizeWorker(int PaneCount, TDone Done) : FDone(std::move(Done)), FSlots(size_t(PaneCount)) {
  // Started in the body, when all members are built, because Run uses the lock and the slots at
  // once.
  FThread = std::thread([this] { Run(); });
}

TResizeWorker::~TResizeWorker() {
  {
    // Without the lock the worker could test the flag just before it changes and then sleep
    // through the wake-up.
    std::lock_guard Guard(FLock);
    FStopping = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TResizeWorker::SetSource(const pix32::TBitmap32& Source) {
  std::vector<std::shared_ptr<pix32::TBitmap32>> Copies;
  for (size_t I = 0; I < FSlots.size(); ++I) {
    auto C = std::make_shared<pix32::TBitmap32>();
    C->SetSize(Source.Width(), Source.Height());
    std::memcpy(C->Bits(), Source.Bits(), size_t(Source.Width()) * size_t(Source.Height()) * 4);
    Copies.push_back(std::move(C));
  }
  // The pixels are copied before the lock is taken, so it is held for pointer moves alone. A
  // running resize keeps its old source alive through its own shared pointer.
  std::lock_guard Guard(FLock);
  for (size_t I = 0; I < FSlots.size(); ++I) {
    FSlots[I].Source = std::move(Copies[I]);
    FSlots[I].Pending.reset();
  }
}

uint64_t TResizeWorker::Request(int Pane, const TResizeSettings& Settings) {
  uint64_t Serial;
  {
    std::lock_guard Guard(FLock);
    TSlot& Slot = FSlots.at(size_t(Pane));
    Slot.Pending = Settings;
    // A replaced request gets a new serial and so a new place: after A, B and A again, B runs
    // first.
    Slot.Serial = Serial = ++FNextSerial;
  }
  FWake.notify_all();
  return Serial;
}

void TResizeWorker::Run() {
  for (;;) {
    TResizeResult Result;
    TResizeSettings Settings;
    std::shared_ptr<pix32::TBitmap32> Source;
    {
      std::unique_lock Guard(FLock);
      // The oldest request first, so that no pane waits behind a busy other.
      const auto Next = [&]() -> TSlot* {
        TSlot* Best = nullptr;
        for (TSlot& S : FSlots)
          if (S.Pending && S.Source && (!Best || S.Serial < Best->Serial)) Best = &S;
        return Best;
      };
      FWake.wait(Guard, [&] { return FStopping || Next(); });
      if (FStopping) return;
      TSlot* Slot = Next();
      Result.Pane = int(Slot - FSlots.data());
      Result.Serial = Slot->Serial;
      Settings = *Slot->Pending;
      Slot->Pending.reset();
      Source = Slot->Source;
    }
    // An exception that left the thread function would end the program, so it travels as text in
    // the result.
    try {
      auto Dst = std::make_shared<pix32::TBitmap32>();
      const auto Start = std::chrono::steady_clock::now();
      ResizeInto(*Source, *Dst, Settings);
      Result.Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
      Result.Picture = std::move(Dst);
    } catch (const std::exception& E) {
      Result.Error = E.what();
    } catch (...) {
      Result.Error = "the resize failed";
    }
    FDone(std::move(Result));
  }
}
