/*
 * Runs the application object and its forms on top of Qt. A concrete form's constructor calls
 * ReadLayout, which parses the stored text, applies the form's properties, creates and binds the
 * child controls, and then calls Loaded. Run shows the main form, which places itself at that
 * first show, and then enters Qt's loop. Closing the main form's window passes through closeEvent
 * and WindowClosed to Terminate, which ends the loop. Forms and the application share the global
 * Application pointer, which is null before the application is constructed and after it is
 * destroyed, so it is tested before use.
 */
#include "forms/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cctype>

#include "forms/ExtCtrls.h"
#include "forms/FormsConsts.h"
#include "forms/StdCtrls.h"

namespace vcl {

TApplication* Application = nullptr;

// TFormWindow: the form's top-level widget ----------------------------------------------------

namespace {
// Keeps the order of the URLs and leaves out those that are not local files, such as a link
// dragged from a browser. A drag with no local file gives an empty list, which both drag handlers
// take as nothing to do.
std::vector<std::string> LocalFiles(const QMimeData* Data) {
  std::vector<std::string> Files;
  if (Data && Data->hasUrls())
    for (const QUrl& U : Data->urls())
      if (U.isLocalFile()) Files.push_back(U.toLocalFile().toStdString());
  return Files;
}
}  // namespace

class TFormWindow : public QWidget {
 public:
  // Closing only hides the window, so the form object keeps a valid widget and can be shown again.
  explicit TFormWindow(TForm* AForm) : FForm(AForm) { setAttribute(Qt::WA_DeleteOnClose, false); }
  void Detach() { FForm = nullptr; }

 protected:
  // Reached both by the user's close button and by TForm::Close, so the main form ends the
  // application either way.
  void closeEvent(QCloseEvent* Event) override {
    Event->accept();
    if (FForm) FForm->WindowClosed();
  }
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    if (FForm && FForm->FOnResize) RunEvent(FForm, [this] { FForm->FOnResize(FForm); });
  }
  void dragEnterEvent(QDragEnterEvent* Event) override {
    // Qt delivers no drop for a drag that was not accepted here, so the pointer shows early that
    // the form does not take it.
    if (FForm && FForm->FOnDropFiles && !LocalFiles(Event->mimeData()).empty()) Event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* Event) override {
    const std::vector<std::string> Files = LocalFiles(Event->mimeData());
    if (!FForm || !FForm->FOnDropFiles || Files.empty()) return;
    Event->acceptProposedAction();
    RunEvent(FForm, [&] { FForm->FOnDropFiles(FForm, Files); });
  }

 private:
  TForm* FForm;
};

// Placement ---------------------------------------------------------------------------------

TPoint ScreenCenterPosition(int ScreenWidth, int ScreenHeight, int DesktopLeft, int DesktopTop, int Width, int Height) {
  // Integer division truncates, as the placement rule's div does.
  return {std::max((ScreenWidth - Width) / 2, DesktopLeft), std::max((ScreenHeight - Height) / 2, DesktopTop)};
}

// TForm --------------------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TControl(AOwner, new TFormWindow(this)) { SetColor(FColor); }

TForm::~TForm() {
  // From here on the window's events find no form and call no handler of it.
  if (auto* Window = static_cast<TFormWindow*>(Widget())) Window->Detach();
  // Keeps MainForm() from returning a destroyed form; Run and ShowException both test for null.
  if (Application && Application->FMainForm == this) Application->FMainForm = nullptr;
}

int TForm::Left() const { return Widget() ? Widget()->frameGeometry().x() : 0; }
int TForm::Top() const { return Widget() ? Widget()->frameGeometry().y() : 0; }
int TForm::Width() const { return Widget() ? Widget()->frameGeometry().width() : 0; }
int TForm::Height() const { return Widget() ? Widget()->frameGeometry().height() : 0; }

// Qt's move() places the frame but resize() sets the client area, so the frame's share is taken
// off first. With a frame that adds 16 by 39, a request for 800 x 600 resizes the client area to
// 784 x 561. A request smaller than the frame gives a client size of 0.
void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  QWidget* W = Widget();
  if (!W) return;
  const int FrameW = W->frameGeometry().width() - W->width();
  const int FrameH = W->frameGeometry().height() - W->height();
  W->move(ALeft, ATop);
  W->resize(std::max(AWidth - FrameW, 0), std::max(AHeight - FrameH, 0));
}

int TForm::ClientWidth() const { return Widget() ? Widget()->width() : 0; }
int TForm::ClientHeight() const { return Widget() ? Widget()->height() : 0; }
void TForm::SetClientWidth(int Value) {
  if (Widget()) Widget()->resize(std::max(Value, 0), Widget()->height());
}
void TForm::SetClientHeight(int Value) {
  if (Widget()) Widget()->resize(Widget()->width(), std::max(Value, 0));
}

void TForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (Widget()) Widget()->setWindowTitle(QString::fromStdString(Value));
}

void TForm::SetColor(TColor Value) {
  FColor = Value;
  if (!Widget()) return;
  // FColor keeps the value as it was given; only the palette gets the resolved RGB.
  const COLORREF C = ColorToRGB(Value);
  QPalette P = Widget()->palette();
  P.setColor(QPalette::Window, QColor(GetRValue(C), GetGValue(C), GetBValue(C)));
  Widget()->setPalette(P);
  Widget()->setAutoFillBackground(true);
}

// Applies FPosition once; FPlaced stops later shows from moving a window the user has moved. The
// rules without a branch here leave the window where it is.
void TForm::PlaceAtFirstShow() {
  if (FPlaced) return;
  FPlaced = true;
  TPosition Rule = FPosition;
  // Centring over the main form means the screen for the main form itself.
  const TForm* Main = Application ? Application->MainForm() : nullptr;
  if (Rule == poMainFormCenter && (Main == nullptr || Main == this)) Rule = poScreenCenter;
  if (Rule == poMainFormCenter) {
    // Centres on the main form's outer frame: a main form at 100 that is 800 wide puts a 400 wide
    // form at 100 + 200 = 300. Unlike the screen rules, this one is not held to the desktop's
    // edges.
    const int X = Main->Left() + (Main->Width() - Width()) / 2;
    const int Y = Main->Top() + (Main->Height() - Height()) / 2;
    SetBounds(X, Y, Width(), Height());
  } else if (Rule == poScreenCenter || Rule == poDesktopCenter) {
    QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen) return;
    const QRect Desktop = Screen->virtualGeometry();
    // poScreenCenter uses the size of the primary screen, poDesktopCenter that of the whole
    // virtual desktop, which may span several screens.
    const QRect Area = Rule == poScreenCenter ? Screen->geometry() : Desktop;
    // On a 1920 wide screen an 800 wide form goes to 560. A 2000 wide one would go to -40 and is
    // moved to the desktop's left edge, so its left side stays reachable.
    const TPoint P =
        ScreenCenterPosition(Area.width(), Area.height(), Desktop.left(), Desktop.top(), Width(), Height());
    SetBounds(P.X, P.Y, Width(), Height());
  }
}

void TForm::Show() {
  QWidget* W = Widget();
  if (!W) return;
  // Must be read before PlaceAtFirstShow, which sets FPlaced.
  const bool First = !FPlaced;
  W->winId();  // a native window, so that the frame is known where the platform tells it early
  PlaceAtFirstShow();
  const QSize Placed = W->frameGeometry().size();
  W->show();
  // Some platforms report the frame only once the window is shown: place it again with
  // the real outer size.
  if (First && W->frameGeometry().size() != Placed) {
    // PlaceAtFirstShow returns at once while FPlaced is set, so it is cleared for a second pass.
    // If a form placed as 800 wide turns out to be 816 with its frame, a 1920 wide screen moves it
    // from 560 to 552.
    FPlaced = false;
    PlaceAtFirstShow();
  }
  W->raise();
  W->activateWindow();
  // A form shown again keeps the focus it had; a default is picked only when no control of the
  // form holds it.
  if (!ActiveControl()) {
    // The focusable child with the lowest tab order; the first of equals wins.
    TControl* Focus = nullptr;
    for (TControl* C : Controls())
      if (C->Visible() && C->CanFocus() && C->Widget() && (!Focus || C->TabOrder() < Focus->TabOrder())) Focus = C;
    if (Focus) Focus->Widget()->setFocus(Qt::OtherFocusReason);
  }
}

void TForm::SetOnDropFiles(TDropFilesEvent Value) {
  FOnDropFiles = std::move(Value);
  // An empty handler turns drops off again, so the window takes drags only while there is
  // something to call.
  if (Widget()) Widget()->setAcceptDrops(bool(FOnDropFiles));
}

void TForm::Close() {
  if (Widget()) Widget()->close();
}

void TForm::WindowClosed() {
  // Closing another form only hides it and leaves the loop running.
  if (Application && Application->MainForm() == this) Application->Terminate();
}

// Qt remembers a window's focus widget even while the window is inactive, so this also answers for
// a form in the background. The search goes through the components the form owns; a focus widget
// that belongs to none of them gives nullptr.
TControl* TForm::ActiveControl() const {
  QWidget* Focus = Widget() ? Widget()->focusWidget() : nullptr;
  if (!Focus) return nullptr;
  for (int I = 0; I < ComponentCount(); ++I) {
    auto* C = dynamic_cast<TControl*>(Components(I));
    if (C && C->Widget() == Focus) return C;
  }
  return nullptr;
}

