// What the tool window remembers between runs: the resize settings of both panes, the view,
// the window's size, the folder of the last picture and the recent files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Unit2.h"
#include "forms/IniFiles.h"

namespace {

// Indexed by pane number, so it needs an entry for each of the ResultPanes panes. Reading and
// writing share these names; renaming one leaves that pane's stored settings unread.
constexpr const char* PaneSections[] = {"Pane A", "Pane B"};

// Nine significant digits are enough for a float to come back unchanged: 0.1f is written as
// 0.100000001, and ReadFloats turns that into the same float. An empty list gives an empty text,
// which reads back as an empty list.
std::string FloatList(const std::vector<float>& Values) {
  std::string Text;
  for (float V : Values) {
    char T[32];
    std::snprintf(T, sizeof T, "%.9g", double(V));
    Text += (Text.empty() ? "" : ",") + std::string(T);
  }
  return Text;
}

// One bad item discards the whole list, so values never shift to the wrong parameter: "0.5,x" and
// "1,,2" both give an empty list.
std::vector<float> ReadFloats(const std::string& Text) {
  std::vector<float> Values;
  std::stringstream In(Text);
  for (std::string Item; std::getline(In, Item, ',');) {
    char* End = nullptr;
    const double V = std::strtod(Item.c_str(), &End);
    if (End == Item.c_str() || *End != '\0') return {};
    Values.push_back(float(V));
  }
  return Values;
}

}  // namespace

// An XDG_CONFIG_HOME that is set but empty counts as unset. Without HOME as well, the path is
// relative to the current folder.
std::string TPreviewForm::SettingsFileName() {
  const char* Config = std::getenv("XDG_CONFIG_HOME");
  const char* Home = std::getenv("HOME");
  const std::filesystem::path Base =
      Config && *Config ? std::filesystem::path(Config) : std::filesystem::path(Home ? Home : ".") / ".config";
  return (Base / "pix32" / "preview.ini").string();
}

// The controls must exist before this runs. Most values fall back to what the window holds now, so
// a missing key changes nothing, and numbers are clamped because the file can be edited by hand.
void TPreviewForm::ReadSettings() {
  const vcl::TIniFile Ini(SettingsFileName());
  const std::vector<std::string> Kernels = KernelClassNames();
  for (int P = 0; P < ResultPanes; ++P) {
    TResizeSettings& S = FSettings[size_t(P)];
    const std::string Section = PaneSections[P];
    // Clamped as an integer before the cast, so the enum never holds a value outside 0 to 3: a
    // stored 9 becomes 3.
    S.Resampler = TResamplerKind(std::clamp(Ini.ReadInteger(Section, "Resampler", S.Resampler), 0, 3));
    const std::string Kernel = Ini.ReadString(Section, "Kernel", S.Kernel);
    // An unknown name leaves the kernel as it was; ApplySettingsToControls looks the name up in
    // the same list and needs to find it.
    if (std::find(Kernels.begin(), Kernels.end(), Kernel) != Kernels.end()) S.Kernel = Kernel;
    // Parameters out of their ranges, or of another kernel, give way to the defaults.
    const std::vector<float> Params = ReadFloats(Ini.ReadString(Section, "Params", ""));
    // Asked for only once S.Kernel is settled, since the number of parameters and their ranges
    // depend on it. A stored "nan" fails both comparisons below and so drops the list too.
    const std::vector<pix32::TKernelProperty> Props = KernelParameters(S.Kernel);
    bool Fit = Params.size() == Props.size();
    for (size_t I = 0; Fit && I < Params.size(); ++I) Fit = Params[I] >= Props[I].Min && Params[I] <= Props[I].Max;
    S.Params = Fit ? Params : std::vector<float>{};
    S.KernelMode = pix32::TKernelMode(std::clamp(Ini.ReadInteger(Section, "KernelMode", S.KernelMode), 0, 2));
    S.TableSize =
        std::clamp(Ini.ReadInteger(Section, "TableSize", S.TableSize), 2, pix32::TKernelResampler::MostTableSize);
    S.Alpha = Ini.ReadBool(Section, "StraightAlpha", false) ? pix32::acStraight : pix32::acPremultiplied;
    // The Target section is common to both panes, which is why WriteSettings and
    // ApplySettingsToControls take size and threads from pane 0 alone.
    S.Width = std::clamp(Ini.ReadInteger("Target", "Width", S.Width), 1, 16384);
    S.Height = std::clamp(Ini.ReadInteger("Target", "Height", S.Height), 1, 16384);
    S.Threads = std::clamp(Ini.ReadInteger("Target", "Threads", S.Threads), 1, 64);
  }
  KeepAspect->SetChecked(Ini.ReadBool("Target", "KeepAspect", true));
  FView.Zoom = std::clamp(Ini.ReadInteger("View", "Zoom", 0), 0, MostZoom);
  FView.Background = TBackground(std::clamp(Ini.ReadInteger("View", "Background", bgTexture), 0, 3));
  Amplify->SetValue(Ini.ReadInteger("View", "Amplify", Amplify->Value()));
  SetClientWidth(std::clamp(Ini.ReadInteger("Window", "Width", ClientWidth()), 640, 8192));
  SetClientHeight(std::clamp(Ini.ReadInteger("Window", "Height", ClientHeight()), 480, 8192));
  FOpenFolder = Ini.ReadString("Folders", "Open", "");
  FRecent.clear();
  // Keys count from File1, as WriteSettings numbers them. Empty entries are skipped, so gaps close
  // and the order stays.
  for (size_t I = 1; I <= MostRecent; ++I)
    if (std::string F = Ini.ReadString("Recent", "File" + std::to_string(I), ""); !F.empty()) FRecent.push_back(F);
  // Comes after the reading, because it copies FSettings and FView into the controls.
  ApplySettingsToControls();
  BuildRecentMenu();
}

