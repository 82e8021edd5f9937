/*
 * Opens pictures, has the current one resized by two sets of settings and shows both results with
 * their difference. A changed setting goes into FSettings and on to Redraw, which sends a request
 * and keeps its serial. The worker's answer is queued to the main thread, where ResultReady takes
 * it if the serial still matches and renews the difference, the status bar and the panes. The
 * panes are painted through one FView, so they share zoom, position and background.
 */
#include "Unit2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "Compare.h"
#include "PictureFile.h"
#include "forms/Clipbrd.h"
#include "forms/Threads.h"

TPreviewForm* Form2 = nullptr;

namespace {

// Runs parallel to ZoomNames: the list's index picks the factor here, and SetZoom searches here
// for the index. 0 stands for fit.
constexpr int ZoomLevels[] = {0, 1, 2, 4, 8, 16, 32};
constexpr const char* ZoomNames[] = {"Fit", "1:1", "2x", "4x", "8x", "16x", "32x"};
// In the order of TBackground, because BuildMenu casts the index to that type.
constexpr const char* BackgroundNames[] = {"&Texture", "&Checkerboard", "&Black", "&White"};
constexpr const char* BackgroundKeys[] = {"Alt+1", "Alt+2", "Alt+3", "Alt+4"};
constexpr const char* SaveFilter = "PNG|*.png|JPEG|*.jpg;*.jpeg|WebP|*.webp|BMP|*.bmp";
// In the order of SaveFilter's entries. The dialog counts its filters from 1, so SaveResult
// subtracts 1.
constexpr pix32tool::TImageFormat SaveFormats[] = {pix32tool::ifPng, pix32tool::ifJpeg, pix32tool::ifWebp,
                                                   pix32tool::ifBmp};
constexpr int MostSide = 16384;
constexpr int Row = 30;          // the height of a row of settings
// Track bars hold whole numbers, so a parameter of 0.75 is position 75 and a bar sets values in
// steps of 0.01.
constexpr int ParamScale = 100;  // track-bar steps per unit of a kernel parameter

struct TPreset {
  const char* Name;
  int Width, Height;  // 0 x N: N percent of the source
};
// The first entry is the list's heading; with both numbers 0, PresetChange takes it as no choice.
constexpr TPreset PresetList[] = {{"Presets", 0, 0},      {"Half size", 0, 50},      {"Quarter size", 0, 25},
                                  {"Same size", 0, 100},  {"1024 x 768", 1024, 768}, {"800 x 600", 800, 600},
                                  {"256 x 256", 256, 256}};

// Up to six significant digits without trailing zeros: 2.50 becomes "2.5" and 3.0 becomes "3".
std::string Number(double V) {
  char T[32];
  std::snprintf(T, sizeof T, "%g", V);
  return T;
}

std::string BaseName(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }

}  // namespace

// The form is the control's owner as well as its parent, so it frees the control and the callers
// keep plain pointers.
template <class T>
T* TPreviewForm::Make(int Left, int Top, int Width, int Height) {
  auto* C = new T(this);
  C->SetParent(this);
  C->SetBounds(Left, Top, Width, Height);
  return C;
}

// The order of the steps counts. BuildSettings reads the menu's height and the first values in
// FSettings, and ArrangePanes places controls that must exist by then, the status bar among them.
// The worker starts after the controls that its results update.
TPreviewForm::TPreviewForm(vcl::TComponent* AOwner) : TForm(AOwner) {
  SetName("Form2");
  SetCaption(PreviewTitle);
  SetPosition(vcl::poDefaultPosOnly);
  SetClientWidth(1000);
  SetClientHeight(700);
  // Only the class is named here; ShowKernelControls fills in the kernel's default parameters when
  // the pane is built.
  FSettings[1].Resampler = rkKernel;
  FSettings[1].Kernel = "TLanczosKernel";
  // hardware_concurrency returns 0 when the number is unknown, which becomes 1; 16 becomes 8.
  FSettings[0].Threads = FSettings[1].Threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  BuildMenu();
  BuildSettings();
  StatusBar = Make<vcl::TStatusBar>(0, 0, 0, 0);
  // UpdateStatus addresses the panels by index: source, target, times, difference and the pixel
  // under the mouse.
  for (int Width : {170, 170, 260, 300, 0}) StatusBar->AddPanel(Width);
  OpenDialog = new vcl::TOpenDialog(this);
  OpenDialog->SetTitle("Open picture");
  OpenDialog->SetFilter("Pictures|*.png;*.jpg;*.jpeg;*.webp;*.bmp|All files|*");
  OpenDialog->SetOptions(vcl::ofAllowMultiSelect | vcl::ofFileMustExist);
  SaveDialog = new vcl::TSaveDialog(this);
  SaveDialog->SetFilter(SaveFilter);
  SaveDialog->SetDefaultExt("png");
  SaveDialog->SetOptions(vcl::ofOverwritePrompt);
  ReadSettings();
  SetOnResize([this](vcl::TObject*) { ArrangePanes(); });
  SetOnDropFiles([this](vcl::TObject*, const std::vector<std::string>& Files) { OpenFiles(Files); });
  ArrangePanes();
  // The callback runs on the worker's thread, so it touches no control and just queues the result
  // for the main thread. A queued call may run after the form is gone; the weak pointer to FAlive
  // then fails to lock and the form is not used.
  FWorker = std::make_unique<TResizeWorker>(ResultPanes, [Alive = std::weak_ptr<int>(FAlive), this](TResizeResult R) {
    vcl::TThread::Queue([Alive, this, R = std::move(R)]() mutable {
      if (Alive.lock()) ResultReady(std::move(R));
    });
  });
  UpdateStatus();
}

