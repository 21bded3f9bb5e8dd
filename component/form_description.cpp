// Reading and writing the stored form description through one table of published properties.
#include "component/form_description.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <type_traits>
#include <utility>

#include "component/matcher/pattern_walk.h"

namespace quirn {
namespace {

// ReadHeader compares the class name against this ignoring case, while WriteForm writes it exactly
// as spelled here.
constexpr std::string_view ClassName = "TQuirn";

// Folds only A to Z by adding 32, so 'Q' (81) becomes 'q' (113) whatever the locale is; every
// other byte, including those above 127, passes through unchanged.
constexpr char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Serves keywords, property names, enum and boolean values and, as a fallback, handler names, so
// changing its notion of equality changes what the reader accepts in all of these places.
bool SameIdentifier(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

constexpr bool IsIdentifierStart(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
constexpr bool IsIdentifierChar(char c) noexcept {
  return IsIdentifierStart(c) || IsDigit(c);
}
// The carriage return counts as blank because lines are split at '\n' alone: with CRLF line ends
// each line still carries a '\r', which Trim has to remove.
constexpr bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r';
}

// Applies the same character rules as LineScanner::Identifier, so an object name that passes here
// is read back whole by ReadHeader. The empty string is not an identifier.
bool IsIdentifier(std::string_view text) noexcept {
  if (text.empty() || !IsIdentifierStart(text.front())) return false;
  for (char c : text)
    if (!IsIdentifierChar(c)) return false;
  return true;
}

// Returns a view into the same characters, so the result lives only as long as the text passed in.
std::string_view Trim(std::string_view text) noexcept {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Wraps text for error messages only. Apostrophes inside are not doubled, so stored values must go
// through EncodeString instead.
std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.append(1, '\'').append(text).append(1, '\'');
  return quoted;
}

// Being [[noreturn]], this and ValueText::Fail can end the decoding functions without a dummy
// return value.
[[noreturn]] void FailAt(int line, std::string_view problem) {
  throw EFormError("line " + std::to_string(line) + ": " + std::string(problem));
}

// A property's value text with where it came from, so that a bad value can say so.
struct ValueText {
  // A view into the form text being read; a reader that keeps any of it must copy it.
  std::string_view Text;
  // The spelling from the property table rather than the one on the line, so messages and recorded
  // bindings are uniform.
  std::string_view Property;
  int Line;

  [[noreturn]] void Fail(std::string_view problem) const {
    FailAt(Line, std::string(problem) + " for " + std::string(Property));
  }
};

// What reading an event needs beyond its value: the handlers offered and where to record the binding.
struct ReadContext {
  const TFormHandlers& Handlers;
  TFormBindings& Bindings;
};

// --- Values -------------------------------------------------------------------------------------------

bool DecodeBoolean(const ValueText& value) {
  // Only the two words count, in any letter case; "1" or an empty value is an error.
  if (SameIdentifier(value.Text, "True")) return true;
  if (SameIdentifier(value.Text, "False")) return false;
  value.Fail("bad boolean " + Quoted(value.Text));
}

// Parses into 64 bits first and then checks the range of the target type, so that a number too big
// for the field gets a range message instead of being narrowed silently.
template <typename Integer>
Integer DecodeInteger(const ValueText& value) {
  std::string_view text = value.Text;
  std::int64_t number = 0;
  // from_chars takes a leading minus but no plus sign or blanks, and leaves number at 0 when the
  // value does not fit, so error must be consulted before number is trusted.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // For a run of digits too long even for 64 bits, end still lies behind the last digit. Such a
  // value therefore passes this test and reaches the range message, while "12x" stops at the x and
  // is a bad integer.
  bool allDigits = end == text.data() + text.size();
  if (error == std::errc::invalid_argument || !allDigits) value.Fail("bad integer " + Quoted(text));
  constexpr auto lowest = std::numeric_limits<Integer>::min();
  constexpr auto highest = std::numeric_limits<Integer>::max();
  if (error == std::errc::result_out_of_range || number < lowest || number > highest)
    value.Fail("integer " + Quoted(text) + " out of range " + std::to_string(lowest) + ".." +
               std::to_string(highest));
  return static_cast<Integer>(number);
}

// Both directions use this table, so a new enum value needs just one entry here to be read and
// written.
constexpr std::pair<TBrellconvert, std::string_view> ConvertNames[] = {
    {ccNone, "ccNone"}, {ccUpper, "ccUpper"}, {ccLower, "ccLower"}};

TBrellconvert DecodeConvert(const ValueText& value) {
  for (const auto& [convert, name] : ConvertNames)
    if (SameIdentifier(value.Text, name)) return convert;
  value.Fail("unknown value " + Quoted(value.Text));
}

// A value that is not in the table is written as the first entry, ccNone, since this function
// reports no error.
std::string_view EncodeConvert(TBrellconvert convert) noexcept {
  for (const auto& [candidate, name] : ConvertNames)
    if (candidate == convert) return name;
  return ConvertNames[0].second;
}

// Appends the quoted piece at the front of rest ('' standing for one apostrophe); returns what follows it.
std::string_view DecodeQuotedPiece(std::string_view rest, std::string& decoded, const ValueText& value) {
  // Skips the opening apostrophe. For 'it''s' the first find stops at 3 and appends "it"; the
  // apostrophe at 4 makes it a pair, so one apostrophe is added and the search resumes at 5. The
  // next find stops at 6, appends "s" and ends the piece.
  std::size_t position = 1;
  for (;;) {
    std::size_t quote = rest.find('\'', position);
    if (quote == std::string_view::npos) value.Fail("unterminated string");
    decoded.append(rest.substr(position, quote - position));
    // An apostrophe that is last or is followed by anything but another apostrophe closes the
    // piece. The size test comes first so that rest is not indexed past its end.
    if (quote + 1 >= rest.size() || rest[quote + 1] != '\'') return rest.substr(quote + 1);
    decoded.push_back('\'');
    position = quote + 2;
  }
}

// Appends the character that the #NN code at the front of rest stands for; returns what follows it.
std::string_view DecodeCharCode(std::string_view rest, std::string& decoded, const ValueText& value) {
  // Takes every digit that follows, so #10 followed directly by a literal 5 would read as code
  // 105. EncodeString avoids this by putting the 5 in quotes: #10'5'.
  std::size_t digitsEnd = 1;
  while (digitsEnd < rest.size() && IsDigit(rest[digitsEnd]))
    ++digitsEnd;
  unsigned code = 0;
  auto [end, error] = std::from_chars(rest.data() + 1, rest.data() + digitsEnd, code);
  // Rejects a lone '#', a number too large for unsigned, and codes from 256 up, which do not fit
  // one byte.
  if (digitsEnd == 1 || error != std::errc{} || code > 255)
    value.Fail("bad character code " + Quoted(rest.substr(0, digitsEnd)));
  decoded.push_back(static_cast<char>(static_cast<unsigned char>(code)));
  return rest.substr(digitsEnd);
}

// A value is a chain of quoted pieces and #NN codes with nothing between them, such as 'a'#10'b';
// a blank between two pieces is an error. Each step consumes at least one character, so the loop
// ends.
std::string DecodeString(const ValueText& value) {
  std::string decoded;
  std::string_view rest = value.Text;
  // Without this test the loop would not run and a missing value would pass as an empty string. An
  // intended empty string is written as two apostrophes.
  if (rest.empty()) value.Fail("bad string literal ''");
  while (!rest.empty()) {
    if (rest.front() == '\'')
      rest = DecodeQuotedPiece(rest, decoded, value);
    else if (rest.front() == '#')
      rest = DecodeCharCode(rest, decoded, value);
    else
      value.Fail("bad string literal " + Quoted(value.Text));
  }
  return decoded;
}

constexpr bool IsPrintable(unsigned char c) noexcept {
  return c >= 32 && c <= 126;
}

// Printable characters go inside quotes with apostrophes doubled; every other byte is written as #NN.
std::string EncodeString(std::string_view text) {
  std::string encoded;
  bool inQuotes = false;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // A quote is written only where printable and other bytes meet. For a, line feed, b this gives
    // 'a'#10'b': opened before a, closed before #10, opened again before b and closed after the
    // loop.
    if (IsPrintable(byte) != inQuotes) {
      encoded.push_back('\'');
      inQuotes = !inQuotes;
    }
    if (inQuotes)
      encoded.append(c == '\'' ? "''" : std::string_view(&c, 1));
    else
      encoded.append(1, '#').append(std::to_string(byte));
  }
  if (inQuotes) encoded.push_back('\'');
  // Empty input gives empty output, which DecodeString refuses, so callers must deal with the
  // empty string themselves.
  return encoded;
}

// An exact match wins, so two handlers whose names differ only in case can both be reached.
// Otherwise the first one in the map's order that matches ignoring case is taken.
template <typename HandlerMap>
auto FindHandler(const HandlerMap& handlers, std::string_view name) {
  auto exact = handlers.find(name);
  if (exact != handlers.end()) return exact;
  for (auto it = handlers.begin(); it != handlers.end(); ++it)
    if (SameIdentifier(it->first, name)) return it;
  return handlers.end();
}

// --- The property table -------------------------------------------------------------------------------

using ReadFunction = void (*)(TQuirn&, const ValueText&, ReadContext&);
// The value text to store, or nothing when the property is left out.
using WriteFunction = std::optional<std::string> (*)(const TQuirn&, const TFormBindings&, std::string_view);

// Ties a name to a plain function pointer for each direction. The field is a template argument
// rather than a capture, which lets the lambdas convert to such pointers and the table be
// constexpr.
struct PropertyDescriptor {
  std::string_view Name;
  ReadFunction Read;
  WriteFunction Write;
};

// The declared type of the member, from which DecodeInteger derives the range allowed for each
// property.
template <auto Field>
using FieldType = std::remove_reference_t<decltype(std::declval<TQuirn&>().*Field)>;

// An empty string is left out, unless the property starts out non-empty: reading the description into a
// new component would then bring back the initial value, so it is written as ''.
template <ShortString TQuirn::*Field, bool StartsEmpty = true>
constexpr PropertyDescriptor String(std::string_view name) {
  return {name,
          [](TQuirn& quirn, const ValueText& value, ReadContext& context) {
            // Decoded in full first so that its real length is known. Text beyond
            // ShortString::MaxLength is not an error: the property's name goes into CutStrings for
            // the caller and reading goes on.
            const std::string decoded = DecodeString(value);
            if (decoded.size() > ShortString::MaxLength)
              context.Bindings.CutStrings.emplace_back(value.Property);
            quirn.*Field = decoded;
          },
          [](const TQuirn& quirn, const TFormBindings&, std::string_view) -> std::optional<std::string> {
            if (!(quirn.*Field).empty()) return EncodeString(quirn.*Field);
            if (StartsEmpty) return std::nullopt;
            // Spelled out because EncodeString would return nothing at all for an empty string.
            return "''";
          }};
}

// Integers are stored even when zero, so reading the text back does not depend on the component's
// initial value.
template <auto Field>
constexpr PropertyDescriptor Integer(std::string_view name) {
  return {name,
          [](TQuirn& quirn, const ValueText& value, ReadContext&) {
            quirn.*Field = DecodeInteger<FieldType<Field>>(value);
          },
          [](const TQuirn& quirn, const TFormBindings&, std::string_view) -> std::optional<std::string> {
            return std::to_string(quirn.*Field);
          }};
}

template <bool TQuirn::*Field>
constexpr PropertyDescriptor Boolean(std::string_view name) {
  return {name,
          [](TQuirn& quirn, const ValueText& value, ReadContext&) { quirn.*Field = DecodeBoolean(value); },
          [](const TQuirn& quirn, const TFormBindings&, std::string_view) -> std::optional<std::string> {
            return quirn.*Field ? "True" : "False";
          }};
}

// A boolean switch written only through its interlocking setter.
template <bool (TQuirn::*Get)() const noexcept, void (TQuirn::*Set)(bool) noexcept>
constexpr PropertyDescriptor Switch(std::string_view name) {
  // Reading calls the setters in the order of the lines in the text, so each switch acts on the
  // state that the earlier lines left.
  return {name,
          [](TQuirn& quirn, const ValueText& value, ReadContext&) { (quirn.*Set)(DecodeBoolean(value)); },
          [](const TQuirn& quirn, const TFormBindings&, std::string_view) -> std::optional<std::string> {
            return (quirn.*Get)() ? "True" : "False";
          }};
}

constexpr PropertyDescriptor Convert(std::string_view name) {
  return {
      name,
      [](TQuirn& quirn, const ValueText& value, ReadContext&) { quirn.ConvertCase = DecodeConvert(value); },
      [](const TQuirn& quirn, const TFormBindings&, std::string_view) -> std::optional<std::string> {
        return std::string(EncodeConvert(quirn.ConvertCase));
      }};
}

// Sets the callable and records its name together, because WriteEvent cannot recover a name from
// the callable. The name kept is the map's own spelling, and a repeated property replaces the
// earlier entry.
template <auto Field, auto HandlerMap>
void ReadEvent(TQuirn& quirn, const ValueText& value, ReadContext& context) {
  const auto& handlers = context.Handlers.*HandlerMap;
  auto handler = FindHandler(handlers, value.Text);
  if (handler == handlers.end()) value.Fail("unknown handler " + Quoted(value.Text));
  quirn.*Field = handler->second;
  context.Bindings.HandlerNames.insert_or_assign(std::string(value.Property), handler->first);
}

// The field decides whether the event is stored: a binding left over for an unassigned event is
// ignored, while an assigned event without a recorded name throws, as leaving it out would lose it
// silently.
template <auto Field>
std::optional<std::string> WriteEvent(const TQuirn& quirn, const TFormBindings& bindings,
                                      std::string_view name) {
  if (!(quirn.*Field)) return std::nullopt;
  auto binding = bindings.HandlerNames.find(name);
  if (binding == bindings.HandlerNames.end() || binding->second.empty())
    throw EFormError("no handler name for assigned event " + std::string(name));
  return binding->second;
}

// Ordinary events and error events have different callable types and separate handler maps, so a
// name is looked up only among handlers of the fitting kind.
template <TBrellEventtype TQuirn::*Field>
constexpr PropertyDescriptor Event(std::string_view name) {
  return {name, ReadEvent<Field, &TFormHandlers::Events>, WriteEvent<Field>};
}

template <TBrellErrortype TQuirn::*Field>
constexpr PropertyDescriptor ErrorEvent(std::string_view name) {
  return {name, ReadEvent<Field, &TFormHandlers::ErrorEvents>, WriteEvent<Field>};
}

// The published properties in published order, shared by the reader and the writer.
constexpr PropertyDescriptor Properties[] = {
    String<&TQuirn::QuoteChars, false>("QuoteChars"),
    Convert("ConvertCase"),
    String<&TQuirn::Filename>("Filename"),
    String<&TQuirn::FS>("FS"),
    Integer<&TQuirn::Action>("Action"),
    String<&TQuirn::Pattern>("Pattern"),
    Integer<&TQuirn::StartLine>("StartLine"),
    Integer<&TQuirn::EndLine>("EndLine"),
    Boolean<&TQuirn::MatchQuotes>("MatchQuotes"),
    Boolean<&TQuirn::FilterQuotes>("FilterQuotes"),
    Event<&TQuirn::OnBegin>("OnBegin"),
    Event<&TQuirn::OnEnd>("OnEnd"),
    Event<&TQuirn::OnScan>("OnScan"),
    ErrorEvent<&TQuirn::OnError>("OnError"),
    Event<&TQuirn::OnConvertCase>("OnConvertCase"),
    Event<&TQuirn::OnPatternMatched>("OnPatternMatched"),
    Event<&TQuirn::OnParse>("OnParse"),
    Switch<&TQuirn::Visuals, &TQuirn::SetVisuals>("Visuals"),
    String<&TQuirn::Visualcaption, false>("Visualcaption"),
    Integer<&TQuirn::Visualleft>("Visualleft"),
    Integer<&TQuirn::Visualtop>("Visualtop"),
    Switch<&TQuirn::KeepVisuals, &TQuirn::SetKeepVisuals>("KeepVisuals"),
    String<&TQuirn::OutputEmbraceChars>("OutputEmbraceChars"),
    String<&TQuirn::OutputFile>("OutputFile"),
    String<&TQuirn::OutputSeparator, false>("OutputSeparator"),
    Boolean<&TQuirn::OutputOverwrite>("OutputOverwrite"),
    Switch<&TQuirn::StepMode, &TQuirn::SetStepMode>("StepMode"),
};

// Returns a pointer into the static table, or null for an unknown name, which the caller turns
// into an error with the line number.
const PropertyDescriptor* FindProperty(std::string_view name) noexcept {
  for (const auto& property : Properties)
    if (SameIdentifier(property.Name, name)) return &property;
  return nullptr;
}

// --- Lines --------------------------------------------------------------------------------------------

struct NumberedLine {
  std::string_view Text;  // trimmed, never empty
  int Number;
};

// Hands out the non-blank lines of a text one at a time, trimmed and numbered from 1.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) noexcept : rest_(text) {}