// Handles the form's own settings and leaves other paths to TControl. The result tells whether the
// path was known; ReadProperties turns false into an EReadError.
bool TForm::ReadProperty(const std::string& Path, const TLayoutValue& Value) {
  if (Path == "Caption") {
    SetCaption(ReadString(Value));
  } else if (Path == "ClientWidth") {
    SetClientWidth(ReadInteger(Value));
  } else if (Path == "ClientHeight") {
    SetClientHeight(ReadInteger(Value));
  } else if (Path == "Color") {
    SetColor(ReadColor(Value));
  } else if (Path == "Position") {
    // The index found here is cast to TPosition, so the names must stay in the order of the enum:
    // "poScreenCenter" is at index 4, the value of poScreenCenter. The comparison is
    // case-sensitive.
    static constexpr const char* Names[] = {"poDesigned",        "poDefault",        "poDefaultPosOnly",
                                            "poDefaultSizeOnly", "poScreenCenter",   "poDesktopCenter",
                                            "poMainFormCenter",  "poOwnerFormCenter"};
    const std::string& Ident = ReadIdent(Value);
    auto It = std::find(std::begin(Names), std::end(Names), Ident);
    if (It == std::end(Names)) throw EReadError(msg::SInvalidPropertyValue);
    SetPosition(TPosition(It - std::begin(Names)));
  } else if (Path == "PixelsPerInch" || Path == "TextHeight") {
    // The layout is used at the size it was stored; nothing is scaled.
    ReadInteger(Value);
  } else if (Path == "OldCreateOrder") {
    // Accepted so that a layout that holds it still loads; the value has no effect.
    ReadBoolean(Value);
  } else {
    return TControl::ReadProperty(Path, Value);
  }
  return true;
}

// TForm - reading the stored layout ----------------------------------------------------------

namespace {

// The control classes a layout may name.
TControl* CreateControl(const std::string& ClassName, TComponent* Owner) {
  // A further control class needs its own line here before a layout can name it.
  if (ClassName == "TButton") return new TButton(Owner);
  if (ClassName == "TImage") return new TImage(Owner);
  throw EClassNotFound(Format(msg::SClassNotFound, {ClassName}));
}

}  // namespace

// Must run in the concrete form's constructor: ClassName, PublishedFields and PublishedMethods are
// virtual, and in TForm's own constructor they would still give the base versions.
void TForm::ReadLayout(const TFormResource& Resource) {
  const TLayoutObject Root = ParseLayout(Resource.Text);
  // Checked before anything is applied, so a layout of another class leaves the form unchanged.
  if (!SameText(Root.ClassName, ClassName())) throw EResNotFound(Format(msg::SResNotFound, {Resource.Name}));
  SetName(Root.Name);
  const std::vector<TPublishedField> Fields = PublishedFields();
  const std::vector<TPublishedMethod> Methods = PublishedMethods();
  ReadProperties(this, Root, Methods);
  for (const TLayoutObject& Child : Root.Children) ReadObject(Child, Fields, Methods);
  // Loaded comes after all properties are read and fields bound, first for the form and then for
  // its components, so it can rely on the complete form.
  Loaded();
  for (int I = 0; I < ComponentCount(); ++I) Components(I)->Loaded();
}

// Creates one control, owned and parented by the form, and binds it to the published field of the
// same name. A control that matches no field is still created; a matching field of another class
// is an error.
void TForm::ReadObject(const TLayoutObject& Object, const std::vector<TPublishedField>& Fields,
                       const std::vector<TPublishedMethod>& Methods) {
  // Only one level of controls is supported, so a child that holds children of its own is refused
  // and the first of them is named in the message.
  if (!Object.Children.empty()) throw EReadError(Format(msg::SClassNotFound, {Object.Children.front().ClassName}));
  TControl* Control = CreateControl(Object.ClassName, this);
  Control->SetName(Object.Name);
  Control->SetParent(this);
  for (const TPublishedField& F : Fields)
    if (SameText(F.Name, Object.Name) && !F.Bind(Control)) throw EReadError(Format(msg::SFieldTypeMismatch, {F.Name}));
  ReadProperties(Control, Object, Methods);
}

