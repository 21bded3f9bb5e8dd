// Line reading marks each block's CRs, LFs and NULs as bits once, so that lines are found by bit
// searches: the usual line, one without NULs that ends in its block, in one search and one move; others
// run by run between stops, noting the first NUL, so the caller need not measure the text again. A line
// ends at CR LF, at CR alone or at LF alone.
#include "platform/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix_file.h"
#include "platform/processor.h"
#include "platform/system_calls.h"

namespace quirn {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfText = '\x1A';  // Ctrl-Z

#if defined(__SSE2__)
std::uint32_t Lanes(__m128i v) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(v));
}
#endif

constexpr std::size_t kWord = 64;
constexpr std::size_t kStopWords = TLineReader::BlockSize / kWord;

#if defined(__SSE2__)
// The CRs, LFs and NULs of 64 characters, as bits.
std::uint64_t StopsOf(const char* chars) noexcept {
  const __m128i cr = _mm_set1_epi8(kCarriageReturn);
  const __m128i lf = _mm_set1_epi8(kLineFeed);
  const __m128i nul = _mm_setzero_si128();
  std::uint64_t stops = 0;
  for (std::size_t part = 0; part < kWord / 16; ++part) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + 16 * part));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                _mm_cmpeq_epi8(bytes, nul));
    stops |= std::uint64_t{Lanes(hits)} << (16 * part);
  }
  return stops;
}
#else
std::uint64_t StopsOf(const char* chars) noexcept {
  std::uint64_t stops = 0;
  for (std::size_t i = 0; i < kWord; ++i)
    stops |= std::uint64_t{chars[i] == kCarriageReturn || chars[i] == kLineFeed || chars[i] == '\0'} << i;
  return stops;
}
#endif

// Marks the stops of `words` words of characters.
void MarkStopsOf(const char* chars, std::size_t words, std::uint64_t* stops) noexcept {
  for (std::size_t word = 0; word < words; ++word)
    stops[word] = StopsOf(chars + word * kWord);
}

#if defined(__x86_64__)
// The CRs, LFs and NULs of 32 characters, as bits.
QUIRN_TARGET_AVX2 inline std::uint64_t StopsOf32(const char* chars) noexcept {
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars));
  __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kCarriageReturn)),
                                 _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kLineFeed)));
  __m256i hits = _mm256_or_si256(ends, _mm256_cmpeq_epi8(bytes, _mm256_setzero_si256()));
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(hits))};
}

// MarkStopsOf, 32 characters a step, for processors with AVX2.
QUIRN_TARGET_AVX2 void MarkStopsWithAvx2(const char* chars, std::size_t words,
                                         std::uint64_t* stops) noexcept {
  for (std::size_t word = 0; word < words; ++word)
    stops[word] = StopsOf32(chars + word * kWord) | StopsOf32(chars + word * kWord + 32) << 32;
}
#endif

using detail::StopMarker;

#if defined(__x86_64__)
constexpr detail::KernelForms<StopMarker> kStopMarkers{&MarkStopsOf, std::nullopt, &MarkStopsWithAvx2,
                                                       std::nullopt};
#else
constexpr detail::KernelForms<StopMarker> kStopMarkers{&MarkStopsOf, std::nullopt, std::nullopt,
                                                       std::nullopt};
#endif
static_assert(detail::MatchesKernelList(detail::Kernel::MarkStops, kStopMarkers));

// Zeroed, so that the short-line moves past the text never read unset characters; the stops have room
// for the zero words that NextStop may read after those of the text (slack.h).
static_assert(slack::kStopWordsAfter == 2, "NextStop reads the two words after the one it starts in");
TTextBlock MakeBlock() {
  TTextBlock block;
  block.text = std::make_unique<char[]>(TLineReader::BlockSize + slack::kShortLineMove);
  block.stops = std::make_unique<std::uint64_t[]>(kStopWords + slack::kStopWordsAfter);
  return block;
}

// Notes the stops of the block's text; those of the characters after it are left out.
void MarkStops(TTextBlock& block) noexcept {
  static const StopMarker markStops = detail::FormFor(kStopMarkers, detail::ChosenIsa());
  std::uint64_t* stops = block.stops.get();
  block.stopWords = (block.filled + kWord - 1) / kWord;
  markStops(block.text.get(), block.stopWords, stops);
  if (std::size_t tail = block.filled % kWord; tail != 0)
    stops[block.stopWords - 1] &= (std::uint64_t{1} << tail) - 1;
  std::fill_n(stops + block.stopWords, slack::kStopWordsAfter, 0);
}

