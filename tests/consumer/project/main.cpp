// Tokenizes one line with the installed component and prints the tokens.
#include <cstdint>
#include <iostream>

#include "component/quirn.h"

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
