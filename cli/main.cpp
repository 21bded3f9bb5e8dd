// quirn: the command-line tool. Scans a file, tokenizes one line, or tests tokens against a pattern, by
// setting the component's published properties from the options and running it.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/escapes.h"
#include "cli/file_walk.h"
#include "cli/form_file.h"
#include "cli/input_file.h"
#include "cli/json_output.h"
#include "cli/line_output.h"
#include "cli/messages.h"
#include "cli/output_buffer.h"
#include "cli/output_file.h"
#include "cli/parallel_scan.h"
#include "cli/part_scan.h"
#include "cli/progress.h"
#include "cli/standard_descriptors.h"
#include "cli/standard_input.h"
#include "component/form_description.h"
#include "component/quirn.h"
#include "platform/in_out_error.h"
#include "platform/posix_file.h"
#include "platform/system_calls.h"
#include "platform/text_file.h"
#include "platform/utf8.h"

namespace {

using quirn::cli::kIoFailure;
using quirn::cli::kOutputChunk;
using quirn::cli::kUsageError;
using quirn::cli::QuotedName;
using quirn::cli::ShownName;
constexpr std::int64_t kMostJobs = 1024;

// What the command line says; each Option pointer tells whether its option was given.
struct TCommandLine {
  std::string file, line, form, separators, quoteChars, caseName, pattern, output, outputSeparator, embrace;
  std::vector<std::string> tests;
  std::vector<std::string> files;  // FILE...; `file` is the one file of a single scan
  std::optional<bool> showNames;   // -H, -h: the last given counts
  std::int64_t jobs = static_cast<std::int64_t>(quirn::cli::UsableCores());
  bool recursive = false;
  std::int32_t startLine = 0;
  std::int32_t endLine = 0;
  bool matchQuotes = false, filterQuotes = false, overwrite = false, json = false, count = false;

  CLI::Option *fileOpt{}, *lineOpt{}, *formOpt{}, *separatorsOpt{}, *quoteCharsOpt{}, *caseOpt{};
  CLI::Option *patternOpt{}, *outputOpt{}, *outputSeparatorOpt{}, *embraceOpt{}, *testOpt{};
  CLI::Option *startOpt{}, *endOpt{}, *jobsOpt{};
};

// Whether the command scans a list of files (each its own run, with the file names shown) rather than
// the one FILE it has always scanned.
bool ScansFileList(const TCommandLine& cl) {
  return cl.showNames.value_or(false) || quirn::cli::NamesSeveralFiles(cl.files, cl.recursive);
}

constexpr char kDescription[] =
    R"(Splits the lines of a text file into tokens at separator characters, optionally keeping
quoted runs together, converting case and matching a wildcard pattern.

