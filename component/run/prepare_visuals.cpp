// TQuirnPrivate::PrepareVisuals: creates or reuses the visualiser window and fills it in at the start of a
// run. It only writes through the window interface, so it is the same for every toolkit.
#include <string_view>

#include "component/quirn.h"
#include "component/quirn_p.h"
#include "component/run_control.h"
#include "platform/application.h"

namespace quirn::detail {
namespace {

// What follows the last "/" of a path, or the whole path.
std::string_view FileNamePart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr TVisualsPart kToolbar[] = {TVisualsPart::btnstep,   TVisualsPart::btnpause, TVisualsPart::btnResume,
                                     TVisualsPart::btnReplay, TVisualsPart::btnclose, TVisualsPart::Bevel1};

}  // namespace

void TQuirnPrivate::PrepareVisuals() {
  if (!VisualsCreated || VisualsForm == nullptr) {
    TVisualsFactory& factory = VisualsFactory();
    if (!factory) return;  // no GUI: the run goes on without a window
    // One window is in use at a time: one that Done hid, or one left behind when a new component
    // reset the shared flags, would otherwise stay alive (and perhaps shown) with no run behind it.
    DestroyVisualsForm();
    VisualsForm = factory(q);
    VisualsForm->SetPosition(q.Visualleft, q.Visualtop);
    VisualsCreated = true;
  }
  TVisualsWindow& window = *VisualsForm;
  TakeOverWindow(window);
  ShowSettings(window);
  window.ShowAndRaise();
  Application.ProcessMessages();
}

// The window shows this run from now on. One that showed another run in progress (this run is nested
// in it) offers no Replay during this run: that was the other run's.
void TQuirnPrivate::TakeOverWindow(TVisualsWindow& window) noexcept {
  TRunControl* shown = window.ShownRun();
  if (shown == &run->flags) return;  // a replay
  run->windowShownBefore = shown;
  window.SetShownRun(&run->flags);
  if (shown != nullptr) window.SetEnabled(TVisualsButton::btnReplay, false);
}

void TQuirnPrivate::ShowSettings(TVisualsWindow& window) {
  bool scan = q.Action == 1 || q.Action == 3;
  window.SetText(TVisualsText::mainpanel, "Executing...");
  window.SetChecked(TVisualsCheck::matchcheck, q.MatchQuotes);
  window.SetChecked(TVisualsCheck::filtercheck, q.FilterQuotes);
  window.SetShown(TVisualsPart::meter, scan);
  window.SetShown(TVisualsPart::Label6, !q.OutputFile.empty());
  window.SetText(TVisualsText::outsep, ShortString("Output Separator: [") + q.OutputSeparator + "]");
  window.SetText(TVisualsText::emb, ShortString("Output Embracer: ") + q.OutputEmbraceChars);
  window.SetText(TVisualsText::Caption, q.Visualcaption);
  ShortString input("File Input: ");
  ShortString output("File Output: ");
  input += scan ? FileNamePart(q.Filename) : "None";
  output += scan && !q.OutputFile.empty() ? FileNamePart(q.OutputFile) : "None";
  window.SetText(TVisualsText::inputlabel, input);
  window.SetText(TVisualsText::outputlabel, output);
  window.SetChecked(TVisualsCheck::upper, q.ConvertCase == ccUpper);
  window.SetChecked(TVisualsCheck::lower, q.ConvertCase == ccLower);
  window.SetText(TVisualsText::pat, ShortString("Pattern: ") + q.Pattern);
  window.SetText(TVisualsText::sep, ShortString("Separator: [") + q.FS + "]");
  window.SetEnabled(TVisualsButton::btnResume, scan && stepMode);
  window.SetEnabled(TVisualsButton::btnstep, scan && stepMode);
  window.SetEnabled(TVisualsButton::btnpause, scan && !stepMode);
  for (TVisualsPart part : kToolbar)
    window.SetShown(part, keepVisuals);
  if (!keepVisuals) window.SetHeight(window.Height() - window.ToolbarHeight() + kToolbarGap);
}

}  // namespace quirn::detail
