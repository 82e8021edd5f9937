// The application object and forms.
//
// A form is a top-level Qt window whose client area is the form's client area. It is
// created from its stored layout (a TFormResource), which names the form's own settings
// and the controls it holds; the form binds its published fields and event methods by
// the names the layout uses.
#pragma once

#include "../graphics/PublicApi.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Controls.h"
#include "Events.h"
#include "../graphics/Gdi.h"

class QApplication;

namespace PIX32_API vcl {

enum TPosition : uint8_t {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};

// A stored layout: the text of one root object, under the resource name of its class.
struct TFormResource {
  const char* Name;
  const char* Text;
};

struct TPoint {
  int X, Y;
  bool operator==(const TPoint&) const = default;
};

// Where a screen-centred window of Width x Height goes: centred on a screen of
// ScreenWidth x ScreenHeight, but never left of DesktopLeft or above DesktopTop.
TPoint ScreenCenterPosition(int ScreenWidth, int ScreenHeight, int DesktopLeft, int DesktopTop, int Width, int Height);

class TForm : public TControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  const char* ClassName() const override { return "TForm"; }

  // The outer window: Left and Top place its frame, Width and Height include it.
  int Left() const override;
  int Top() const override;
  int Width() const override;
  int Height() const override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }

  // Shows the form; the first show places it as Position says.
  void Show();
  // Closes the form; closing the main form ends the application's Run.
  void Close();
  // The control that has the keyboard focus within the form, or nullptr.
  TControl* ActiveControl() const;

  // Files dropped onto the form from a file manager; the form takes drops while it is set.
  const TDropFilesEvent& OnDropFiles() const { return FOnDropFiles; }
  void SetOnDropFiles(TDropFilesEvent Value);
  // Runs after the client area changed its size.
  const TNotifyEvent& OnResize() const { return FOnResize; }
  void SetOnResize(TNotifyEvent Value) { FOnResize = std::move(Value); }

  bool ReadProperty(const std::string& Path, const TLayoutValue& Value) override;

 protected:
  struct TPublishedField {
    const char* Name;
    std::function<bool(TComponent*)> Bind;  // false when the component has the wrong class
  };
  struct TPublishedMethod {
    const char* Name;
    TNotifyEvent Method;
  };
  template <class T>
  static TPublishedField Field(const char* Name, T*& Reference) {
    return {Name, [&Reference](TComponent* C) { return (Reference = dynamic_cast<T*>(C)) != nullptr; }};
  }
  template <class TOwnerForm>
  TPublishedMethod Method(const char* Name, void (TOwnerForm::*Handler)(TObject* Sender)) {
    TOwnerForm* Self = static_cast<TOwnerForm*>(this);
    return {Name, [Self, Handler](TObject* Sender) { (Self->*Handler)(Sender); }};
  }
  virtual std::vector<TPublishedField> PublishedFields() { return {}; }
  virtual std::vector<TPublishedMethod> PublishedMethods() { return {}; }

  // Reads the stored layout: the form's settings, then its controls in stored order.
  // Called from the constructor of the concrete form class, whose published fields and
  // methods it binds. The root object's class must be this form's class.
  void ReadLayout(const TFormResource& Resource);

 private:
  friend class TFormWindow;
  void PlaceAtFirstShow();
  void WindowClosed();
  void ReadObject(const TLayoutObject& Object, const std::vector<TPublishedField>& Fields,
                  const std::vector<TPublishedMethod>& Methods);
  void ReadProperties(TComponent* Target, const TLayoutObject& Object, const std::vector<TPublishedMethod>& Methods);

  std::string FCaption;
  TColor FColor = clBtnFace;
  TPosition FPosition = poDefaultPosOnly;
  bool FPlaced = false;
  TDropFilesEvent FOnDropFiles;
  TNotifyEvent FOnResize;
};

// The program's resources, when it links them: ":/MAINICON.xpm", its window icon, and
// ":/VERSIONINFO", its version record as "Key=Value" lines.
class TApplication : public TComponent {
 public:
  // Creates the Qt application unless the process already has one, and takes the
  // program's icon and version record. Argc and Argv must outlive this object.
  TApplication(int& Argc, char** Argv);
  ~TApplication() override;
  const char* ClassName() const override { return "TApplication"; }

  // Runs InitProc, the start-up hook, when one is set.
  void Initialize();
  static inline void (*InitProc)() = nullptr;

  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }

  // Creates a form of class T owned by the application and stores it in Reference. The
  // first form created becomes the main form.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = nullptr;
    T* Instance = new T(this);
    Reference = Instance;
    if (!FMainForm) FMainForm = Instance;
  }
  TForm* MainForm() const { return FMainForm; }

  // Shows the main form and runs the message loop until the main form closes.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Handles the pending events and returns.
  void ProcessMessages();

  // Names the program to the desktop before its first window shows: the name of its desktop
  // entry without ".desktop", and the class its windows carry (the entry's StartupWMClass).
  void SetDesktopEntry(const std::string& EntryName, const std::string& WindowClass);

  // An entry of the program's version record ("FileVersion", "ProductVersion"), or "".
  std::string VersionInfo(const std::string& Key) const;

  // The caption of the application's message boxes; by default the executable's file
  // name without its extension.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }

  // The default handling of an exception that escaped an event handler: shows it and
  // lets the program go on. Call it from a catch block.
  void HandleException(TObject* Sender);
  // An error message box with an OK button, captioned with Title. A "." is appended
  // when the message's last character sorts after ".".
  void ShowException(const std::exception& E);

 private:
  friend class TForm;
  std::unique_ptr<QApplication> FQtApplication;
  TForm* FMainForm = nullptr;
  bool FMainFormOnTaskBar = false;
  bool FTerminated = false;
  std::string FTitle;
  std::vector<std::pair<std::string, std::string>> FVersionInfo;
};

// The one application object, set while a TApplication exists.
extern TApplication* Application;

// The text an error message box shows for Message.
std::string ExceptionMessageText(const std::string& Message);

}  // namespace vcl