  quirn [OPTIONS] FILE...                            scan each FILE ("-" is standard input)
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
  the file instead (lines ended by CR LF; a relative name is relative to the current directory),
  beside the old one and renamed into its place at the end, so a failure or a signal keeps the old.
  --json prints one JSON object per scanned line; --count prints the totals after the scan. JSON output
  is always UTF-8: each token is decoded as UTF-8 when it is valid UTF-8, otherwise as Windows-1252. A
  --pattern, or a Pattern from --form, makes a scan match and count the matching tokens.

Text:
  A line ends at CR LF, CR or LF. Text that is valid UTF-8 is case-converted by Unicode's simple case
  mapping and matched by characters; other text is taken as Windows-1252 bytes. -F and -Q hold single
  bytes: give an 8-bit code as \xHH.

Several files:
  Each FILE is its own scan with the same settings: quotes, line numbers, --start-line, --end-line and
  percentages start afresh. -r walks each directory FILE in sorted byte order, depth first, without
  following the symbolic links that it finds (a FILE that is a link is followed); it skips FIFOs,
  sockets and devices that it finds; a directory that cannot be read fails with 4. Files are scanned
  on --jobs N cores at once (1 to 1024; default: the cores this process may use; 1: one after another
  on one thread); the output comes in the order of the files, as one scan after another gives it.
  Text lines begin with "FILE:" and JSON objects with "file":"FILE" when several files are given or
  -r walks a directory, or with -H; -h (not --help) leaves them out, the last of the two counts;
  standard input is named "-". --count prints "TOKENS FILE" per file ("TOKENS MATCHES FILE" with a
  pattern) and a last line "TOKENS total", as wc does. --output takes every file's lines, in order,
  without names; it is replaced or kept once, as for one file. A file that fails is reported under
  its name after its output, has no count line, and the other files are still scanned. No progress
  bar is drawn.

One large file:
  With --jobs above 1, a regular file of more than 4 MB (also standard input that is one, from where
  its offset was left, and a large file among several) is opened once and cut after line ends into
  parts of about 1 MB, which the cores scan at once. The output is byte for byte that of -j 1 in every
  mode: quoted runs, line numbers, --start-line, --end-line, Ctrl-Z, percentages and failures all reach
  across the parts as in one scan.

Exit status:
  With several files: 0 when every file was scanned, else the highest status of a failing file below,
  or 4 when the output cannot be written (which ends the scans).
  0   success, also when --output names an existing file that is kept (a warning says so)
  1   FILE does not exist or is a directory, or no --test token matched
  2   FILE has fewer lines than --start-line
  3   a read of FILE failed while a line was read ("File I/O Error")
  4   any other input or output failure, with a message that names the file and what failed: FILE
      cannot be opened or measured (also in a directory that cannot be searched), standard input is
      closed or cannot be read, the --output file is also an input or cannot be created or written,
      standard output cannot be written (the scan stops at the first failed write, also with SIGPIPE
      ignored, and also for --help and --version). A read of FILE that fails while the scan tests for
      the end of FILE also ends here, so a faulty FILE ends with 3 or 4 depending on where the
      failing read falls
  64  bad usage: an unknown option, a bad or empty value, a value longer than 255 characters (also
      in a --form file), a --line longer than the 8192 characters a line keeps, a --form file that
      cannot be read, is not a regular file of at most 1 MiB or is not a form description, "-" given
      twice, or a --jobs outside 1 to 1024

Examples:
  quirn notes.txt                         tokens of each line, joined by commas
  quirn --count -F ' ,' -m data.txt       count the tokens, quoted runs count as one
  quirn -p 'ERR*' -c upper --json log.txt one JSON object per line, with the matches
  quirn -F '\t' -s 2 -e 10 table.tsv      lines 2 to 10 of a TAB-separated file
  cat data.txt | quirn -F '\x2c' -        read standard input
  quirn --count -r notes/ a.txt          count the tokens of every file, and all of them
  quirn -H -p 'ERR*' --json -j 2 *.log    JSON of each file, with its name, on two cores
  quirn --line 'say "hi there" now' -m    tokenize one line
  quirn -p '#*' --test 42 abc 7up         print the tokens that match
  quirn --form saved.txt -F ';' data.txt  stored settings, with the separators overridden
  quirn -o ./out.txt --overwrite --embrace '[]' data.txt   write [token],[token] lines to out.txt
)";