// Ending the worker joins its thread, so no callback runs while the form is taken apart. Results
// queued before that find FAlive expired. Clearing Form2 lets ShowPreviewTool create a new form
// later.
TPreviewForm::~TPreviewForm() {
  FWorker.reset();  // no result comes after this
  WriteSettings();
  FAlive.reset();
  if (Form2 == this) Form2 = nullptr;
}

// A null ShortCut leaves the item without a key. Submenus and the "-" separators are added with an
// empty OnClick.
vcl::TMenuItem* TPreviewForm::MenuItem(vcl::TMenuItem* Parent, const std::string& Caption, const char* ShortCut,
                                       vcl::TNotifyEvent OnClick) {
  auto* Item = new vcl::TMenuItem(this);
  Parent->Add(Item);
  Item->SetCaption(Caption);
  if (ShortCut) Item->SetShortCut(vcl::TextToShortCut(ShortCut));
  Item->SetOnClick(std::move(OnClick));
  return Item;
}

void TPreviewForm::BuildMenu() {
  MainMenu = new vcl::TMainMenu(this);
  FileMenu = MenuItem(MainMenu->Items(), "&File", nullptr, nullptr);
  OpenItem = MenuItem(FileMenu, "&Open...", "Ctrl+O", [this](vcl::TObject* S) { OpenClick(S); });
  RecentMenu = MenuItem(FileMenu, "Open &recent", nullptr, nullptr);
  MenuItem(FileMenu, "-", nullptr, nullptr);
  // Index 0 is shown as A and index 1 as B. The lambdas take P by value, since the loop variable
  // is gone when an item is clicked.
  for (int P = 0; P < ResultPanes; ++P) {
    const std::string Pane(1, char('A' + P));
    SaveItems[size_t(P)] = MenuItem(FileMenu, "&Save result " + Pane + " as...", P ? "Ctrl+Shift+S" : "Ctrl+S",
                                    [this, P](vcl::TObject*) { SaveResult(P); });
  }
  for (int P = 0; P < ResultPanes; ++P) {
    const std::string Pane(1, char('A' + P));
    CopyItems[size_t(P)] = MenuItem(FileMenu, "&Copy result " + Pane, P ? "Ctrl+Shift+C" : "Ctrl+C",
                                    [this, P](vcl::TObject*) { CopyResult(P); });
  }
  MenuItem(FileMenu, "-", nullptr, nullptr);
  CloseItem = MenuItem(FileMenu, "&Close", "Ctrl+W", [this](vcl::TObject*) { Close(); });
  ViewMenu = MenuItem(MainMenu->Items(), "&View", nullptr, nullptr);
  FitItem = MenuItem(ViewMenu, "&Fit", "Ctrl+0", [this](vcl::TObject*) { SetZoom(0); });
  ActualSizeItem = MenuItem(ViewMenu, "&Actual size", "Ctrl+1", [this](vcl::TObject*) { SetZoom(1); });
  ZoomInItem = MenuItem(ViewMenu, "Zoom &in", "Ctrl++", [this](vcl::TObject*) { ZoomStep(+1); });
  ZoomOutItem = MenuItem(ViewMenu, "Zoom &out", "Ctrl+-", [this](vcl::TObject*) { ZoomStep(-1); });
  MenuItem(ViewMenu, "-", nullptr, nullptr);
  for (int I = 0; I < 4; ++I) {
    vcl::TMenuItem* Item = MenuItem(ViewMenu, std::string(BackgroundNames[I]) + " background", BackgroundKeys[I],
                                    [this, I](vcl::TObject*) { SetBackground(TBackground(I)); });
    Item->SetRadioItem(true);
    // Radio items with the same group index exclude each other, so SetBackground checks the new
    // item and need not uncheck the old one.
    Item->SetGroupIndex(1);
    BackgroundItems[size_t(I)] = Item;
  }
  BackgroundItems[0]->SetChecked(true);
}