  std::optional<NumberedLine> Next() noexcept {
    while (!exhausted_) {
      std::size_t newline = rest_.find('\n');
      // On the last line newline is npos, and substr then takes all that remains.
      std::string_view line = Trim(rest_.substr(0, newline));
      // The end needs its own flag, since an empty rest_ can also mean one last empty line after a
      // final newline.
      exhausted_ = newline == std::string_view::npos;
      rest_ = exhausted_ ? std::string_view{} : rest_.substr(newline + 1);
      // Blank lines are counted too, so the numbers match what an editor shows.
      ++number_;
      if (!line.empty()) {
        lastNonBlank_ = number_;
        return NumberedLine{line, number_};
      }
    }
    return std::nullopt;
  }
  // The line after the last one that held text: where the text ran out.
  [[nodiscard]] int EndNumber() const noexcept { return lastNonBlank_ + 1; }

 private:
  std::string_view rest_;
  int number_ = 0;
  int lastNonBlank_ = 0;
  bool exhausted_ = false;
};

// Splits one trimmed line into identifiers, single symbols and the remaining text.
class LineScanner {
 public:
  explicit LineScanner(std::string_view text) noexcept : rest_(text) {}

  // Yields an empty view, consuming nothing but blanks, when the next character cannot start an
  // identifier. Callers test for that instead of getting an error here.
  std::string_view Identifier() noexcept {
    rest_ = Trim(rest_);
    std::size_t length = 0;
    if (!rest_.empty() && IsIdentifierStart(rest_.front()))
      while (length < rest_.size() && IsIdentifierChar(rest_[length]))
        ++length;
    std::string_view identifier = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return identifier;
  }
  // Consumes the symbol only if it is next; otherwise the text stays available to the following
  // call.
  bool Symbol(char symbol) noexcept {
    rest_ = Trim(rest_);
    if (rest_.empty() || rest_.front() != symbol) return false;
    rest_.remove_prefix(1);
    return true;
  }
  std::string_view Rest() noexcept { return rest_ = Trim(rest_); }
  bool AtEnd() noexcept { return Rest().empty(); }