void Describe(CLI::App& app, TCommandLine& cl) {
  app.description(kDescription);
  app.footer(kFooter);
  app.get_formatter()->column_width(34);
  app.set_help_flag("--help", "Print this help message and exit");  // -h is grep's --no-filename
  app.set_version_flag("--version", "quirn " QUIRN_VERSION, "Print the version and exit");

  cl.fileOpt =
      app.add_option("FILE", cl.files, "The text files to scan; \"-\" reads standard input")->type_name("");
  app.add_flag("-r,--recursive", cl.recursive, "Scan the files in each directory FILE and below it");
  app.add_flag_callback(
         "-H,--with-filename", [&cl] { cl.showNames = true; }, "Begin each line with its FILE")
      ->trigger_on_parse();
  app.add_flag_callback(
         "-h,--no-filename", [&cl] { cl.showNames = false; }, "Leave the FILE names out")
      ->trigger_on_parse();
  cl.jobsOpt =
      app.add_option("-j,--jobs", cl.jobs, "Cores to scan on (default: the cores this process may use)")
          ->type_name("N");
  cl.lineOpt =
      app.add_option("--line", cl.line, "Tokenize this one line (at most 8192 characters) instead of a file")
          ->type_name("TEXT");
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
  cl.testOpt->excludes(cl.fileOpt)->excludes(cl.lineOpt);  // the pattern may come from --form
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

// The component keeps these values in 255-character strings (a line in 8192 characters) and would cut a
// longer one without a word. Measured as decoded, since an escape stands for one character.
std::optional<std::string> OverlongValue(const TCommandLine& cl) {
  using quirn::cli::DecodeEscapes;
  constexpr std::size_t kMax = quirn::ShortString::MaxLength;
  const std::pair<const CLI::Option*, const std::string*> values[] = {
      {cl.separatorsOpt, &cl.separators},
      {cl.quoteCharsOpt, &cl.quoteChars},
      {cl.patternOpt, &cl.pattern},
      {cl.outputSeparatorOpt, &cl.outputSeparator},
      {cl.embraceOpt, &cl.embrace}};
  for (const auto& [option, value] : values)
    if (option->count() > 0 && DecodeEscapes(*value).size() > kMax)
      return option->get_name() + ": value longer than 255 characters";
  for (const std::string& token : cl.tests)
    if (DecodeEscapes(token).size() > kMax) return "--test: token longer than 255 characters";
  // A line keeps 8192 characters; the rest of a longer one would be lost without a word.
  if (cl.lineOpt->count() > 0 && DecodeEscapes(cl.line).size() > quirn::TQuirn::LineSize)
    return "--line: value longer than " + std::to_string(quirn::TQuirn::LineSize) + " characters";
  return std::nullopt;
}

// Standard output, collected in large chunks so that lines cost no system call or flush of their own;
// on a pipe or a file the full chunks are written behind the scan.
// When standard output is a pipe, it is widened to hold a whole chunk (as far as the system lets an
// unprivileged process), so that a chunk goes in one write instead of sixteen waits for the reader.
class TOutput : public quirn::cli::TOutputBuffer {
 public:
  TOutput() : TOutputBuffer(STDOUT_FILENO, kOutputChunk, WriteBehind::WhenWorthIt) {
    (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kOutputChunk));  // fails harmlessly elsewhere
  }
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
    out.Append(decoded.view());
    out.Append("\n");
  }
  return Finish(out, matched ? 0 : 1);
}

int RunLine(const TCommandLine& cl, quirn::TQuirn& q) {
  TOutput out;
  q.SetLineText(quirn::cli::DecodeEscapes(cl.line));
  q.Action = 0;
  q.Execute();
  if (cl.json) {
    std::string text = "{\"tokens\":";
    quirn::cli::AppendJsonTokens(text, q);
    text += "}\n";
    out.Append(text);
  } else if (q.TokenCount() > 0) {
    q.BuildOutputLine();
    out.Append(q.OutputLine());
    out.Append("\n");
  }
  return Finish(out, 0);
}

// A scan's output, and what its event handlers collect.
struct TScan {
  TScan(const TCommandLine& commandLine, quirn::TQuirn& component)
      : cl(commandLine),
        q(component),
        matching(cl.patternOpt->count() > 0 || !q.Pattern.empty()),
        // The plain lines are the default output: an output file, --json or --count replaces them.
        printLines(q.OutputFile.empty() && !cl.json && !cl.count) {}
  ~TScan() {
    if (inputFd >= 0) quirn::system::Close(inputFd);  // on the paths that end before CloseInput
  }
  TScan(const TScan&) = delete;
  TScan& operator=(const TScan&) = delete;

  const TCommandLine& cl;
  quirn::TQuirn& q;
  const bool matching;
  const bool printLines;
  TOutput out;
  quirn::cli::TLineSink lineSink{out, q};  // takes the plain lines
  quirn::cli::TOutputFile outputFile;
  int inputFd = -1;  // FILE as OpenInput opened it, for the scan to read
  quirn::cli::TProgressBar progress{stderr};
  std::uint64_t lineMatches = 0;
  std::int16_t errnum = 0;
  std::string errtext;
  std::uint64_t tokens = 0;  // the totals, as TokensScanned and TokensMatched give them
  std::uint64_t matches = 0;
};

// The name the component reads FILE under; standard input gets one here.
std::string InputName(const std::string& file, std::optional<quirn::cli::TStandardInput>& standardInput) {
  if (file != "-") return file;
  standardInput.emplace();
  return standardInput->Name();
}