void TPreviewForm::ApplySettingsToControls() {
  const std::vector<std::string> Kernels = KernelClassNames();
  for (int P = 0; P < ResultPanes; ++P) {
    const TResizeSettings& S = FSettings[size_t(P)];
    TPaneControls& C = Panes[size_t(P)];
    C.Resampler->SetItemIndex(S.Resampler);
    // The position in KernelClassNames serves as the item index, so the combo box must list the
    // kernels in that same order.
    C.Kernel->SetItemIndex(int(std::find(Kernels.begin(), Kernels.end(), S.Kernel) - Kernels.begin()));
    C.KernelMode->SetItemIndex(S.KernelMode);
    C.TableSize->SetValue(S.TableSize);
    C.Alpha->SetItemIndex(S.Alpha == pix32::acStraight ? 1 : 0);
    ShowKernelControls(P);
  }
  TargetWidth->SetValue(FSettings[0].Width);
  TargetHeight->SetValue(FSettings[0].Height);
  Threads->SetValue(FSettings[0].Threads);
  SetZoom(FView.Zoom);
  SetBackground(FView.Background);
}

void TPreviewForm::WriteSettings() const {
  vcl::TIniFile Ini(SettingsFileName());
  for (int P = 0; P < ResultPanes; ++P) {
    const TResizeSettings& S = FSettings[size_t(P)];
    const std::string Section = PaneSections[P];
    Ini.WriteInteger(Section, "Resampler", S.Resampler);
    Ini.WriteString(Section, "Kernel", S.Kernel);
    Ini.WriteString(Section, "Params", FloatList(S.Params));
    Ini.WriteInteger(Section, "KernelMode", S.KernelMode);
    Ini.WriteInteger(Section, "TableSize", S.TableSize);
    Ini.WriteBool(Section, "StraightAlpha", S.Alpha == pix32::acStraight);
  }
  Ini.WriteInteger("Target", "Width", FSettings[0].Width);
  Ini.WriteInteger("Target", "Height", FSettings[0].Height);
  Ini.WriteBool("Target", "KeepAspect", KeepAspect->Checked());
  Ini.WriteInteger("Target", "Threads", FSettings[0].Threads);
  Ini.WriteInteger("View", "Zoom", FView.Zoom);
  Ini.WriteInteger("View", "Background", FView.Background);
  Ini.WriteInteger("View", "Amplify", Amplify->Value());
  Ini.WriteInteger("Window", "Width", ClientWidth());
  Ini.WriteInteger("Window", "Height", ClientHeight());
  Ini.WriteString("Folders", "Open", FOpenFolder);
  // Without this a shortened list would leave old keys behind: going from five files to three,
  // File4 and File5 would be read back next time.
  Ini.EraseSection("Recent");
  for (size_t I = 0; I < FRecent.size(); ++I) Ini.WriteString("Recent", "File" + std::to_string(I + 1), FRecent[I]);
  Ini.UpdateFile();
}

// Moves a known file to the front instead of listing it twice: A, B, C with C added becomes C, A,
// B. Names are compared as text, so another path to the same file is a separate entry. FileName
// must not refer to an element of FRecent, which is rearranged here before the name is inserted.
void TPreviewForm::AddRecent(const std::string& FileName) {
  FRecent.erase(std::remove(FRecent.begin(), FRecent.end(), FileName), FRecent.end());
  FRecent.insert(FRecent.begin(), FileName);
  if (FRecent.size() > MostRecent) FRecent.resize(MostRecent);
  BuildRecentMenu();
  WriteSettings();  // a crash later keeps the list
}

// Ctrl+F1 opens the most recent file, Ctrl+F2 the one before, and so on.
void TPreviewForm::BuildRecentMenu() {
  RecentMenu->Clear();
  for (size_t I = 0; I < FRecent.size(); ++I) {
    // The handler keeps its own copy of the name, since FRecent changes order whenever a file is
    // added.
    const std::string File = FRecent[I];
    // FRecent holds at most MostRecent names, so the keys end at Ctrl+F8 and the number in the
    // caption stays a single digit.
    const std::string Key = "Ctrl+F" + std::to_string(I + 1);
    MenuItem(RecentMenu, "&" + std::to_string(I + 1) + " " + File, Key.c_str(),
             [this, File](vcl::TObject*) { OpenFiles({File}); });
  }
  RecentMenu->SetEnabled(!FRecent.empty());
}
