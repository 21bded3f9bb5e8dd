// quirn: the command-line tool. Scans a file, tokenizes one line, or tests tokens against a pattern, by
// setting the component's published properties from the options and running it.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/escapes.h"
#include "cli/json_output.h"
#include "cli/progress.h"
#include "cli/standard_input.h"
#include "component/form_description.h"
#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "platform/text_file.h"
#include "platform/utf8.h"

namespace {

constexpr int kIoFailure = 4;
constexpr int kUsageError = 64;
constexpr std::size_t kOutputChunk = std::size_t{1} << 20;

// What the command line says; each Option pointer tells whether its option was given.
struct TCommandLine {
  std::string file, line, form, separators, quoteChars, caseName, pattern, output, outputSeparator, embrace;
  std::vector<std::string> tests;
  std::int32_t startLine = 0;
  std::int32_t endLine = 0;
  bool matchQuotes = false, filterQuotes = false, overwrite = false, json = false, count = false;

  CLI::Option *fileOpt{}, *lineOpt{}, *formOpt{}, *separatorsOpt{}, *quoteCharsOpt{}, *caseOpt{};
  CLI::Option *patternOpt{}, *outputOpt{}, *outputSeparatorOpt{}, *embraceOpt{}, *testOpt{};
  CLI::Option *startOpt{}, *endOpt{};
};

constexpr char kDescription[] =
    R"(Splits the lines of a text file into tokens at separator characters, optionally keeping
quoted runs together, converting case and matching a wildcard pattern.

  quirn [OPTIONS] FILE                               scan FILE ("-" is standard input)
  quirn [OPTIONS] --line TEXT                        tokenize one line
  quirn [OPTIONS] --pattern PATTERN --test TOKEN...  test tokens against the pattern
)";

constexpr char kFooter[] = R"(Escapes:
  The values of -F, -Q, --output-separator, --embrace, --line, --pattern and of the --test tokens take
  \t, \n, \r, \\ and \xHH (any byte); a backslash before anything else stays as it is.

Patterns:
  ? any character, # a digit, * any run of characters, [abc] [a-z] [!a] a character class.

Output:
  By default every scanned line that yields tokens is printed as its tokens joined by the output
  separator (","), each embraced by the first two --embrace characters, ended by LF. --output writes
  the file instead (lines ended by CR LF; a name without "/" is placed in the program's directory, so
  write ./NAME for the current one). --json prints one JSON object per scanned line; --count prints
  the totals after the scan. JSON output is always UTF-8: each token is decoded as UTF-8 when it is
  valid UTF-8, otherwise as Windows-1252.

Text:
  A line ends at CR LF, CR or LF. Text that is valid UTF-8 is case-converted by Unicode's simple case
  mapping and matched by characters; other text is taken as Windows-1252 bytes. -F and -Q hold single
  bytes: give an 8-bit code as \xHH.

Exit status:
  0 success; 1 FILE does not exist, or no --test token matched; 2 FILE has fewer lines than
  --start-line; 3 a line of FILE could not be read; 4 another input or output failure;
  64 bad usage.

Examples:
  quirn notes.txt                         tokens of each line, joined by commas
  quirn --count -F ' ,' -m data.txt       count the tokens, quoted runs count as one
  quirn -p 'ERR*' -c upper --json log.txt one JSON object per line, with the matches
  quirn -F '\t' -s 2 -e 10 table.tsv      lines 2 to 10 of a TAB-separated file
  cat data.txt | quirn -F '\x2c' -        read standard input
  quirn --line 'say "hi there" now' -m    tokenize one line
  quirn -p '#*' --test 42 abc 7up         print the tokens that match
  quirn --form saved.txt -F ';' data.txt  stored settings, with the separators overridden
  quirn -o ./out.txt --overwrite --embrace '[]' data.txt   write [token],[token] lines to out.txt
)";