 private:
  std::string_view rest_;
};

// --- Reading ------------------------------------------------------------------------------------------

std::string ReadHeader(LineCursor& lines) {
  auto line = lines.Next();
  int number = line ? line->Number : lines.EndNumber();
  LineScanner scanner(line ? line->Text : std::string_view{});
  bool isObject = SameIdentifier(scanner.Identifier(), "object");
  std::string_view objectName = scanner.Identifier();
  bool hasColon = scanner.Symbol(':');
  std::string_view className = scanner.Identifier();
  if (!isObject || objectName.empty() || !hasColon || className.empty() || !scanner.AtEnd())
    FailAt(number, "expected 'object <name>: TQuirn'");
  // Checked after the shape so that a well-formed header for another class gets the more specific
  // message.
  if (!SameIdentifier(className, ClassName))
    FailAt(number, "wrong class " + Quoted(className) + ", expected 'TQuirn'");
  return std::string(objectName);
}

// Assigns the property on the line; returns false when the line is the closing "end".
bool ReadPropertyLine(const NumberedLine& line, TQuirn& quirn, ReadContext& context) {
  LineScanner scanner(line.Text);
  std::string_view name = scanner.Identifier();
  // Ends the object only when it stands alone; "end = 1" falls through and is reported as an
  // unknown property.
  if (SameIdentifier(name, "end") && scanner.AtEnd()) return false;
  if (name.empty() || !scanner.Symbol('=')) FailAt(line.Number, "expected 'Name = value' or 'end'");
  const PropertyDescriptor* property = FindProperty(name);
  if (property == nullptr) FailAt(line.Number, "unknown property " + Quoted(name));
  property->Read(quirn, ValueText{scanner.Rest(), property->Name, line.Number}, context);
  return true;
}

// Properties may come in any order. One that is absent keeps the value the component already has,
// and one given twice takes the later value.
void ReadProperties(LineCursor& lines, TQuirn& quirn, ReadContext& context) {
  for (;;) {
    auto line = lines.Next();
    if (!line) FailAt(lines.EndNumber(), "missing 'end'");
    if (!ReadPropertyLine(*line, quirn, context)) return;
  }
}

void ExpectNothingAfterEnd(LineCursor& lines) {
  if (auto line = lines.Next()) FailAt(line->Number, "text after 'end'");
}

}  // namespace