// OnScan of a scan that prints JSON or shows progress: the line's JSON, then the progress bar.
void PrintScannedLine(TScan& scan) {
  quirn::TQuirn& q = scan.q;
  if (scan.cl.json)
    quirn::cli::AppendJsonLine(scan.out, q, scan.matching ? std::optional(scan.lineMatches) : std::nullopt);
  scan.lineMatches = 0;
  scan.out.FlushIfFull();
  if (scan.out.Failed()) q.Action = 2;  // nobody reads on: end the scan at the top of the next pass
  scan.progress.Tick(q.PercentDone());
}

// The totals come from the component's counts: a scan that nothing watches line by line (no OnScan) is
// taken a block at a time.
void SetScanHandlers(TScan& scan) {
  quirn::TQuirn& q = scan.q;
  if (scan.cl.json) q.OnPatternMatched = [&scan] { ++scan.lineMatches; };
  q.OnError = [&scan](std::int16_t number, quirn::ShortString text) {
    scan.errnum = number;
    scan.errtext = text.str();
  };
  // The plain lines, or the output file's, go to a sink without a handler, so that a scan without
  // progress takes them from the blocks it reads.
  if (scan.printLines) q.OutputSink = &scan.lineSink;
  if (scan.outputFile.Writes()) q.OutputSink = scan.outputFile.Sink(q);
  if (scan.cl.json || scan.progress.Enabled()) q.OnScan = [&scan] { PrintScannedLine(scan); };
}

// Looks at FILE as the scan will read it (LookAtInput), before the output file is made; 0, or the exit
// status of the failure reported. A FIFO named as FILE is opened again by name and waits for its writer,
// as documented.
int OpenInput(TScan& scan, std::string& name) {
  quirn::cli::TInput input = quirn::cli::LookAtInput(name, false);
  if (input.kind == quirn::cli::TInputKind::Failed) {
    std::fprintf(stderr, "quirn: %s\n", input.message.c_str());
    return kIoFailure;
  }
  if (input.kind == quirn::cli::TInputKind::Missing) name.clear();  // the component reports it missing
  scan.inputFd = input.fd;
  return 0;
}

// Closes what OpenInput kept open; throws EInOutError "cannot close NAME" as the scan's own close would.
void CloseInput(TScan& scan, const std::string& name) {
  if (scan.inputFd < 0) return;
  if (quirn::system::Close(std::exchange(scan.inputFd, -1)) != 0)
    quirn::ThrowLastError("cannot close ", name);
}

// A failure that ended Execute: what was printed before it stays, then the message. The output file
// keeps what the scan wrote, unless the input could not even be opened, when the scan makes none.
int ReportScanFailure(TScan& scan, const quirn::EInOutError& error, const std::string& name) {
  if (scan.inputFd >= 0) quirn::system::Close(std::exchange(scan.inputFd, -1));
  scan.progress.Erase();
  scan.out.Finish();
  const std::string message = error.what();
  std::fprintf(stderr, "quirn: %s\n", quirn::cli::ShownMessage(message, name, scan.cl.file).c_str());
  if (message.starts_with("cannot open " + name) || message.starts_with("cannot measure " + name))
    scan.outputFile.Discard();
  try {
    scan.outputFile.Commit();
  } catch (const quirn::EInOutError& commitError) {
    std::fprintf(stderr, "quirn: %s\n", commitError.what());
  }
  return kIoFailure;
}

// The output file put in place after the scan; 0, or the exit status of its failure, reported.
int CommitOutputFile(TScan& scan) {
  try {
    if (scan.errnum == 1) scan.outputFile.Discard();  // FILE was not there: the scan makes no output
    scan.outputFile.Commit();
    return 0;
  } catch (const quirn::EInOutError& error) {
    std::fprintf(stderr, "quirn: %s\n", error.what());
    return kIoFailure;
  }
}

// After Execute: the error the component reported, or the --count totals; the exit status.
int FinishScan(TScan& scan) {
  scan.progress.Erase();
  if (scan.errnum != 0) {
    int outputError = scan.out.Finish();
    std::fprintf(stderr, "quirn: %s: %s\n", ShownName(scan.cl.file).c_str(), scan.errtext.c_str());
    if (int status = CommitOutputFile(scan); status != 0) return status;
    return outputError != 0 ? ReportOutputFailure(outputError) : scan.errnum;
  }
  scan.out.Flush();  // the lines printed come before any message about the output file
  if (int status = CommitOutputFile(scan); status != 0) {
    scan.out.Finish();
    return status;
  }
  if (scan.cl.count) {
    scan.out.Append("File contains " + std::to_string(scan.tokens) + " tokens\n");
    if (scan.matching) scan.out.Append(std::to_string(scan.matches) + " tokens match\n");
  }
  return Finish(scan.out, 0);
}

