// SPDX-License-Identifier: MIT
// The bindings of the parts: TPartPlan as quirn._quirn._PartPlan, the part scans of a scanner, and the
// line reader. Parts, starts and ends cross as plain tuples, which quirn/_parts.py names.
#include "python/part_binding.h"

#include <fcntl.h>
#include <pybind11/stl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/json_output.h"
#include "python/line_reader.h"
#include "python/part_scans.h"

namespace py = pybind11;

namespace quirn::python {
namespace {

using TStartTuple = std::tuple<std::int32_t, std::int64_t, bool>;
using TFailureTuple = std::tuple<std::int16_t, std::string, int, std::string>;
using TEndTuple = std::tuple<std::int32_t, std::int64_t, bool, bool, std::optional<TFailureTuple>,
                             std::uint64_t, std::uint64_t>;
using TPartTuple = std::tuple<std::int64_t, std::int64_t>;

// Field order is the contract with Python: lines before, bytes read before, in quote. StartTuple
// writes the same order, so both must change together.
TPartPlan::TPartStart StartFrom(const TStartTuple& start) {
  return {std::get<0>(start), std::get<1>(start), std::get<2>(start)};
}
TStartTuple StartTuple(const TPartPlan::TPartStart& start) {
  return {start.LinesBefore, start.BytesReadBefore, start.InQuote};
}

// Inverse of EndTuple. Neighbouring fields share types, the two flags and the two token counts, so
// a changed order would compile and silently swap values.
TPartPlan::TPartEnd EndFrom(const TEndTuple& tuple) {
  TPartPlan::TPartEnd end;
  // The fifth place is skipped here because it is an optional tuple of its own. When it is None,
  // end.Failure keeps its default value.
  std::tie(end.LineNumber, end.BytesRead, end.InQuote, end.ReachedEnd, std::ignore, end.TokensScanned,
           end.TokensMatched) = tuple;
  if (const auto& failure = std::get<4>(tuple))
    std::tie(end.Failure.Errnum, end.Failure.Errtext, end.Failure.ErrorCode, end.Failure.Operation) =
        *failure;
  return end;
}
// Absence stands for success, so Python tests for None instead of reading an error number.
std::optional<TFailureTuple> FailureTuple(const TPartPlan::TPartFailure& failure) {
  if (!failure.Happened()) return std::nullopt;
  return TFailureTuple{failure.Errnum, failure.Errtext, failure.ErrorCode, failure.Operation};
}
TEndTuple EndTuple(const TPartPlan::TPartEnd& end) {
  return {end.LineNumber,    end.BytesRead,    end.InQuote, end.ReachedEnd, FailureTuple(end.Failure),
          end.TokensScanned, end.TokensMatched};
}

// Each tuple is a begin and an end offset, kept in the order given; the plan's part indexes are
// positions in this list.
std::vector<TPartPlan::TPart> PartsFrom(const std::vector<TPartTuple>& tuples) {
  std::vector<TPartPlan::TPart> parts;
  for (const auto& [begin, end] : tuples)
    parts.push_back({begin, end});
  return parts;
}
std::vector<TPartTuple> PartTuples(const std::vector<TPartPlan::TPart>& parts) {
  std::vector<TPartTuple> tuples;
  for (const TPartPlan::TPart& part : parts)
    tuples.emplace_back(part.Begin, part.End);
  return tuples;
}

// The parts of a regular file's text, cut by the plan's rule; None when the file cannot be read here.
std::optional<std::vector<TPartTuple>> CutFile(const py::bytes& path, std::int64_t origin, std::int64_t size,
                                               std::int64_t partSize) {
  const std::string name = path;
  // Declared outside the unlocked block, because the tuples for Python are made from it
  // afterwards. The early return inside the block is fine too: the guard takes the GIL back on the
  // way out, and nullopt involves no Python object.
  std::optional<std::vector<TPartPlan::TPart>> parts;
  {
    py::gil_scoped_release unlocked;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    parts = TPartPlan::CutAtLineEnds(fd, origin, size, partSize);
    ::close(fd);
  }
  if (!parts) return std::nullopt;
  return PartTuples(*parts);
}

// These words are what Python code compares with, so renaming one changes the interface. The
// switch has no default, which lets a compiler warn when a verdict is added; the last return is
// reached only by a value outside the four.
const char* VerdictName(TPartPlan::TVerdict verdict) {
  switch (verdict) {
    case TPartPlan::TVerdict::Scan:
      return "scan";
    case TPartPlan::TVerdict::Waiting:
      return "waiting";
    case TPartPlan::TVerdict::Accepted:
      return "accepted";
    case TPartPlan::TVerdict::Ended:
      return "ended";
  }
  return "";
}

// The plan's methods run with the GIL held, so calls from several Python threads on one plan take
// turns. Only _cut_at_line_ends, which reads a file and touches no plan, releases it. A caller
// follows the steps of TLineReader: survey the parts, ask for a start, scan from it, hand back the
// end and look at the verdict.
void BindPartPlan(py::module_& m) {
  py::class_<TPartPlan>(m, "_PartPlan")
      .def(py::init([](std::int32_t startLine, std::int32_t endLine, bool numbersShown, std::int64_t origin,
                       std::int64_t inputSize, const std::vector<TPartTuple>& parts) {
             return TPartPlan({startLine, endLine, numbersShown}, origin, inputSize, PartsFrom(parts));
           }),
           py::arg("start_line"), py::arg("end_line"), py::arg("numbers_shown"), py::arg("origin"),
           py::arg("input_size"), py::arg("parts"))
      .def_static("_cut_at_line_ends", &CutFile, py::arg("path"), py::arg("origin"), py::arg("size"),
                  py::arg("part_size"))
      .def_property_readonly("origin", &TPartPlan::Origin)
      .def_property_readonly("input_size", &TPartPlan::InputSize)
      .def_property_readonly("needs_survey", &TPartPlan::NeedsSurvey)
      .def_property_readonly("finished", &TPartPlan::Finished)
      .def_property_readonly("accepted_count", &TPartPlan::AcceptedCount)
      .def_property_readonly("tokens_scanned", &TPartPlan::TokensScanned)
      .def_property_readonly("tokens_matched", &TPartPlan::TokensMatched)
      .def_property_readonly("_parts", [](const TPartPlan& plan) { return PartTuples(plan.Parts()); })
      .def_property_readonly("_settings",
                             [](const TPartPlan& plan) {
                               // The reference is into the plan, but std::tuple deduces plain
                               // value types, so the result is a copy that doesn't depend on the
                               // plan's lifetime.
                               const TPartPlan::TSettings& s = plan.Settings();
                               return std::tuple(s.StartLine, s.EndLine, s.NumbersShown);
                             })
      .def("__len__", &TPartPlan::PartCount)
      .def(
          "_take_survey",
          [](TPartPlan& plan, std::size_t index, const TEndTuple& end) {
            plan.TakeSurvey(index, EndFrom(end));
          },
          py::arg("index"), py::arg("end"))
      .def(
          "_start_of",
          [](const TPartPlan& plan, std::size_t index) { return StartTuple(plan.StartOf(index)); },
          py::arg("index"))
      .def(
          "_take",
          [](TPartPlan& plan, std::size_t index, const TStartTuple& start, const TEndTuple& end) {
            // The start must be the one the scan was really made from, not one asked for
            // afterwards, because StartOf may answer differently once other parts have been taken.
            plan.Take(index, StartFrom(start), EndFrom(end));
          },
          py::arg("index"), py::arg("start"), py::arg("end"))
      .def(
          "verdict_of",
          [](const TPartPlan& plan, std::size_t index) { return VerdictName(plan.VerdictOf(index)); },
          py::arg("index"))
      .def(
          "_end_of", [](const TPartPlan& plan, std::size_t index) { return EndTuple(plan.EndOf(index)); },
          py::arg("index"))
      .def_property_readonly("_failure", [](const TPartPlan& plan) -> std::optional<TFailureTuple> {
        // Failure gives a pointer that is null when there is none, and FailureTuple copies what it
        // points to. The return type is spelled out because the two returns have different types.
        if (const TPartPlan::TPartFailure* failure = plan.Failure()) return FailureTuple(*failure);
        return std::nullopt;
      });
}

// Offsets pass through unchanged, and PlanAround gives them meaning. With origin 0, begin 100 and
// end 200 it plans three parts and scans index 1; with begin 0 there is no part before, so the
// index is 0. An end of -1 means that no part follows.
TPartRange RangeOf(std::int64_t origin, std::int64_t inputSize, std::int64_t begin, std::int64_t end) {
  return {origin, inputSize, begin, end};
}

// Adds the part scans to the class that BindScanner made. Each scan copies its paths into C++
// strings, releases the GIL and returns a tuple of plain C++ values, which pybind11 converts once
// the lock is held again. Several Python threads can therefore scan different parts at once with
// one scanner, which these calls take as const.
void BindPartScans(py::class_<TScanner>& scanner) {
  scanner
      .def(
          "_scanned_lines",
          [](const TScanner& self, std::int64_t linesRead) {
            return ScannedLines(linesRead, static_cast<std::int32_t>(self.Settings().startLine));
          },
          py::arg("lines_read"))
      .def(
          "_survey_part",
          [](const TScanner& self, const py::bytes& path, std::int64_t origin, std::int64_t inputSize,
             std::int64_t begin, std::int64_t end) {
            const std::string name = path;
            py::gil_scoped_release unlocked;
            return EndTuple(SurveyPart(self, name, RangeOf(origin, inputSize, begin, end)));
          },
          py::arg("path"), py::arg("origin"), py::arg("input_size"), py::arg("begin"), py::arg("end"))
      .def(
          "_count_part",
          [](const TScanner& self, const py::bytes& path, std::int64_t origin, std::int64_t inputSize,
             std::int64_t begin, std::int64_t end, const TStartTuple& start) {
            const std::string name = path;
            // Released only after the path is copied, since reading a Python object needs the
            // lock. The start is already a C++ tuple by then.
            py::gil_scoped_release unlocked;
            return EndTuple(CountPart(self, name, RangeOf(origin, inputSize, begin, end), StartFrom(start)));
          },
          py::arg("path"), py::arg("origin"), py::arg("input_size"), py::arg("begin"), py::arg("end"),
          py::arg("start"))
      .def(
          "_write_json_part",
          [](const TScanner& self, const py::bytes& path, std::int64_t origin, std::int64_t inputSize,
             std::int64_t begin, std::int64_t end, const TStartTuple& start, const py::bytes& outPath) {
            const std::string name = path;
            const std::string out = outPath;
            py::gil_scoped_release unlocked;
            // Creates or empties the file at out before scanning. A failure to create or write it
            // is thrown as EScanFailure, while a failure of the scan itself comes back inside the
            // end tuple.
            return EndTuple(
                WriteJsonPart(self, name, RangeOf(origin, inputSize, begin, end), StartFrom(start), out));
          },
          py::arg("path"), py::arg("origin"), py::arg("input_size"), py::arg("begin"), py::arg("end"),
          py::arg("start"), py::arg("out_path"))
      .def(
          "_write_json_whole",
          [](const TScanner& self, const py::bytes& path, const py::bytes& outPath) {
            const std::string name = path;
            const std::string out = outPath;
            py::gil_scoped_release unlocked;
            // No part is set on this scan, so it needs neither range nor start, yet it reports its
            // end in the same form as a part.
            return EndTuple(WriteJsonWhole(self, name, out));
          },
          py::arg("path"), py::arg("out_path"));
}

// None marks the end of the scan; a returned list is never empty, because the reader answers true
// only when it has lines. The reader has no lock of its own and the GIL is released while it
// works, so one reader serves one thread at a time.
py::object NextPiece(TLineReader& reader) {
  std::vector<TScannedLine> lines;
  bool more = false;
  {
    py::gil_scoped_release unlocked;
    more = reader.NextPiece(lines);
  }
  if (!more) return py::none();
  // One buffer serves the tokens of the whole piece. The lists are built here, after the scan,
  // because making Python objects needs the GIL.
  std::string scratch;
  py::list piece;
  for (const TScannedLine& line : lines) {
    py::list tokens;
    for (const std::string& token : line.tokens) {
      scratch.clear();
      cli::AppendDecodedText(scratch, token);
      tokens.append(py::str(scratch.data(), scratch.size()));
    }
    piece.append(py::make_tuple(line.number, std::move(tokens)));
  }
  return piece;
}

void BindLineReader(py::module_& m) {
  py::class_<TLineReader>(m, "_LineReader")
      .def(py::init([](const TScanner& scanner, const py::bytes& path, std::int64_t pieceSize) {
             const std::string name = path;
             // The constructor surveys the whole file, which can take long, so other Python
             // threads may run meanwhile.
             py::gil_scoped_release unlocked;
             return std::make_unique<TLineReader>(scanner, name, pieceSize);
           }),
           py::arg("scanner"), py::arg("path"), py::arg("piece_size"), py::keep_alive<1, 2>())
      .def("next_piece", &NextPiece);
}

// Raises the QuirnError of a part's failure as the failure of the scan of `path`.
void RaisePartFailure(const py::bytes& path, const TFailureTuple& failure) {
  // Unpacks in the order that FailureTuple packs. The exception is thrown in C++ so that the
  // module's translator turns it into a QuirnError, as it does for a failure met directly.
  TPartPlan::TPartFailure part;
  std::tie(part.Errnum, part.Errtext, part.ErrorCode, part.Operation) = failure;
  throw EScanFailure(FailureOf(part, path));
}

}  // namespace

// Expects TScanner to be registered already, since the scans are added to its class and the line
// reader takes one.
void BindParts(py::module_& m, py::class_<TScanner>& scanner) {
  BindPartPlan(m);
  BindPartScans(scanner);
  BindLineReader(m);
  m.def("_raise_part_failure", &RaisePartFailure, py::arg("path"), py::arg("failure"));
}

}  // namespace quirn::python