// Puts the shared settings in one row under the menu at fixed places. The panes' controls get
// provisional bounds, which is why BuildPane is given a left edge of 0; ArrangePanes sets the real
// ones.
void TPreviewForm::BuildSettings() {
  const int Y = MainMenu->Height() + 6;
  Make<vcl::TLabel>(6, Y, 50, 24)->SetCaption("Picture");
  PictureList = Make<vcl::TComboBox>(58, Y, 250, 24);
  PictureList->SetOnChange([this](vcl::TObject*) {
    // The list is filled from FFiles in order, so its index is the file's index; -1 means that
    // nothing is selected.
    if (PictureList->ItemIndex() >= 0) OpenPicture(FFiles[size_t(PictureList->ItemIndex())]);
  });
  Make<vcl::TLabel>(322, Y, 34, 24)->SetCaption("Size");
  TargetWidth = Make<vcl::TSpinEdit>(358, Y, 80, 24);
  Make<vcl::TLabel>(442, Y, 12, 24)->SetCaption("x");
  TargetHeight = Make<vcl::TSpinEdit>(456, Y, 80, 24);
  for (vcl::TSpinEdit* S : {TargetWidth, TargetHeight}) {
    S->SetRange(1, MostSide);
    S->SetOnChange([this](vcl::TObject* Sender) { TargetSizeChange(Sender); });
  }
  TargetWidth->SetValue(FSettings[0].Width);
  TargetHeight->SetValue(FSettings[0].Height);
  KeepAspect = Make<vcl::TCheckBox>(544, Y, 110, 24);
  KeepAspect->SetCaption("Keep aspect");
  KeepAspect->SetChecked(true);
  // Switching it on makes the height follow the width at once; switching it off leaves both
  // numbers as they are.
  KeepAspect->SetOnClick([this](vcl::TObject*) {
    if (KeepAspect->Checked()) TargetSizeChange(TargetWidth);
  });
  Presets = Make<vcl::TComboBox>(658, Y, 120, 24);
  std::vector<std::string> Names;
  for (const TPreset& P : PresetList) Names.push_back(P.Name);
  Presets->SetItems(Names);
  Presets->SetOnChange([this](vcl::TObject* S) { PresetChange(S); });
  Make<vcl::TLabel>(790, Y, 56, 24)->SetCaption("Threads");
  Threads = Make<vcl::TSpinEdit>(848, Y, 56, 24);
  Threads->SetRange(1, 64);
  Threads->SetValue(FSettings[0].Threads);
  // The count goes into the settings of each result pane and both are resized again, so the times
  // shown belong to the new count.
  Threads->SetOnChange([this](vcl::TObject*) {
    for (int P = 0; P < ResultPanes; ++P) {
      FSettings[size_t(P)].Threads = Threads->Value();
      Redraw(P);
    }
  });
  Make<vcl::TLabel>(914, Y, 40, 24)->SetCaption("Zoom");
  Zoom = Make<vcl::TComboBox>(956, Y, 70, 24);
  Zoom->SetItems({std::begin(ZoomNames), std::end(ZoomNames)});
  Zoom->SetOnChange([this](vcl::TObject*) { SetZoom(ZoomLevels[Zoom->ItemIndex()]); });
  Make<vcl::TLabel>(1036, Y, 60, 24)->SetCaption("Amplify");
  Amplify = Make<vcl::TSpinEdit>(1098, Y, 60, 24);
  Amplify->SetRange(1, 64);
  Amplify->SetValue(8);
  // No resize is needed: the difference is computed again from the results at hand.
  Amplify->SetOnChange([this](vcl::TObject*) {
    UpdateDifference();
    UpdateStatus();
    InvalidatePanes();
  });
  for (int P = 0; P < ResultPanes; ++P) BuildPane(P, 0);
  DiffCaption = Make<vcl::TLabel>(0, 0, 0, 0);
  DiffBox = Make<vcl::TPaintBox>(0, 0, 0, 0);
  // Runs after the boxes are made, because BoxOf must find each of them. The difference pane gets
  // the same handlers as the results, so it can be dragged and zoomed too.
  for (int I = 0; I <= DiffPane; ++I) {
    vcl::TPaintBox* Box = BoxOf(I);
    Box->SetOnPaint([this, I](vcl::TObject*) { PaintPane(I); });
    Box->SetOnMouseDown(
        [this, I](vcl::TObject*, vcl::TMouseButton B, vcl::TShiftState, int X, int Y) { PaneMouseDown(I, B, X, Y); });
    Box->SetOnMouseMove([this, I](vcl::TObject*, vcl::TShiftState S, int X, int Y) { PaneMouseMove(I, S, X, Y); });
    Box->SetOnMouseWheel([this, I](vcl::TObject*, vcl::TShiftState, int Delta, int, int) { PaneMouseWheel(I, Delta); });
  }
}

