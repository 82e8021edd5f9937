// The tool window of the preview program: a picture from a file, resized in two result
// panes with settings of their own, the difference of the two in a third pane, all three
// zoomed and panned together, and a status bar with sizes, times and the pixel under the
// mouse.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ImageFormat.h"
#include "PaneView.h"
#include "Pix32_Bitmap.h"
#include "ResizeSettings.h"
#include "ResizeWorker.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/Spin.h"
#include "forms/StdCtrls.h"

inline constexpr const char* PreviewTitle = "Pix32 Preview";

class TPreviewForm : public vcl::TForm {
 public:
  // The settings of one result pane.
  struct TPaneControls {
    vcl::TComboBox* Resampler = nullptr;
    vcl::TComboBox* Kernel = nullptr;
    vcl::TComboBox* KernelMode = nullptr;
    vcl::TSpinEdit* TableSize = nullptr;
    vcl::TComboBox* Alpha = nullptr;
    std::array<vcl::TLabel*, 3> ParamLabels{};
    std::array<vcl::TTrackBar*, 3> Params{};
    vcl::TLabel* Caption = nullptr;
    vcl::TPaintBox* Box = nullptr;
  };
  static constexpr int ResultPanes = 2;
  static constexpr int DiffPane = 2;  // the index of the difference among the boxes

  explicit TPreviewForm(vcl::TComponent* AOwner);
  ~TPreviewForm() override;
  const char* ClassName() const override { return "TPreviewForm"; }

  // Lists Files and opens the first; a file that cannot be read is reported in a box and
  // the picture shown stays.
  void OpenFiles(const std::vector<std::string>& Files);
  // Reads FileName; true when it became the picture shown.
  bool OpenPicture(const std::string& FileName);
  // File > Open: the files chosen in the open dialog.
  void OpenClick(vcl::TObject* Sender);
  // File > Save result: the pane's result in the file and format chosen in the save dialog.
  void SaveResult(int Pane);
  // Writes the pane's result; a failure is reported in a box. False when nothing was written.
  bool SavePictureAs(int Pane, const std::string& FileName, pix32tool::TImageFormat Format);
  // File > Copy result: the pane's result on the clipboard, alpha kept.
  void CopyResult(int Pane);
  // The files opened last, most recent first.
  const std::vector<std::string>& RecentFiles() const { return FRecent; }
  static constexpr size_t MostRecent = 8;
  // The settings file: $XDG_CONFIG_HOME/pix32/preview.ini, or ~/.config/pix32/preview.ini.
  static std::string SettingsFileName();
  // The text chunks of a saved PNG: the program, the source's name and the resize as
  // pix32-resize arguments.
  std::vector<std::pair<std::string, std::string>> SavedTexts(int Pane) const;

  // What the window holds, for its tests.
  const std::string& FileName() const { return FFileName; }
  const pix32::TBitmap32& Source() const { return FSource; }
  const TResizeSettings& Settings(int Pane) const { return FSettings[size_t(Pane)]; }
  // The pane's latest result, null while it is computed or when there is no picture.
  const pix32::TBitmap32* Result(int Pane) const { return FResults[size_t(Pane)].get(); }
  const pix32::TBitmap32* Difference() const { return FDifference.get(); }
  bool Busy() const;
  const TPaneView& View() const { return FView; }

  vcl::TMainMenu* MainMenu = nullptr;
  vcl::TMenuItem *FileMenu = nullptr, *OpenItem = nullptr, *RecentMenu = nullptr, *CloseItem = nullptr;
  std::array<vcl::TMenuItem*, 2> SaveItems{}, CopyItems{};
  vcl::TMenuItem *ViewMenu = nullptr, *FitItem = nullptr, *ActualSizeItem = nullptr, *ZoomInItem = nullptr,
                 *ZoomOutItem = nullptr;
  std::array<vcl::TMenuItem*, 4> BackgroundItems{};
  vcl::TComboBox* PictureList = nullptr;
  vcl::TSpinEdit* TargetWidth = nullptr;
  vcl::TSpinEdit* TargetHeight = nullptr;
  vcl::TCheckBox* KeepAspect = nullptr;
  vcl::TComboBox* Presets = nullptr;
  vcl::TSpinEdit* Threads = nullptr;
  vcl::TComboBox* Zoom = nullptr;
  vcl::TSpinEdit* Amplify = nullptr;
  std::array<TPaneControls, ResultPanes> Panes;
  vcl::TLabel* DiffCaption = nullptr;
  vcl::TPaintBox* DiffBox = nullptr;
  vcl::TStatusBar* StatusBar = nullptr;
  vcl::TOpenDialog* OpenDialog = nullptr;
  vcl::TSaveDialog* SaveDialog = nullptr;

 private:
  template <class T>
  T* Make(int Left, int Top, int Width, int Height);
  vcl::TMenuItem* MenuItem(vcl::TMenuItem* Parent, const std::string& Caption, const char* ShortCut,
                           vcl::TNotifyEvent OnClick);
  void BuildMenu();
  void BuildSettings();
  void BuildPane(int Pane, int Left);
  void ArrangePanes();
  vcl::TPaintBox* BoxOf(int Index) const { return Index < ResultPanes ? Panes[size_t(Index)].Box : DiffBox; }
  const pix32::TBitmap32* PictureOf(int Index) const {
    return Index < ResultPanes ? FResults[size_t(Index)].get() : FDifference.get();
  }

  void TargetSizeChange(vcl::TObject* Sender);
  void PresetChange(vcl::TObject* Sender);
  void PaneSettingChange(int Pane, vcl::TObject* Sender);
  void ShowKernelControls(int Pane);
  void SetZoom(int Zoom);
  void ZoomStep(int Direction);
  void SetBackground(TBackground Background);

  void ReadSettings();
  void WriteSettings() const;
  void ApplySettingsToControls();
  void AddRecent(const std::string& FileName);
  void BuildRecentMenu();

  void Redraw(int Pane);
  void ResultReady(TResizeResult Result);
  void UpdateDifference();
  void UpdateStatus();

  void PaintPane(int Index);
  void PaneMouseDown(int Index, vcl::TMouseButton Button, int X, int Y);
  void PaneMouseMove(int Index, vcl::TShiftState Shift, int X, int Y);
  void PaneMouseWheel(int Index, int Delta);
  void InvalidatePanes();

  std::string FFileName;
  std::vector<std::string> FFiles;
  std::vector<std::string> FRecent;
  std::string FOpenFolder;
  pix32::TBitmap32 FSource;
  std::array<TResizeSettings, ResultPanes> FSettings;
  std::array<uint64_t, ResultPanes> FSerials{};
  std::array<double, ResultPanes> FTimes{};
  std::array<std::shared_ptr<pix32::TBitmap32>, ResultPanes> FResults;
  std::unique_ptr<pix32::TBitmap32> FDifference;
  int FQuality = 90;
  int FLargestError = 0;
  double FPsnr = 0;
  TPaneView FView;
  int FDragX = 0, FDragY = 0;
  double FDragCenterX = 0, FDragCenterY = 0;
  std::string FMousePixel;
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  std::unique_ptr<TResizeWorker> FWorker;
};

extern TPreviewForm* Form2;

// Shows the tool window (made on first use) and opens Files in it, if any.
void ShowPreviewTool(const std::vector<std::string>& Files);