// Values are assigned as their lines are read, so when a later line throws, quirn keeps those
// already set and the caller gets no bindings.
TFormBindings ReadForm(std::string_view text, TQuirn& quirn, const TFormHandlers& handlers) {
  LineCursor lines(text);
  TFormBindings bindings;
  bindings.ObjectName = ReadHeader(lines);
  ReadContext context{handlers, bindings};
  ReadProperties(lines, quirn, context);
  ExpectNothingAfterEnd(lines);
  return bindings;
}

TFormBindings ReadFormFile(const std::filesystem::path& path, TQuirn& quirn, const TFormHandlers& handlers) {
  // Binary mode passes the bytes on unchanged; the '\r' of CRLF line ends is trimmed by the line
  // reader.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw EFormError("cannot open form file " + Quoted(path.string()));
  std::ostringstream contents;
  contents << file.rdbuf();
  // The temporary string lives until ReadForm returns, which covers the views that the parser
  // takes into it. An empty file arrives as empty text and fails in ReadHeader.
  return ReadForm(contents.str(), quirn, handlers);
}

std::string WriteForm(const TQuirn& quirn, const TFormBindings& bindings) {
  // Checked before anything is built, because ReadHeader could not read back a name with, say, a
  // blank or a leading digit.
  if (!IsIdentifier(bindings.ObjectName)) throw EFormError("bad object name " + Quoted(bindings.ObjectName));
  std::string text = "object " + bindings.ObjectName + ": " + std::string(ClassName) + "\n";
  for (const auto& property : Properties) {
    // The table's order fixes the order of the output. An event without a handler name throws
    // here, and as the text is built in memory the caller never receives half a description.
    std::optional<std::string> value = property.Write(quirn, bindings, property.Name);
    if (value) text += "  " + std::string(property.Name) + " = " + *value + "\n";
  }
  return text + "end\n";
}

}  // namespace quirn