void TPreviewForm::BuildPane(int Pane, int Left) {
  TPaneControls& C = Panes[size_t(Pane)];
  const TResizeSettings& S = FSettings[size_t(Pane)];
  // One handler serves the whole pane: PaneSettingChange reads the controls again and uses Sender
  // to tell which track bar moved.
  const auto Changed = [this, Pane](vcl::TObject* Sender) { PaneSettingChange(Pane, Sender); };
  C.Resampler = Make<vcl::TComboBox>(Left, 0, 90, 24);
  // The index is cast to TResamplerKind, so the items must follow that enum.
  C.Resampler->SetItems({"nearest", "linear", "draft", "kernel"});
  C.Resampler->SetItemIndex(S.Resampler);
  C.Kernel = Make<vcl::TComboBox>(Left, 0, 100, 24);
  std::vector<std::string> Kernels;
  for (const std::string& K : KernelClassNames()) Kernels.push_back(pix32::KernelShortName(K));
  C.Kernel->SetItems(Kernels);
  const std::vector<std::string> Classes = KernelClassNames();
  // The short names stand in the order of the class names, so the position of the class is the
  // index to select.
  C.Kernel->SetItemIndex(int(std::find(Classes.begin(), Classes.end(), S.Kernel) - Classes.begin()));
  C.KernelMode = Make<vcl::TComboBox>(Left, 0, 110, 24);
  C.KernelMode->SetItems({"dynamic", "table-nearest", "table-linear"});
  C.TableSize = Make<vcl::TSpinEdit>(Left, 0, 76, 24);
  C.TableSize->SetRange(2, pix32::TKernelResampler::MostTableSize);
  C.TableSize->SetValue(S.TableSize);
  C.Alpha = Make<vcl::TComboBox>(Left, 0, 130, 24);
  C.Alpha->SetItems({"premultiplied", "straight"});
  for (vcl::TComboBox* Box : {C.Resampler, C.Kernel, C.KernelMode, C.Alpha}) Box->SetOnChange(Changed);
  C.TableSize->SetOnChange(Changed);
  for (size_t I = 0; I < C.Params.size(); ++I) {
    C.ParamLabels[I] = Make<vcl::TLabel>(Left, 0, 76, 24);
    C.Params[I] = Make<vcl::TTrackBar>(Left, 0, 50, 24);
    C.Params[I]->SetOnChange(Changed);
  }
  C.Caption = Make<vcl::TLabel>(Left, 0, 0, 20);
  C.Box = Make<vcl::TPaintBox>(Left, 0, 0, 0);
  // Comes last, because it sets the state of the controls made above and fills in missing
  // parameters.
  ShowKernelControls(Pane);
}

// Three panes side by side under the settings, the status bar at the bottom.
void TPreviewForm::ArrangePanes() {
  const int W = ClientWidth(), H = ClientHeight();
  const int StatusH = 24;
  StatusBar->SetBounds(0, H - StatusH, W, StatusH);
  // Three panes and four gaps of 4 pixels: a client width of 1000 gives (1000 - 16) / 3 = 328
  // each. In a very narrow window they stay 60 wide and run past the edge.
  const int PaneW = std::max((W - 16) / 3, 60);
  const int Y0 = MainMenu->Height() + 6 + Row;
  // Three rows of controls and the caption line lie above the boxes. The difference pane has no
  // controls but starts at the same height, so the pictures line up.
  const int BoxTop = Y0 + 3 * Row + 22;
  for (int I = 0; I <= DiffPane; ++I) {
    const int Left = 4 + I * (PaneW + 4);
    if (I < ResultPanes) {
      TPaneControls& C = Panes[size_t(I)];
      int X = Left;
      for (vcl::TControl* Ctl : std::initializer_list<vcl::TControl*>{C.Resampler, C.Kernel, C.KernelMode}) {
        Ctl->SetBounds(X, Y0, Ctl->Width(), 24);
        X += Ctl->Width() + 4;
      }
      C.Alpha->SetBounds(Left, Y0 + Row, 130, 24);
      C.TableSize->SetBounds(Left + 134 + 4, Y0 + Row, 76, 24);
      // Each parameter gets a third of the pane: 108 pixels in a pane of 328.
      const int ParamW = std::max((PaneW - 4) / 3, 40);
      for (size_t P = 0; P < C.Params.size(); ++P) {
        const int Px = Left + int(P) * ParamW;
        C.ParamLabels[P]->SetBounds(Px, Y0 + 2 * Row - 4, ParamW - 4, 14);
        C.Params[P]->SetBounds(Px, Y0 + 2 * Row + 10, ParamW - 8, 20);
      }
      C.Caption->SetBounds(Left, Y0 + 3 * Row, PaneW, 20);
    } else {
      DiffCaption->SetBounds(Left, Y0 + 3 * Row, PaneW, 20);
    }
    BoxOf(I)->SetBounds(Left, BoxTop, PaneW, std::max(H - StatusH - 4 - BoxTop, 20));
  }
}

// --- opening

void TPreviewForm::OpenClick(vcl::TObject*) {
  OpenDialog->SetInitialDir(FOpenFolder);
  if (OpenDialog->Execute()) OpenFiles(OpenDialog->Files());
}

// Adds the names that are not listed yet, compared as given, and opens the first of Files even if
// it was listed before. An empty list changes nothing.
void TPreviewForm::OpenFiles(const std::vector<std::string>& Files) {
  if (Files.empty()) return;
  for (const std::string& F : Files)
    if (std::find(FFiles.begin(), FFiles.end(), F) == FFiles.end()) FFiles.push_back(F);
  std::vector<std::string> Names;
  for (const std::string& F : FFiles) Names.push_back(BaseName(F));
  PictureList->SetItems(Names);
  OpenPicture(Files.front());
}