void TForm::ReadProperties(TComponent* Target, const TLayoutObject& Object,
                           const std::vector<TPublishedMethod>& Methods) {
  for (const auto& [Path, Value] : Object.Properties) {
    bool Known;
    // Names such as "OnClick" are events, whose value names a published method; other paths are
    // properties. Method names match without regard to case.
    if (Path.size() > 2 && Path.compare(0, 2, "On") == 0) {
      const std::string& MethodName = ReadIdent(Value);
      auto It = std::find_if(Methods.begin(), Methods.end(),
                             [&](const TPublishedMethod& M) { return SameText(M.Name, MethodName); });
      if (It == Methods.end()) throw EReadError(Format(msg::SMethodNotFound, {MethodName}));
      Known = Target->ReadEvent(Path, It->Method);
    } else {
      Known = Target->ReadProperty(Path, Value);
    }
    // The message gives the full path, such as "Button1.Foo" for a property Foo that Button1 does
    // not know.
    if (!Known) throw EReadError(Format(msg::SUnknownProperty, {Target->Name() + "." + Path}));
  }
}

// TApplication -------------------------------------------------------------------------------

TApplication::TApplication(int& Argc, char** Argv) : TComponent(nullptr) {
  // When the process already has a Qt application, FQtApplication stays null and that object is
  // not destroyed with this one.
  if (!QCoreApplication::instance()) FQtApplication = std::make_unique<QApplication>(Argc, Argv);
  // The loop must not end because the last window is hidden; ending it is left to Terminate.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // Only the last extension is cut: "paint.v2.exe" gives "paint.v2". The path needs the Qt
  // application to exist.
  FTitle = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
  if (QFile::exists(":/MAINICON.xpm")) QApplication::setWindowIcon(QIcon(":/MAINICON.xpm"));
  QFile Version(":/VERSIONINFO");
  if (Version.open(QIODevice::ReadOnly | QIODevice::Text)) {
    for (const QByteArray& Line : Version.readAll().split('\n')) {
      const qsizetype Eq = Line.indexOf('=');
      // Lines without "=" or with nothing before it are skipped. The first "=" splits, so "Note =
      // a=b" gives the key "Note" and the value "a=b".
      if (Eq > 0)
        FVersionInfo.emplace_back(Line.left(Eq).trimmed().toStdString(), Line.mid(Eq + 1).trimmed().toStdString());
    }
    QCoreApplication::setApplicationVersion(QString::fromStdString(VersionInfo("ProductVersion")));
  }
  Application = this;
}

void TApplication::SetDesktopEntry(const std::string& EntryName, const std::string& WindowClass) {
  QGuiApplication::setDesktopFileName(QString::fromStdString(EntryName));
  // On X11 the class of WM_CLASS is the application's name.
  QCoreApplication::setApplicationName(QString::fromStdString(WindowClass));
}

// Keys match exactly, case included; the first of duplicate keys wins.
std::string TApplication::VersionInfo(const std::string& Key) const {
  for (const auto& [K, V] : FVersionInfo)
    if (K == Key) return V;
  return {};
}

TApplication::~TApplication() {
  // Destroys the forms while Application is still set, which their destructors use, and while the
  // Qt application still exists, since widgets must not outlive it. FQtApplication goes only after
  // this body.
  DestroyComponents();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (InitProc) InitProc();
}

void TApplication::Run() {
  if (!FMainForm) return;
  // Lets Run be called again after an earlier Terminate.
  FTerminated = false;
  FMainForm->Show();
  // Qt ignores exit() before its loop has started. If showing the form led to Terminate, only this
  // flag keeps the loop from starting and never being told to end.
  if (!FTerminated) QApplication::exec();
}

void TApplication::Terminate() {
  FTerminated = true;
  QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

// Appends "." when the last character's code is above that of "." (46): "Disk full" becomes "Disk
// full.", while "Done!" stays, as "!" is 33. By the same rule "Retry?" becomes "Retry?.", as "?"
// is 63. An empty message stays empty.
std::string ExceptionMessageText(const std::string& Message) {
  const QList<uint> Chars = QString::fromStdString(Message).toUcs4();
  if (!Chars.isEmpty() && Chars.back() > uint('.')) return Message + ".";
  return Message;
}

void TApplication::HandleException(TObject*) {
  try {
    // Rethrows the exception being handled to find its type. With none being handled, this would
    // end the program through std::terminate.
    throw;
  } catch (const std::exception& E) {
    ShowException(E);
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}

void TApplication::ShowException(const std::exception& E) {
  QMessageBox Box(QMessageBox::Critical, QString::fromStdString(FTitle),
                  QString::fromStdString(ExceptionMessageText(E.what())), QMessageBox::Ok,
                  FMainForm ? FMainForm->Widget() : nullptr);
  // Blocks the caller in a nested event loop until the box is dismissed, so other events of the
  // program can run meanwhile.
  Box.exec();
}

}  // namespace vcl