void Describe(CLI::App& app, TCommandLine& cl) {
  app.description(kDescription);
  app.footer(kFooter);
  app.get_formatter()->column_width(34);
  app.set_version_flag("--version", "quirn " QUIRN_VERSION, "Print the version and exit");

  cl.fileOpt =
      app.add_option("FILE", cl.file, "The text file to scan; \"-\" reads standard input")->type_name("");
  cl.lineOpt =
      app.add_option("--line", cl.line, "Tokenize this one line instead of a file")->type_name("TEXT");
  cl.testOpt = app.add_option("--test", cl.tests, "Print each token that matches --pattern")
                   ->type_name("TOKEN")
                   ->expected(1, -1);
  cl.formOpt =
      app.add_option("--form", cl.form, "Load a stored form description first; the other options override it")
          ->type_name("FILE");
  cl.separatorsOpt =
      app.add_option("-F,--separators", cl.separators, "Separator characters (default: space and TAB)")
          ->type_name("CHARS");
  cl.quoteCharsOpt =
      app.add_option("-Q,--quote-chars", cl.quoteChars, "Quote characters (default: \")")->type_name("CHARS");
  app.add_flag("-m,--match-quotes", cl.matchQuotes, "Keep a quoted run, separators included, as one token");
  app.add_flag("-f,--filter-quotes", cl.filterQuotes, "With -m, remove the quote characters from tokens");
  cl.caseOpt = app.add_option("-c,--case", cl.caseName, "Convert each line's case before tokenizing")
                   ->check(CLI::IsMember({"none", "upper", "lower"}))
                   ->type_name("MODE");
  cl.startOpt =
      app.add_option("-s,--start-line", cl.startLine, "First line to scan (0 counts as 1)")->type_name("N");
  cl.endOpt = app.add_option("-e,--end-line", cl.endLine, "Last line to scan (0: the end of the file)")
                  ->type_name("N");
  cl.patternOpt =
      app.add_option("-p,--pattern", cl.pattern, "Wildcard pattern; a scan then counts the tokens that match")
          ->type_name("PATTERN");
  cl.outputOpt =
      app.add_option("-o,--output", cl.output, "Write the output to FILE (CR LF) instead of standard output")
          ->type_name("FILE");
  app.add_flag("--overwrite", cl.overwrite,
               "Let --output replace an existing file (else nothing is written)");
  cl.outputSeparatorOpt = app.add_option("--output-separator", cl.outputSeparator,
                                         "Text between the tokens of an output line (default: \",\")")
                              ->type_name("TEXT");
  cl.embraceOpt = app.add_option("--embrace", cl.embrace, "Two characters written around each output token")
                      ->type_name("CHARS");
  app.add_flag("--json", cl.json, "Print one JSON object per scanned line (JSON Lines)");
  app.add_flag("--count", cl.count, "After the scan, print how many tokens the file holds (and match)");

  cl.lineOpt->excludes(cl.fileOpt);
  cl.testOpt->excludes(cl.fileOpt)->excludes(cl.lineOpt)->needs(cl.patternOpt);
  app.get_option("--count")->excludes(cl.lineOpt)->excludes(cl.testOpt);
  app.get_option("--json")->excludes(cl.testOpt);
}

int UsageError(const std::string& problem) {
  std::fprintf(stderr, "quirn: %s\nRun 'quirn --help' for more information.\n", problem.c_str());
  return kUsageError;
}

// The first multi-byte UTF-8 character of an option value, or empty: separators and quote characters are
// single bytes, and such a character would be split into bytes that each act alone.
std::string_view FirstMultiByteCharacter(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    char32_t code = 0;
    std::size_t length = quirn::DecodeUtf8(value.data() + i, value.size() - i, code);
    if (length > 1) return value.substr(i, length);
  }
  return {};
}

// A usage error for -F or -Q values that hold a multi-byte character; 0 when they hold none.
int CheckSingleByteOptions(const TCommandLine& cl) {
  for (const auto& [option, value] :
       {std::pair{cl.separatorsOpt, &cl.separators}, std::pair{cl.quoteCharsOpt, &cl.quoteChars}}) {
    if (option->count() == 0) continue;
    std::string_view character = FirstMultiByteCharacter(*value);
    if (character.empty()) continue;
    return UsageError(option->get_name() + ": '" + std::string(character) +
                      "' is a multi-byte UTF-8 character, but separators and quote characters are single "
                      "bytes; give an 8-bit code as \\xHH");
  }
  return 0;
}

// Standard output, collected in large chunks so that lines cost no system call or flush of their own.
class TOutput {
 public:
  std::string text;