// Nothing of the form's state changes until the load has succeeded. LoadPicture leaves FSource
// alone on an error, so after a failure the picture, its name and its results still belong
// together.
bool TPreviewForm::OpenPicture(const std::string& FileName) {
  try {
    LoadPicture(FileName, FSource);
  } catch (const EPictureError& E) {
    vcl::MessageDlg(E.what(), vcl::mtError);
    // The list goes back to the picture that is still shown.
    const auto Shown = std::find(FFiles.begin(), FFiles.end(), FFileName);
    PictureList->SetItemIndex(Shown == FFiles.end() ? -1 : int(Shown - FFiles.begin()));
    return false;
  }
  // Kept exactly as given, because it is searched for in FFiles; the folder and the recent list
  // take absolute paths.
  FFileName = FileName;
  FOpenFolder = std::filesystem::absolute(FileName).parent_path().string();
  AddRecent(std::filesystem::absolute(FileName).lexically_normal().string());
  SetCaption(std::string(PreviewTitle) + " \u2014 " + BaseName(FileName));
  const auto At = std::find(FFiles.begin(), FFiles.end(), FileName);
  PictureList->SetItemIndex(At == FFiles.end() ? -1 : int(At - FFiles.begin()));
  // Comes before TargetSizeChange: it drops the pending requests for the old picture, and called
  // later it would drop the new ones. A resize of the old picture that is still running is refused
  // by its serial when it arrives.
  FWorker->SetSource(FSource);
  // Until the new results arrive, SaveResult and CopyResult find nothing instead of the old
  // picture's pixels.
  for (auto& R : FResults) R.reset();
  FDifference.reset();
  TargetSizeChange(TargetWidth);  // the height follows the new picture's aspect
  return true;
}

// --- saving

std::vector<std::pair<std::string, std::string>> TPreviewForm::SavedTexts(int Pane) const {
  // Application may be null and the version empty; the Software text is then the title alone.
  const std::string Version = vcl::Application ? vcl::Application->VersionInfo("ProductVersion") : "";
  return {{"Software", std::string(PreviewTitle) + (Version.empty() ? "" : " " + Version)},
          {"Source", BaseName(FFileName)},
          {"Comment", "pix32-resize " + ArgumentText(FSettings[size_t(Pane)])}};
}

// Asks for the name and, for JPEG and WebP, the quality, then leaves the writing to SavePictureAs.
// Cancelling either question ends it without a file.
void TPreviewForm::SaveResult(int Pane) {
  const pix32::TBitmap32* R = FResults[size_t(Pane)].get();
  if (!R) return vcl::MessageDlg("There is no result to save yet.", vcl::mtInformation);
  const std::string Stem = std::filesystem::path(FFileName).stem().string();
  SaveDialog->SetTitle(std::string("Save result ") + char('A' + Pane));
  SaveDialog->SetInitialDir(std::filesystem::path(FFileName).parent_path().string());
  SaveDialog->SetFileName(Stem + "-" + std::to_string(R->Width()) + "x" + std::to_string(R->Height()) + ".png");
  if (!SaveDialog->Execute()) return;
  const std::string Name = SaveDialog->FileName();
  // The name's extension decides. The chosen filter counts when the extension names no format, and
  // the clamp keeps its index inside the table.
  const pix32tool::TImageFormat Format =
      pix32tool::FormatFromExtension(Name).value_or(SaveFormats[std::clamp(SaveDialog->FilterIndex(), 1, 4) - 1]);
  if (Format == pix32tool::ifJpeg || Format == pix32tool::ifWebp) {
    std::string Text = std::to_string(FQuality);
    if (!vcl::InputQuery("Save result", "Quality (1 to 100)", Text)) return;
    // Text that does not start with a number gives 0 and so fails the range test.
    const int Q = std::atoi(Text.c_str());
    if (Q < 1 || Q > 100) return vcl::MessageDlg("The quality is a whole number from 1 to 100.", vcl::mtError);
    // SavePictureAs reads it from here, and the next save offers it again.
    FQuality = Q;
  }
  SavePictureAs(Pane, Name, Format);
}

bool TPreviewForm::SavePictureAs(int Pane, const std::string& FileName, pix32tool::TImageFormat Format) {
  // Looked up again instead of passed in, because a newer result may have replaced the one
  // SaveResult saw while its dialogs were open.
  const pix32::TBitmap32* R = FResults[size_t(Pane)].get();
  if (!R) return false;
  try {
    SavePicture(FileName, Format, *R, FQuality, SavedTexts(Pane));
  } catch (const EPictureError& E) {
    vcl::MessageDlg(E.what(), vcl::mtError);
    return false;
  }
  return true;
}

void TPreviewForm::CopyResult(int Pane) {
  const pix32::TBitmap32* R = FResults[size_t(Pane)].get();
  if (!R) return vcl::MessageDlg("There is no result to copy yet.", vcl::mtInformation);
  // A premultiplied 32-bit bitmap: the alpha format is set while it is empty, so that the
  // pixels are taken as they are.
  vcl::TBitmap Copy;
  Copy.SetPixelFormat(vcl::pf32bit);
  Copy.SetAlphaFormat(vcl::afDefined);
  Copy.SetSize(R->Width(), R->Height());
  // Going row by row through ScanLine makes the copy independent of the order in which either
  // bitmap stores its rows.
  for (int Y = 0; Y < R->Height(); ++Y) std::memcpy(Copy.ScanLine(Y), R->ScanLine(Y), size_t(R->Width()) * 4);
  vcl::Clipboard()->Assign(&Copy);
}

