// TQuirn::PrepareVisuals: creates or reuses the visualiser window and fills it in at the start of a run.
// It only writes through the window interface, so it is the same for every toolkit.
#include <string_view>

#include "component/detail/quirn_p.h"
#include "component/quirn.h"
#include "component/run_control.h"
#include "platform/application.h"

namespace quirn {
namespace {

// What follows the last "/" of a path, or the whole path.
std::string_view FileNamePart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

constexpr TVisualsPart kToolbar[] = {TVisualsPart::btnstep,   TVisualsPart::btnpause, TVisualsPart::btnResume,
                                     TVisualsPart::btnReplay, TVisualsPart::btnclose, TVisualsPart::Bevel1};

}  // namespace

void TQuirn::PrepareVisuals() {
  if (!RunControl.VisualsCreated || VisualsForm == nullptr) {
    TVisualsFactory& factory = detail::VisualsFactory();
    if (!factory) return;  // no GUI: the run goes on without a window
    // One window is in use at a time: one that Done hid, or one left behind when a new component
    // reset the shared flags, would otherwise stay alive (and perhaps shown) with no run behind it.
    DestroyVisualsForm();
    VisualsForm = factory(*this);
    VisualsForm->SetPosition(Visualleft, Visualtop);
    RunControl.VisualsCreated = true;
  }
  TVisualsWindow& window = *VisualsForm;
  ShowSettings(window);
  window.ShowAndRaise();
  Application.ProcessMessages();
}

void TQuirn::ShowSettings(TVisualsWindow& window) {
  bool scan = Action == 1 || Action == 3;
  window.SetText(TVisualsText::mainpanel, "Executing...");
  window.SetChecked(TVisualsCheck::matchcheck, MatchQuotes);
  window.SetChecked(TVisualsCheck::filtercheck, FilterQuotes);
  window.SetShown(TVisualsPart::meter, scan);
  window.SetShown(TVisualsPart::Label6, !OutputFile.empty());
  window.SetText(TVisualsText::outsep, ShortString("Output Separator: [") + OutputSeparator + "]");
  window.SetText(TVisualsText::emb, ShortString("Output Embracer: ") + OutputEmbraceChars);
  window.SetText(TVisualsText::Caption, Visualcaption);
  ShortString input("File Input: ");
  ShortString output("File Output: ");
  input += scan ? FileNamePart(Filename) : "None";
  output += scan && !OutputFile.empty() ? FileNamePart(OutputFile) : "None";
  window.SetText(TVisualsText::inputlabel, input);
  window.SetText(TVisualsText::outputlabel, output);
  window.SetChecked(TVisualsCheck::upper, ConvertCase == ccUpper);
  window.SetChecked(TVisualsCheck::lower, ConvertCase == ccLower);
  window.SetText(TVisualsText::pat, ShortString("Pattern: ") + Pattern);
  window.SetText(TVisualsText::sep, ShortString("Separator: [") + FS + "]");
  window.SetEnabled(TVisualsButton::btnResume, scan && StepMode());
  window.SetEnabled(TVisualsButton::btnstep, scan && StepMode());
  window.SetEnabled(TVisualsButton::btnpause, scan && !StepMode());
  for (TVisualsPart part : kToolbar)
    window.SetShown(part, KeepVisuals());
  if (!KeepVisuals()) window.SetHeight(window.Height() - window.ToolbarHeight() + kToolbarGap);
}

}  // namespace quirn