  TOutput() { text.reserve(kOutputChunk + 64 * 1024); }
  void FlushIfFull() {
    if (text.size() >= kOutputChunk) Flush();
  }
  void Flush() {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && error_ == 0)
      error_ = errno;
    text.clear();
  }
  // Flushes everything; the error number of the first failed write, or 0.
  int Finish() {
    Flush();
    if (std::fflush(stdout) != 0 && error_ == 0) error_ = errno;
    return error_;
  }

 private:
  int error_ = 0;
};

int ReportOutputFailure(int error) {
  std::fprintf(stderr, "quirn: standard output: %s\n", std::strerror(error));
  return kIoFailure;
}

int Finish(TOutput& out, int status) {
  int error = out.Finish();
  return error != 0 ? ReportOutputFailure(error) : status;
}

// Properties from the command line, over whatever the form description set.
void ApplyOptions(const TCommandLine& cl, quirn::TQuirn& q) {
  using quirn::cli::DecodeEscapes;
  if (cl.separatorsOpt->count() > 0) q.FS = DecodeEscapes(cl.separators);
  if (cl.quoteCharsOpt->count() > 0) q.QuoteChars = DecodeEscapes(cl.quoteChars);
  if (cl.matchQuotes) q.MatchQuotes = true;
  if (cl.filterQuotes) q.FilterQuotes = true;
  if (cl.caseOpt->count() > 0)
    q.ConvertCase = cl.caseName == "upper"   ? quirn::ccUpper
                    : cl.caseName == "lower" ? quirn::ccLower
                                             : quirn::ccNone;
  if (cl.startOpt->count() > 0) q.StartLine = cl.startLine;
  if (cl.endOpt->count() > 0) q.EndLine = cl.endLine;
  if (cl.patternOpt->count() > 0) q.Pattern = DecodeEscapes(cl.pattern);
  if (cl.outputOpt->count() > 0) q.OutputFile = cl.output;
  if (cl.overwrite) q.OutputOverwrite = true;
  if (cl.outputSeparatorOpt->count() > 0) q.OutputSeparator = DecodeEscapes(cl.outputSeparator);
  if (cl.embraceOpt->count() > 0) q.OutputEmbraceChars = DecodeEscapes(cl.embrace);
}

int RunTests(const TCommandLine& cl, quirn::TQuirn& q) {
  TOutput out;
  bool matched = false;
  for (const std::string& token : cl.tests) {
    quirn::ShortString decoded(quirn::cli::DecodeEscapes(token));
    if (!q.MatchPattern(decoded)) continue;
    matched = true;
    out.text += decoded.view();
    out.text.push_back('\n');
  }
  return Finish(out, matched ? 0 : 1);
}

int RunLine(const TCommandLine& cl, quirn::TQuirn& q) {
  TOutput out;
  q.SetLineText(quirn::cli::DecodeEscapes(cl.line));
  q.Action = 0;
  q.Execute();
  if (cl.json) {
    out.text += "{\"tokens\":";
    quirn::cli::AppendJsonTokens(out.text, q);
    out.text += "}\n";
  } else if (q.TokenCount() > 0) {
    q.BuildOutputLine();
    out.text += q.OutputLine();
    out.text.push_back('\n');
  }
  return Finish(out, 0);
}

// What the event handlers of a scan collect.
struct TScanState {
  std::uint64_t tokens = 0;
  std::uint64_t matches = 0;
  std::uint64_t lineMatches = 0;
  std::int16_t errnum = 0;
  std::string errtext;
};