// --- settings

void TPreviewForm::TargetSizeChange(vcl::TObject* Sender) {
  int W = TargetWidth->Value(), H = TargetHeight->Value();
  // The side that was edited leads and the other follows; any Sender but TargetHeight lets the
  // width lead. For an 800 x 600 picture Aspect is 0.75: a width of 400 gives a height of 300, and
  // a height of 150 gives a width of 200.
  if (KeepAspect->Checked() && FSource.Width() > 0) {
    const double Aspect = double(FSource.Height()) / FSource.Width();
    if (Sender == TargetHeight)
      W = std::clamp(int(std::lround(H / Aspect)), 1, MostSide);
    else
      H = std::clamp(int(std::lround(W * Aspect)), 1, MostSide);
    TargetWidth->SetValue(W);
    TargetHeight->SetValue(H);
  }
  // The result panes share one target size, because Compare gives no picture for results of
  // different sizes.
  for (int P = 0; P < ResultPanes; ++P) {
    FSettings[size_t(P)].Width = W;
    FSettings[size_t(P)].Height = H;
    Redraw(P);
  }
}

void TPreviewForm::PresetChange(vcl::TObject*) {
  const TPreset& P = PresetList[std::max(Presets->ItemIndex(), 0)];
  // Back to the heading, so that the same preset can be chosen again.
  Presets->SetItemIndex(0);
  if (P.Width == 0 && P.Height == 0) return;
  int W = P.Width, H = P.Height;
  if (W == 0) {
    if (FSource.Width() <= 0) return;
    // A 3 x 1 picture at 25 percent rounds to 1 x 0, and the lower bound makes it 1 x 1.
    W = std::max(1, int(std::lround(FSource.Width() * P.Height / 100.0)));
    H = std::max(1, int(std::lround(FSource.Height() * P.Height / 100.0)));
  } else if (KeepAspect->Checked() && FSource.Width() > 0) {
    // The box's largest size with the picture's aspect.
    const double Scale = std::min(double(W) / FSource.Width(), double(H) / FSource.Height());
    // A 1600 x 1000 picture in the 1024 x 768 box has Scale min(0.64, 0.768) = 0.64 and becomes
    // 1024 x 640.
    W = std::max(1, int(std::lround(FSource.Width() * Scale)));
    H = std::max(1, int(std::lround(FSource.Height() * Scale)));
  }
  TargetWidth->SetValue(W);
  TargetHeight->SetValue(H);
  // With the box checked, TargetSizeChange would work out the height again from the rounded width.
  // It is unchecked for that call and then put back.
  const bool Keep = KeepAspect->Checked();
  KeepAspect->SetChecked(false);  // the preset's size as it is
  TargetSizeChange(TargetWidth);
  KeepAspect->SetChecked(Keep);
}

void TPreviewForm::PaneSettingChange(int Pane, vcl::TObject* Sender) {
  TPaneControls& C = Panes[size_t(Pane)];
  TResizeSettings& S = FSettings[size_t(Pane)];
  // A list without a selection gives -1, which is taken as its first entry; the lists below are
  // read the same way.
  S.Resampler = TResamplerKind(std::max(C.Resampler->ItemIndex(), 0));
  const std::vector<std::string> Classes = KernelClassNames();
  const std::string Kernel = Classes.at(size_t(std::max(C.Kernel->ItemIndex(), 0)));
  // Parameters belong to a kernel by their index, so the old values mean nothing to the new one.
  // Cleared here, they are refilled with its defaults by ShowKernelControls.
  if (Kernel != S.Kernel) {
    S.Kernel = Kernel;
    S.Params.clear();
  }
  S.KernelMode = pix32::TKernelMode(std::max(C.KernelMode->ItemIndex(), 0));
  S.TableSize = C.TableSize->Value();
  S.Alpha = C.Alpha->ItemIndex() == 1 ? pix32::acStraight : pix32::acPremultiplied;
  // Only the bar that moved is read: position 150 becomes 1.5. Reading the others too would round
  // their parameters to steps of 0.01.
  for (size_t I = 0; I < C.Params.size(); ++I)
    if (Sender == C.Params[I] && I < S.Params.size()) S.Params[I] = float(C.Params[I]->Position()) / ParamScale;
  ShowKernelControls(Pane);
  Redraw(Pane);
}