// The parts of a large regular file that -j lets several cores scan; none where the scan reads it whole.
std::optional<quirn::cli::TPartsPlan> PlanParts(const TScan& scan, const std::string& name,
                                                std::int64_t origin) {
  const bool onlyCounts = scan.cl.count && !scan.cl.json && !scan.outputFile.Writes();
  return quirn::cli::PlanParts(name, origin, static_cast<std::size_t>(scan.cl.jobs), onlyCounts);
}

void ScanParts(TScan& scan, const quirn::cli::TPartsPlan& plan) {
  const quirn::cli::TPartedOutput output{scan.out,
                                         &scan.progress,
                                         scan.matching,
                                         scan.cl.json,
                                         scan.cl.count,
                                         scan.printLines,
                                         static_cast<std::size_t>(scan.cl.jobs)};
  const quirn::cli::TPartedResult result =
      quirn::cli::ScanInParts(plan, scan.q, output, scan.outputFile.Buffer());
  scan.errnum = result.errnum;
  scan.errtext = result.errtext;
  scan.tokens = result.tokens;
  scan.matches = result.matches;
}

// Opens the output file for a scan of `name` (FILE read under that name), unless the scan will report
// FILE missing and make none; the command writes it, so the component gets no OutputFile.
bool OpenOutputFile(TScan& scan, const std::string& name) {
  quirn::TQuirn& q = scan.q;
  if (q.OutputFile.empty()) return true;
  std::vector<std::string> inputs = {name};
  if (scan.cl.file == "-") inputs.push_back("/proc/self/fd/0");
  bool opened = true;
  if (quirn::FileExists(name))
    opened = scan.outputFile.Open(q, inputs);
  else if (!q.OutputOverwrite && quirn::FileExists(q.OutputName()))
    quirn::cli::WarnOutputKept(q.OutputName());
  q.OutputFile = "";
  return opened;
}

int RunScan(const TCommandLine& cl, quirn::TQuirn& q) {
  TScan scan(cl, q);
  std::optional<quirn::cli::TStandardInput> standardInput;
  std::string name;
  try {
    name = InputName(cl.file, standardInput);
    if (name.size() > quirn::ShortString::MaxLength)
      return UsageError("file name longer than 255 characters: " + QuotedName(name));
    if (!standardInput)
      if (int status = OpenInput(scan, name); status != 0) return status;
    if (!OpenOutputFile(scan, name)) return kIoFailure;
    q.Filename = name;
    q.InputDescriptor = scan.inputFd;
    q.Action = scan.matching ? 3 : 1;
    // A regular file on standard input is read from where the caller left it.
    const std::int64_t origin = standardInput ? standardInput->Origin() : 0;
    if (origin != 0) q.ScanPart = quirn::TQuirn::TScanPart{origin, origin};
    if (std::optional<quirn::cli::TPartsPlan> plan = PlanParts(scan, name, origin)) {
      ScanParts(scan, *plan);
    } else {
      SetScanHandlers(scan);
      q.Execute();
      scan.tokens = q.TokensScanned();
      scan.matches = q.TokensMatched();
    }
    CloseInput(scan, name);
  } catch (const quirn::EInOutError& error) {
    return ReportScanFailure(scan, error, name);
  }
  return FinishScan(scan);
}

int RunFileList(const TCommandLine& cl, const quirn::TQuirn& q) {
  quirn::cli::TFileListOptions options{cl.files,
                                       cl.recursive,
                                       cl.patternOpt->count() > 0 || !q.Pattern.empty(),
                                       cl.json,
                                       cl.count,
                                       cl.showNames.value_or(true),
                                       static_cast<std::size_t>(cl.jobs)};
  return quirn::cli::ScanFileList(options, q);
}

