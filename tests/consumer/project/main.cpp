// SPDX-License-Identifier: MIT
// Tokenizes one line with the installed component and prints the tokens; it includes every installed
// header, so it also proves that they need nothing that is not installed.
#include <cstdint>
#include <iostream>

#include "component/form_description.h"
#include "component/quirn.h"
#include "component/run_control.h"
#include "platform/application.h"
#include "platform/in_out_error.h"

int main() {
  quirn::TQuirn quirn;
  quirn.SetLineText("say \"hello world\" now");
  quirn.MatchQuotes = true;
  quirn.Execute();
  std::cout << quirn.TokenCount() << " tokens: ";
  for (std::int16_t i = 0; i < quirn.TokenCount(); ++i)
    std::cout << (i == 0 ? "" : "|") << quirn.GetToken(i).view();
  std::cout << '\n';
}