// The kernel's controls show for the kernel resampler only, one track bar per parameter.
void TPreviewForm::ShowKernelControls(int Pane) {
  TPaneControls& C = Panes[size_t(Pane)];
  TResizeSettings& S = FSettings[size_t(Pane)];
  const bool Kernel = S.Resampler == rkKernel;
  for (vcl::TControl* Ctl : std::initializer_list<vcl::TControl*>{C.Kernel, C.KernelMode, C.TableSize})
    Ctl->SetEnabled(Kernel);
  // Replaces the state set in the loop, because the table size counts in the two table modes
  // alone.
  C.TableSize->SetEnabled(Kernel && S.KernelMode != pix32::kmDynamic);
  const std::vector<pix32::TKernelProperty> P = KernelParameters(S.Kernel);
  // A count that does not match means that Params is empty or belongs to another kernel. With a
  // matching count the values are kept.
  if (S.Params.size() != P.size()) {
    S.Params.clear();
    for (const pix32::TKernelProperty& Prop : P) S.Params.push_back(Prop.Default);
  }
  for (size_t I = 0; I < C.Params.size(); ++I) {
    const bool Shown = Kernel && I < P.size();
    C.ParamLabels[I]->SetVisible(Shown);
    C.Params[I]->SetVisible(Shown);
    if (!Shown) continue;
    C.ParamLabels[I]->SetCaption(std::string(P[I].Name) + " " + Number(S.Params[I]));
    // The range comes before the position, so that the new value is not set against the last
    // kernel's range. A parameter from 0 to 2 gives a bar from 0 to 200.
    C.Params[I]->SetRange(int(std::lround(P[I].Min * ParamScale)), int(std::lround(P[I].Max * ParamScale)));
    C.Params[I]->SetPosition(int(std::lround(S.Params[I] * ParamScale)));
  }
}

// --- resizing

void TPreviewForm::Redraw(int Pane) {
  // Without a picture the change stays in FSettings; OpenPicture requests both results once one is
  // loaded.
  if (FSource.Width() <= 0) return;
  // ResultReady compares this serial with the answer's. The answer is queued to the thread that
  // runs this method, so it cannot be handled before the serial is stored.
  FSerials[size_t(Pane)] = FWorker->Request(Pane, FSettings[size_t(Pane)]);
  FTimes[size_t(Pane)] = -1;
  UpdateStatus();
}

// Redraw sets a pane's time to -1, and ResultReady replaces it with the measured time, or with 0
// after a failure.
bool TPreviewForm::Busy() const {
  return std::any_of(FTimes.begin(), FTimes.end(), [](double T) { return T < 0; });
}

void TPreviewForm::ResultReady(TResizeResult R) {
  if (R.Serial != FSerials[size_t(R.Pane)]) return;  // a newer request is on its way
  if (!R.Picture) {
    // Ends the waiting that Busy reports. The pane keeps whatever result it had.
    FTimes[size_t(R.Pane)] = 0;
    vcl::MessageDlg("The resize failed: " + R.Error, vcl::mtError);
    return;
  }
  FResults[size_t(R.Pane)] = std::move(R.Picture);
  FTimes[size_t(R.Pane)] = R.Milliseconds;
  // Comes before UpdateStatus, which prints the numbers worked out here.
  UpdateDifference();
  UpdateStatus();
  InvalidatePanes();
}

// Compares the results as they are now. After a size change one pane may answer before the other;
// the sizes then differ, Compare returns no picture and the status shows a dash until the second
// result is in.
void TPreviewForm::UpdateDifference() {
  FDifference.reset();
  if (!FResults[0] || !FResults[1]) return;
  TDifference D = Compare(*FResults[0], *FResults[1], Amplify->Value());
  FDifference = std::move(D.Picture);
  FLargestError = D.Largest;
  FPsnr = D.Psnr;
}

void TPreviewForm::UpdateStatus() {
  const auto Size = [](int W, int H) { return std::to_string(W) + " x " + std::to_string(H); };
  StatusBar->Panels(0)->SetText(FSource.Width() > 0 ? "Source " + Size(FSource.Width(), FSource.Height())
                                                    : "No picture");
  StatusBar->Panels(1)->SetText("Target " + Size(FSettings[0].Width, FSettings[0].Height));
  std::string Times;
  // A pane shows a dash without a picture, "resizing..." while its time is negative, and otherwise
  // milliseconds to one decimal: 12.34 is shown as 12.3.
  for (int P = 0; P < ResultPanes; ++P) {
    const double T = FTimes[size_t(P)];
    Times += std::string(P ? "   " : "") + char('A' + P) + " " +
             (FSource.Width() <= 0 ? "-"
              : T < 0              ? "resizing..."
                                   : Number(std::round(T * 10) / 10) + " ms");
    Panes[size_t(P)].Caption->SetCaption(std::string(1, char('A' + P)) + ": " + ArgumentText(FSettings[size_t(P)]));
  }
  StatusBar->Panels(2)->SetText(Times);
  std::string Diff = "Difference: -";
  // The picture tells whether the two numbers count, since UpdateDifference leaves them at their
  // last values when a result is missing.
  if (FDifference)
    Diff = "Largest error " + std::to_string(FLargestError) + ", PSNR " +
           (std::isinf(FPsnr) ? std::string("inf") : Number(std::round(FPsnr * 100) / 100)) + " dB";
  StatusBar->Panels(3)->SetText(Diff);
  DiffCaption->SetCaption("Difference x" + std::to_string(Amplify->Value()) +
                          (FDifference ? "" : " (needs both results)"));
  StatusBar->Panels(4)->SetText(FMousePixel);
}