// Reads the next block of the file, cut before any Ctrl-Z, and marks its stops.
void FillBlock(int fd, TTextBlock& block) noexcept {
  ssize_t count;
  do {
    count = system::Read(fd, block.text.get(), TLineReader::BlockSize);
  } while (count < 0 && errno == EINTR);
  block.filled = 0;
  block.error = count < 0 ? errno : 0;
  if (count < 0) return;
  block.filled = static_cast<std::size_t>(count);
  block.textEnded = count == 0;
  if (const void* endOfText = std::memchr(block.text.get(), kEndOfText, block.filled)) {
    block.filled = static_cast<std::size_t>(static_cast<const char*>(endOfText) - block.text.get());
    block.textEnded = true;
  }
  MarkStops(block);
}

}  // namespace

namespace detail {

StopMarker BaselineStopMarker() noexcept {
  return *kStopMarkers[static_cast<std::size_t>(Isa::Baseline)];
}

StopMarker Avx2StopMarker() noexcept {
  return ProcessorIsa() >= Isa::Avx2 ? kStopMarkers[static_cast<std::size_t>(Isa::Avx2)].value_or(nullptr)
                                     : nullptr;
}

}  // namespace detail

TLineReader::TLineReader(std::string path)
    : path_(std::move(path)),
      own_(MakeBlock()),
      fd_(OpenOrThrow(path_, O_RDONLY | O_CLOEXEC, "cannot open ")),
      block_(own_.text.get()),
      stops_(own_.stops.get()) {}

TLineReader::~TLineReader() {
  ahead_.reset();  // the worker may be reading the file
  if (fd_ >= 0) system::Close(fd_);
}

void TLineReader::StartReadingAhead(std::size_t blockCount) {
  ahead_ = std::make_unique<TBlockReadAhead>(fd_, &FillBlock, &MakeBlock, blockCount);
}

std::size_t TLineReader::ReadLine(TLineBuffer buffer) {
  if (position_ < filled_) {
    std::size_t end = NextStop(position_);
    // The usual line: without NULs, kept whole, with its line end and the character after it in this
    // block (the LF of a CR LF may be that character).
    std::size_t length = end - position_;
    if (end + 1 < filled_ && block_[end] != '\0' && length <= TextLineSize) {
      const char* line = block_ + position_;
      if (length < slack::kShortLineMove)
        std::memcpy(buffer.data(), line, slack::kShortLineMove);
      else
        std::memcpy(buffer.data(), line, length);
      buffer[length] = '\0';
      textLength_ = length;
      position_ = end + (block_[end] == kCarriageReturn && block_[end + 1] == kLineFeed ? 2 : 1);
      return length;
    }
  }
  return ReadLineAcrossBlocks(buffer);
}

// The first stop from word `word` on, or filled_.
std::size_t TLineReader::NextStopAfter(std::size_t word) const noexcept {
  for (; word < stopWords_; ++word)
    if (stops_[word] != 0) return word * kWord + static_cast<std::size_t>(std::countr_zero(stops_[word]));
  return filled_;
}

// Any line: one that continues in the next block, holds a NUL, is cut, or ends the text. It is taken a
// run at a time, from stop to stop.
std::size_t TLineReader::ReadLineAcrossBlocks(TLineBuffer buffer) {
  std::size_t stored = 0;
  textLength_ = TextLineSize + 1;  // no NUL seen yet
  while (EnsureData()) {
    std::size_t end = NextStop(position_);
    std::size_t kept = std::min(end - position_, TextLineSize - stored);
    std::memcpy(buffer.data() + stored, block_ + position_, kept);
    stored += kept;
    position_ = end;
    if (end == filled_) continue;  // the line goes on in the next block
    ++position_;
    if (block_[end] == kCarriageReturn) {
      SkipLinefeedAfterCr();
      break;
    }
    if (block_[end] == kLineFeed) break;
    // A NUL is kept, while there is room, and the text ends at the first one kept.
    if (stored < TextLineSize) {
      textLength_ = std::min(textLength_, stored);
      buffer[stored++] = '\0';
    }
  }
  buffer[stored] = '\0';
  textLength_ = std::min(textLength_, stored);
  return stored;
}

void TLineReader::Close() {
  ahead_.reset();
  int fd = std::exchange(fd_, -1);
  if (fd >= 0 && system::Close(fd) != 0) ThrowLastError("cannot close ", path_);
}

// The LF of a CR LF pair may be the first character of the next block.
void TLineReader::SkipLinefeedAfterCr() {
  if (EnsureData() && block_[position_] == kLineFeed) ++position_;
}

bool TLineReader::Refill() {
  if (textEnded_) return false;
  const TTextBlock* block = &own_;
  if (ahead_ != nullptr)
    block = &ahead_->Next();
  else
    FillBlock(fd_, own_);
  if (block->error != 0) throw EInOutError(block->error, "cannot read " + path_);
  Use(*block);
  return filled_ > 0;
}

void TLineReader::Use(const TTextBlock& block) noexcept {
  block_ = block.text.get();
  stops_ = block.stops.get();
  position_ = 0;
  filled_ = block.filled;
  stopWords_ = block.stopWords;
  textEnded_ = block.textEnded;
}

}  // namespace quirn
