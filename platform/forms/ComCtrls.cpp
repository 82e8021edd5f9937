/*
 * Wraps Qt's slider and status bar as controls. The track bar keeps no copy of its numbers: they
 * live in the slider, whose valueChanged signal leads to FOnChange. The status bar keeps the
 * panels and their text itself, and a text change goes from the panel through PanelChanged to a
 * label found by its index.
 */
#include "forms/ComCtrls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>

#include "forms/Events.h"

namespace vcl {

// TTrackBar ----------------------------------------------------------------------------------

namespace {
QSlider* Slider(QWidget* W) { return static_cast<QSlider*>(W); }
}  // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TControl(AOwner, new QSlider(Qt::Horizontal)) {
  QSlider* S = Slider(Widget());
  S->setFocusPolicy(Qt::StrongFocus);
  S->setRange(0, 10);
  QObject::connect(S, &QSlider::valueChanged, [this] {
    RunEvent(this, [this] {
      if (FOnChange) FOnChange(this);
    });
  });
}

int TTrackBar::Min() const { return Widget() ? Slider(Widget())->minimum() : 0; }
int TTrackBar::Max() const { return Widget() ? Slider(Widget())->maximum() : 0; }
int TTrackBar::Position() const { return Widget() ? Slider(Widget())->value() : 0; }

void TTrackBar::SetRange(int AMin, int AMax) {
  if (!Widget()) return;
  // A narrower range can move the value: at Position 10, a range of 0 to 5 makes it 5. The blocker
  // keeps that from running OnChange.
  const QSignalBlocker Quiet(Widget());
  Slider(Widget())->setRange(AMin, AMax);
}

void TTrackBar::SetPosition(int Value) {
  if (!Widget()) return;
  const QSignalBlocker Quiet(Widget());
  Slider(Widget())->setValue(Value);
}

// TStatusBar ---------------------------------------------------------------------------------

TStatusBar::TStatusBar(TComponent* AOwner) : TControl(AOwner, new QStatusBar) {
  static_cast<QStatusBar*>(Widget())->setSizeGripEnabled(false);
}

TStatusBar::~TStatusBar() = default;

TStatusPanel* TStatusBar::AddPanel(int Width) {
  // The index is the size before the push, so the first panel gets 0. The label below uses size
  // minus one, after the push, to arrive at the same number.
  FPanels.push_back(std::unique_ptr<TStatusPanel>(new TStatusPanel(this, int(FPanels.size()), Width)));
  if (auto* Bar = static_cast<QStatusBar*>(Widget())) {
    auto* Label = new QLabel;
    Label->setObjectName(QString("Panel%1").arg(FPanels.size() - 1));
    if (Width > 0) Label->setFixedWidth(Width);
    // Stretch 1 lets a panel of Width 0 grow into free room; fixed ones get 0.
    Bar->addWidget(Label, Width > 0 ? 0 : 1);
  }
  return FPanels.back().get();
}

void TStatusPanel::SetText(const std::string& Value) {
  FText = Value;
  FBar->PanelChanged(FIndex);
}

void TStatusBar::PanelChanged(int Index) {
  if (!Widget()) return;
  if (auto* Label = Widget()->findChild<QLabel*>(QString("Panel%1").arg(Index)))
    Label->setText(QString::fromStdString(FPanels[size_t(Index)]->Text()));
}

}  // namespace vcl