// --- looking

void TPreviewForm::PaintPane(int Index) {
  vcl::TPaintBox* Box = BoxOf(Index);
  // The view is put together in a bitmap of the box's size and drawn in one go, so no half-painted
  // pane shows.
  vcl::TBitmap View(Box->Width(), Box->Height());
  RenderPane(PictureOf(Index), View, FView);
  Box->Canvas()->Draw(0, 0, &View);
}

void TPreviewForm::InvalidatePanes() {
  for (int I = 0; I <= DiffPane; ++I) BoxOf(I)->Invalidate();
}

// The clamp bounds the factor to 0 to 32. A factor that ZoomLevels lacks is still used, and the
// list then shows no selection.
void TPreviewForm::SetZoom(int ZoomValue) {
  FView.Zoom = std::clamp(ZoomValue, 0, MostZoom);
  const auto At = std::find(std::begin(ZoomLevels), std::end(ZoomLevels), FView.Zoom);
  Zoom->SetItemIndex(At == std::end(ZoomLevels) ? -1 : int(At - std::begin(ZoomLevels)));
  InvalidatePanes();
}

// Fit goes to 1:1 both ways; then the factors double and halve.
void TPreviewForm::ZoomStep(int Direction) {
  if (FView.Zoom == 0) return SetZoom(1);
  // From 16 it goes to 32 and stays there.
  if (Direction > 0) return SetZoom(std::min(FView.Zoom * 2, MostZoom));
  SetZoom(FView.Zoom == 1 ? 0 : FView.Zoom / 2);
}

void TPreviewForm::SetBackground(TBackground Background) {
  FView.Background = Background;
  BackgroundItems[Background]->SetChecked(true);
  InvalidatePanes();
}

// Notes where the drag starts and the centre at that moment. PaneMouseMove measures from this
// point and not from the last move, so small errors do not add up, and a drag beyond the picture's
// edge returns along the same path.
void TPreviewForm::PaneMouseDown(int, vcl::TMouseButton Button, int X, int Y) {
  if (Button != vcl::mbLeft) return;
  FDragX = X;
  FDragY = Y;
  FDragCenterX = FView.CenterX;
  FDragCenterY = FView.CenterY;
}

void TPreviewForm::PaneMouseMove(int Index, vcl::TShiftState Shift, int X, int Y) {
  const pix32::TBitmap32* Picture = PictureOf(Index);
  vcl::TPaintBox* Box = BoxOf(Index);
  if (!Picture) return;
  const auto Geometry = [&] {
    return PaneGeometry(Box->Width(), Box->Height(), Picture->Width(), Picture->Height(), FView);
  };
  if (Shift.Contains(vcl::ssLeft)) {
    const double Scale = Geometry().Scale;
    // The picture follows the mouse: 80 pixels to the right at scale 4 over a picture 200 wide is
    // 80 / 800 = 0.1, so a centre of 0.5 moves to 0.4. The clamp keeps the centre on the picture.
    FView.CenterX = std::clamp(FDragCenterX - (X - FDragX) / (Scale * Picture->Width()), 0.0, 1.0);
    FView.CenterY = std::clamp(FDragCenterY - (Y - FDragY) / (Scale * Picture->Height()), 0.0, 1.0);
    InvalidatePanes();
  }
  const TPaneGeometry G = Geometry();  // the pixel under the mouse in the view as it is now
  int Px, Py;
  if (PicturePixelAt(G, Picture->Width(), Picture->Height(), X, Y, Px, Py)) {
    // The bytes are shown as stored, so the colours of a transparent pixel are already multiplied
    // by its alpha.
    const uint32_t P = reinterpret_cast<const uint32_t*>(Picture->ScanLine(Py))[Px];
    const char* Name = Index == DiffPane ? "Difference" : Index == 0 ? "A" : "B";
    FMousePixel = std::string(Name) + " (" + std::to_string(Px) + ", " + std::to_string(Py) + "): B " +
                  std::to_string(P & 0xFF) + " G " + std::to_string(P >> 8 & 0xFF) + " R " +
                  std::to_string(P >> 16 & 0xFF) + " A " + std::to_string(P >> 24);
  } else {
    FMousePixel.clear();
  }
  // Writes this one panel and leaves the others alone. The text stays in FMousePixel, from which
  // UpdateStatus writes it again.
  StatusBar->Panels(4)->SetText(FMousePixel);
}

void TPreviewForm::PaneMouseWheel(int, int Delta) {
  // The sign alone counts: a large Delta is one zoom step, just as a small one is.
  if (Delta != 0) ZoomStep(Delta > 0 ? +1 : -1);
}

// Creates the form on first use and again after it was destroyed, since its destructor clears
// Form2. With no files it just shows the form, because OpenFiles returns at once.
void ShowPreviewTool(const std::vector<std::string>& Files) {
  if (!Form2) vcl::Application->CreateForm(Form2);
  Form2->Show();
  Form2->OpenFiles(Files);
}