int RunScan(const TCommandLine& cl, quirn::TQuirn& q) {
  const std::string& shownName = cl.file;
  bool matching = cl.patternOpt->count() > 0;
  // The plain lines are the default output: an output file, --json or --count replaces them.
  bool printLines = q.OutputFile.empty() && !cl.json && !cl.count;
  TOutput out;
  TScanState state;
  quirn::cli::TProgressBar progress(stderr);
  try {
    std::optional<quirn::cli::TStandardInput> standardInput;
    if (cl.file == "-") standardInput.emplace();
    std::string name = standardInput ? standardInput->Name() : cl.file;
    if (name.size() > quirn::ShortString::MaxLength)
      return UsageError("file name longer than 255 characters: " + name);
    q.Filename = name;
    q.Action = matching ? 3 : 1;
    q.OnPatternMatched = [&state] {
      ++state.lineMatches;
      ++state.matches;
    };
    q.OnError = [&state](std::int16_t number, quirn::ShortString text) {
      state.errnum = number;
      state.errtext = text.str();
    };
    if (!printLines && !cl.json && !progress.Enabled()) {
      // Counting alone: the leanest handler, since it runs once per line.
      q.OnScan = [&] { state.tokens += static_cast<std::uint64_t>(q.TokenCount()); };
    } else {
      q.OnScan = [&] {
        state.tokens += static_cast<std::uint64_t>(q.TokenCount());
        if (printLines && q.TokenCount() > 0) {
          q.BuildOutputLine();
          out.text += q.OutputLine();
          out.text.push_back('\n');
        }
        if (cl.json) {
          out.text += "{\"line\":";
          out.text += std::to_string(q.LineNumber());
          out.text += ",\"tokens\":";
          quirn::cli::AppendJsonTokens(out.text, q);
          if (matching) {
            out.text += ",\"matches\":";
            out.text += std::to_string(state.lineMatches);
          }
          out.text += ",\"percent\":";
          out.text += std::to_string(q.PercentDone());
          out.text += "}\n";
        }
        state.lineMatches = 0;
        out.FlushIfFull();
        progress.Tick(q.PercentDone());
      };
    }
    // The component keeps an existing output file unless told otherwise, and says nothing about it.
    if (!q.OutputFile.empty() && !q.OutputOverwrite && quirn::FileExists(q.OutputName()))
      std::fprintf(stderr, "quirn: %s: exists, not replaced (use --overwrite)\n", q.OutputName().c_str());
    q.Execute();
  } catch (const quirn::EInOutError& error) {
    progress.Erase();
    out.Finish();
    std::fprintf(stderr, "quirn: %s: %s\n", shownName.c_str(), error.code().message().c_str());
    return kIoFailure;
  }
  progress.Erase();
  if (state.errnum != 0) {
    int outputError = out.Finish();
    std::fprintf(stderr, "quirn: %s: %s\n", shownName.c_str(), state.errtext.c_str());
    return outputError != 0 ? ReportOutputFailure(outputError) : state.errnum;
  }
  if (cl.count) {
    out.text += "File contains " + std::to_string(state.tokens) + " tokens\n";
    if (matching) out.text += std::to_string(state.matches) + " tokens match\n";
  }
  return Finish(out, 0);
}

int Run(const TCommandLine& cl) {
  quirn::TQuirn q;
  if (cl.formOpt->count() > 0) {
    try {
      quirn::ReadFormFile(cl.form, q, {});
    } catch (const quirn::EFormError& error) {
      std::fprintf(stderr, "quirn: %s: %s\n", cl.form.c_str(), error.what());
      return kUsageError;
    }
  }
  q.SetVisuals(false);  // a terminal tool has no visualiser; this also turns KeepVisuals and StepMode off
  ApplyOptions(cl, q);
  if (cl.testOpt->count() > 0) return RunTests(cl, q);
  if (cl.lineOpt->count() > 0) return RunLine(cl, q);
  return RunScan(cl, q);
}

}  // namespace

int main(int argc, char** argv) {
  static char stdoutBuffer[kOutputChunk];
  std::setvbuf(stdout, stdoutBuffer, _IOFBF, sizeof stdoutBuffer);
  CLI::App app("", "quirn");
  TCommandLine cl;
  Describe(app, cl);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    return UsageError(error.what());
  }
  if (cl.fileOpt->count() == 0 && cl.lineOpt->count() == 0 && cl.testOpt->count() == 0)
    return UsageError("no FILE given");
  if (int status = CheckSingleByteOptions(cl); status != 0) return status;
  // The component keeps file names in 255-character strings; a longer one would name another file.
  for (const std::string* name : {&cl.file, &cl.output})
    if (name->size() > quirn::ShortString::MaxLength)
      return UsageError("file name longer than 255 characters: " + *name);
  try {
    return Run(cl);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quirn: %s\n", error.what());
    return kIoFailure;
  }
}
