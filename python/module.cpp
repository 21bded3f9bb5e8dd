// SPDX-License-Identifier: MIT
// quirn._quirn: the component's scans for Python. The pure Python package (quirn/__init__.py) gives them
// their keywords, types and named tuples; here are the calls into the component, the decoding of its
// 8-bit text, and the translation of its failures into QuirnError.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "cli/escapes.h"
#include "cli/json_output.h"
#include "python/part_binding.h"
#include "python/scanner.h"

namespace py = pybind11;

namespace quirn::python {
namespace {

// The text as a Python str, decoded as the JSON output decodes it.
py::str DecodedText(std::string_view bytes, std::string& scratch) {
  // Clearing keeps the capacity, so a caller decoding many tokens reuses one buffer. The explicit
  // size keeps any zero byte in the text.
  scratch.clear();
  cli::AppendDecodedText(scratch, bytes);
  return {scratch.data(), scratch.size()};
}

// A file name or message of the system as Python shows file names: undecodable bytes kept as escapes.
py::str FileSystemText(const std::string& text) {
  // The call returns a new reference, so it is stolen; borrowing it would leak one string per
  // call.
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeFSDefaultAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// Leaves a Python exception pending instead of throwing, so the GIL must be held. The class is
// defined in Python and looked up when a failure is raised. An error number of 2 arrives as the
// int 2, while 0 becomes None.
void RaiseQuirnError(const TScanFailure& failure) {
  py::object type = py::module_::import("quirn._errors").attr("QuirnError");
  py::object systemError = failure.systemError != 0 ? py::object(py::int_(failure.systemError)) : py::none();
  py::object error =
      type(failure.errnum, FileSystemText(failure.errtext), FileSystemText(failure.path), systemError);
  PyErr_SetObject(type.ptr(), error.ptr());
}

// Rethrowing is how the type behind the pointer is found. An exception other than EScanFailure
// leaves this function again, which is how pybind11 knows to try the next translator.
void TranslateScanFailure(std::exception_ptr thrown) {
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const EScanFailure& failure) {
    RaiseQuirnError(failure.Failure);
  }
}

std::optional<std::string> OptionalBytes(const std::optional<py::bytes>& value) {
  if (!value) return std::nullopt;
  return std::string(*value);
}

// The braces fill the settings by position. The two flags share a type, as do the two line
// numbers, so swapping either pair would still compile.
TScannerSettings SettingsFrom(const py::bytes& separators, const py::bytes& quoteChars, bool matchQuotes,
                              bool filterQuotes, const std::string& caseName,
                              const std::optional<py::bytes>& pattern, std::int64_t startLine,
                              std::int64_t endLine) {
  return {separators, quoteChars, matchQuotes, filterQuotes, caseName, OptionalBytes(pattern),
          startLine,  endLine};
}

// Keeps the GIL, unlike CountFile: Tokenize works on a mutable scanner, and releasing the lock
// would let two Python threads into the same one at once.
py::list TokenizeLine(TScanner& scanner, const py::bytes& line) {
  std::string scratch;
  py::list tokens;
  for (const std::string& token : scanner.Tokenize(std::string(line)))
    tokens.append(DecodedText(token, scratch));
  return tokens;
}

py::tuple CountFile(const TScanner& scanner, const py::bytes& path) {
  // The path is copied out of the Python object while the GIL is held, and counts lives outside
  // the unlocked block so that its conversion comes after the lock is back. If the scan throws,
  // unwinding takes the lock again before the translator runs.
  std::string name = path;
  TCounts counts;
  {
    py::gil_scoped_release unlocked;  // the scan touches no Python object
    counts = scanner.Count(name);
  }
  py::object matches = counts.matches ? py::object(py::int_(*counts.matches)) : py::none();
  return py::make_tuple(counts.tokens, matches, counts.lines);
}

// Returns the class object so that BindParts can add the part scans to the same Python type.
py::class_<TScanner> BindScanner(py::module_& m) {
  py::class_<TScanner> scanner(m, "_Scanner");
  scanner
      .def(
          py::init([](const py::bytes& separators, const py::bytes& quoteChars, bool matchQuotes,
                      bool filterQuotes, const std::string& caseName, const std::optional<py::bytes>& pattern,
                      std::int64_t startLine, std::int64_t endLine) {
            // A unique_ptr hands ownership to pybind11 without moving the scanner.
            return std::make_unique<TScanner>(SettingsFrom(separators, quoteChars, matchQuotes, filterQuotes,
                                                           caseName, pattern, startLine, endLine));
          }),
          py::arg("separators"), py::arg("quote_chars"), py::arg("match_quotes"), py::arg("filter_quotes"),
          py::arg("case"), py::arg("pattern"), py::arg("start_line"), py::arg("end_line"))
      .def("_tokenize", &TokenizeLine, py::arg("line"))
      .def(
          "_matches", [](TScanner& self, const py::bytes& token) { return self.Matches(std::string(token)); },
          py::arg("token"))
      .def("_count", &CountFile, py::arg("path"));
  return scanner;
}

}  // namespace
}  // namespace quirn::python

PYBIND11_MODULE(_quirn, m) {
  m.doc() = "The Quirn component's scans; use the package quirn rather than this module.";
  py::register_exception_translator(&quirn::python::TranslateScanFailure);
  // Bound before the parts, which extend this class and take it as the argument of the line
  // reader.
  py::class_<quirn::python::TScanner> scanner = quirn::python::BindScanner(m);
  quirn::python::BindParts(m, scanner);
  // Bytes go in and out, since an escape such as \xFF yields a byte that is not UTF-8 text by
  // itself.
  m.def(
      "_decode_escapes",
      [](const py::bytes& text) { return py::bytes(quirn::cli::DecodeEscapes(std::string(text))); },
      py::arg("text"), "The bytes that the command's escapes (\\t, \\n, \\r, \\\\, \\xHH) stand for.");
  m.attr("__version__") = QUIRN_VERSION;
}
