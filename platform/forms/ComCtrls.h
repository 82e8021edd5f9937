// The common controls: track bar and status bar.
#pragma once

#include "../graphics/PublicApi.h"

#include <memory>
#include <string>
#include <vector>

#include "Controls.h"

namespace PIX32_API vcl {

// A horizontal slider over the whole numbers Min .. Max. OnChange runs when the user
// moves it, not when Position or the range is set.
class TTrackBar : public TControl {
 public:
  explicit TTrackBar(TComponent* AOwner);
  const char* ClassName() const override { return "TTrackBar"; }
  int Min() const;
  int Max() const;
  // Position is kept within the range.
  void SetRange(int AMin, int AMax);
  int Position() const;
  void SetPosition(int Value);
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }
  bool CanFocus() const override { return true; }

 private:
  TNotifyEvent FOnChange;
};

class TStatusBar;

// One field of a status bar; Width 0 takes the room the others leave.
class TStatusPanel {
 public:
  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  int Width() const { return FWidth; }

 private:
  friend class TStatusBar;
  TStatusPanel(TStatusBar* ABar, int AIndex, int AWidth) : FBar(ABar), FIndex(AIndex), FWidth(AWidth) {}
  TStatusBar* FBar;
  int FIndex, FWidth;
  std::string FText;
};

// A bar of text fields, usually at the bottom of a form.
class TStatusBar : public TControl {
 public:
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;
  const char* ClassName() const override { return "TStatusBar"; }
  TStatusPanel* AddPanel(int Width);
  int PanelCount() const { return int(FPanels.size()); }
  TStatusPanel* Panels(int Index) const { return FPanels.at(size_t(Index)).get(); }

 private:
  friend class TStatusPanel;
  void PanelChanged(int Index);
  std::vector<std::unique_ptr<TStatusPanel>> FPanels;
};

}  // namespace vcl