// Assigns the properties of the stored form description; 0, or the exit status of a failure.
int LoadForm(const std::string& path, quirn::TQuirn& q) {
  try {
    const quirn::TFormBindings bindings = quirn::ReadForm(quirn::cli::ReadFormText(path), q, {});
    if (bindings.CutStrings.empty()) return 0;
    // The component would keep the first 255 characters: an OutputFile cut so names another file.
    std::fprintf(stderr, "quirn: %s: %s: value longer than 255 characters\n", QuotedName(path).c_str(),
                 bindings.CutStrings.front().c_str());
  } catch (const quirn::EInOutError& error) {
    std::fprintf(stderr, "quirn: %s\n", error.what());
  } catch (const quirn::EFormError& error) {
    std::fprintf(stderr, "quirn: %s: %s\n", QuotedName(path).c_str(), error.what());
  }
  return kUsageError;
}

// A relative output name is relative to the current directory, as for any Unix tool. The component
// places a name without "/" in the program's directory, so such a name gets "./" in front.
int PlaceOutputInCurrentDirectory(quirn::TQuirn& q) {
  if (q.OutputFile.empty() || q.OutputFile.view().find('/') != std::string_view::npos) return 0;
  std::string name = "./" + q.OutputFile.str();
  if (name.size() > quirn::ShortString::MaxLength)
    return UsageError("file name longer than 255 characters: " + QuotedName(name));
  q.OutputFile = name;
  return 0;
}

int Run(const TCommandLine& cl) {
  quirn::TQuirn q;
  if (cl.formOpt->count() > 0)
    if (int status = LoadForm(cl.form, q); status != 0) return status;
  q.SetVisuals(false);  // a terminal tool has no visualiser; this also turns KeepVisuals and StepMode off
  ApplyOptions(cl, q);
  if (int status = PlaceOutputInCurrentDirectory(q); status != 0) return status;
  if (cl.testOpt->count() > 0 && cl.patternOpt->count() == 0 && q.Pattern.empty())
    return UsageError("--test needs --pattern, or a Pattern from --form");
  if (cl.testOpt->count() > 0) return RunTests(cl, q);
  if (cl.lineOpt->count() > 0) return RunLine(cl, q);
  if (ScansFileList(cl)) return RunFileList(cl, q);
  return RunScan(cl, q);
}

// The usage errors that the parser cannot see; 0 when the values are usable.
int CheckValues(const TCommandLine& cl) {
  if (cl.fileOpt->count() == 0 && cl.lineOpt->count() == 0 && cl.testOpt->count() == 0)
    return UsageError("no FILE given");
  if (int status = CheckSingleByteOptions(cl); status != 0) return status;
  if (cl.jobs < 1 || cl.jobs > kMostJobs) return UsageError("--jobs: N must be 1 to 1024");
  for (const CLI::Option* option : {cl.jobsOpt, cl.startOpt, cl.endOpt, cl.outputOpt}) {
    const std::vector<std::string>& given = option->results();
    if (std::find(given.begin(), given.end(), std::string()) != given.end())
      return UsageError(option->get_name() + ": empty value");
  }
  if (std::count(cl.files.begin(), cl.files.end(), "-") > 1) return UsageError("\"-\" given more than once");
  // The component keeps file names in 255-character strings; a longer one would name another file.
  std::vector<const std::string*> names = {&cl.output};
  for (const std::string& file : cl.files)
    names.push_back(&file);
  for (const std::string* name : names)
    if (name->size() > quirn::ShortString::MaxLength)
      return UsageError("file name longer than 255 characters: " + QuotedName(*name));
  if (std::optional<std::string> problem = OverlongValue(cl)) return UsageError(*problem);
  return 0;
}

// --help and --version; a failed write of them fails as any output does.
int PrintHelpOrVersion(const CLI::App& app, const CLI::ParseError& request) {
  const int status = app.exit(request);
  std::cout.flush();
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && std::cout.good()) return status;
  return ReportOutputFailure(errno != 0 ? errno : EIO);
}

}  // namespace

int main(int argc, char** argv) {
  // A part's output takes a few megabytes, freed once written: kept in the heap for the next part, rather
  // than mapped and unmapped each time, the buffers cost no page faults after the first parts.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  quirn::cli::ReserveStandardDescriptors();
  CLI::App app("", "quirn");
  TCommandLine cl;
  Describe(app, cl);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return PrintHelpOrVersion(app, error);
    return UsageError(error.what());
  }
  if (cl.files.size() == 1) cl.file = cl.files.front();
  if (int status = CheckValues(cl); status != 0) return status;
  try {
    return Run(cl);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quirn: %s\n", error.what());
    return kIoFailure;
  }
}
