// SPDX-License-Identifier: MIT
// Line reading marks each block's CRs, LFs and NULs as bits once, so that lines are found by bit
// searches: the usual line, one without NULs that ends in its block, in one search and one move; others
// run by run between stops, noting the first NUL, so the caller need not measure the text again. A line
// ends at CR LF, at CR alone or at LF alone.
// Kernel forms (platform/processor.h): the stop marker's reference is a reading of the characters one by
// one, which tests/platform/line_reader_test.cpp (StopMarkersMarkEveryCrLfAndNul) holds every set's form
// against.
#include "platform/line_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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
#include <system_error>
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

constexpr detail::KernelForms<StopMarker> kStopMarkers{&MarkStopsOf, std::nullopt,
                                                       QUIRN_X86_FORM(&MarkStopsWithAvx2), std::nullopt};
// The stop marker's rule: an AVX2 form beside the reference, used on every processor.
constexpr detail::KernelRule kStopMarkerRule{{true, false, detail::kBuildsForX86, false},
                                             detail::Isa::Baseline};
static_assert(detail::MatchesKernelRule(kStopMarkerRule, kStopMarkers));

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
  static const StopMarker markStops = detail::SelectStopMarker(detail::ChosenIsa());
  std::uint64_t* stops = block.stops.get();
  block.stopWords = (block.filled + kWord - 1) / kWord;
  markStops(block.text.get(), block.stopWords, stops);
  if (std::size_t tail = block.filled % kWord; tail != 0)
    stops[block.stopWords - 1] &= (std::uint64_t{1} << tail) - 1;
  std::fill_n(stops + block.stopWords, slack::kStopWordsAfter, 0);
}

enum class Arrival { Ready, NotYet, Stopped, Failed };

// Whether the stream has characters or its end to give: on a block still empty it waits for them (or
// for the stop descriptor), on a part-filled one it only looks. Failed leaves errno set.
Arrival WaitForText(const TBlockSource& source, bool blockEmpty) noexcept {
  pollfd watched[2] = {{source.fd, POLLIN, 0}, {source.stopFd, POLLIN, 0}};
  const nfds_t count = source.stopFd >= 0 ? 2 : 1;
  int result;
  do {
    result = system::Poll(watched, count, blockEmpty ? -1 : 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return Arrival::Failed;
  if (count == 2 && watched[1].revents != 0) return Arrival::Stopped;
  return watched[0].revents != 0 ? Arrival::Ready : Arrival::NotYet;  // a hang-up or error: read tells
}

// Whether the fill must wait or look before its next read. A stream read on the calling thread blocks
// in read(2) while the block is empty, as nothing else could go on meanwhile.
bool MustWaitBeforeRead(const TBlockSource& source, const TTextBlock& block) noexcept {
  return source.stream && (block.filled > 0 || source.stopFd >= 0);
}

// Where the part ends in the block being filled (past it when the part goes on).
std::size_t PartEndIn(const TBlockSource& source) noexcept {
  if (source.end < 0) return TLineReader::BlockSize + 1;
  return static_cast<std::size_t>(
      std::clamp<std::int64_t>(source.end - source.offset, 0, std::int64_t{TLineReader::BlockSize} + 1));
}

// Whether a Ctrl-Z stands right after the part's end, `end` in the block: then the whole text ends there
// too, and the part has not ended before it. Past the block's end, the one character is read.
bool CtrlZAfterPart(const TBlockSource& source, const TTextBlock& block, std::size_t end) noexcept {
  if (end < block.filled) return block.text[end] == kEndOfText;
  if (block.textEnded || block.error != 0) return false;  // the file ends there, or fails
  char next = 0;
  return system::Pread(source.fd, &next, 1,
                       static_cast<off_t>(source.offset + static_cast<std::int64_t>(end))) == 1 &&
         next == kEndOfText;
}

// Cuts the block at the part's end, which ends the text there, and moves the source past the block.
void EndAtRangeEnd(TBlockSource& source, TTextBlock& block) noexcept {
  if (source.offset < 0) return;
  if (const std::size_t end = PartEndIn(source); block.filled >= end && end <= TLineReader::BlockSize) {
    block.rangeEnded = !CtrlZAfterPart(source, block, end);
    block.filled = end;
    block.textEnded = true;
    block.error = 0;  // a failure after the part is the next part's
  }
  source.offset += static_cast<std::int64_t>(block.filled);
}

ssize_t ReadInto(const TBlockSource& source, char* text, std::size_t filled, std::size_t room) noexcept {
  // A file's block is read at its place, so a part's first one also takes the characters before the part.
  if (source.offset < 0) return system::Read(source.fd, text + filled, room - filled);
  return system::Pread(source.fd, text + filled, room - filled,
                       static_cast<off_t>(source.offset + static_cast<std::int64_t>(filled)));
}

// Reads the next block of the file, cut before any Ctrl-Z, and marks its stops. A file's block is
// filled whole, however few characters each read gives; a stream's takes what has arrived, so that its
// lines go on as its writer gives them. A failed read keeps the characters read before it. A part's
// block is read whole too, as a reading of the whole text reads it, and then cut at the part's end, which
// ends the text.
void FillBlock(TBlockSource& source, TTextBlock& block) noexcept {
  char* const text = block.text.get();
  constexpr std::size_t room = TLineReader::BlockSize;
  block.filled = 0;
  block.error = 0;
  block.textEnded = false;
  block.rangeEnded = false;
  while (block.filled < room) {
    if (MustWaitBeforeRead(source, block)) {
      Arrival arrival = WaitForText(source, block.filled == 0);
      if (arrival == Arrival::NotYet) break;
      if (arrival != Arrival::Ready) {
        block.error = arrival == Arrival::Stopped ? ECANCELED : errno;
        break;
      }
    }
    ssize_t count;
    do {
      count = ReadInto(source, text, block.filled, room);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
      block.error = count < 0 ? errno : 0;
      block.textEnded = count == 0;
      break;
    }
    // A Ctrl-Z before the part or after it belongs to the text there.
    const std::size_t fresh = std::max(block.filled, source.lead);
    block.filled += static_cast<std::size_t>(count);
    const std::size_t end = std::min(block.filled, PartEndIn(source));
    if (const void* endOfText = fresh < end ? std::memchr(text + fresh, kEndOfText, end - fresh) : nullptr) {
      block.filled = static_cast<std::size_t>(static_cast<const char*>(endOfText) - text);
      block.textEnded = true;
      break;
    }
  }
  EndAtRangeEnd(source, block);
  block.lead = std::min(source.lead, block.filled);
  source.lead = 0;
  MarkStops(block);
}

// Whether the file gives what its writer has put in so far rather than a stored text: a pipe, a FIFO
// or a character device such as a terminal. A file that cannot be asked is taken as stored.
bool IsStreamed(int fd) noexcept {
  struct stat status {};
  return system::Fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
}

}  // namespace

namespace detail {

StopMarker SelectStopMarker(Isa isa) noexcept {
  return detail::FormFor(kStopMarkers, isa);
}

}  // namespace detail

TLineReader::TLineReader(std::string path, const std::optional<TReadRange>& range, int descriptor)
    : path_(std::move(path)),
      own_(MakeBlock()),
      fd_(descriptor >= 0 ? descriptor : OpenOrThrow(path_, O_RDONLY | O_CLOEXEC, "cannot open ")),
      ownsFd_(descriptor < 0),
      stream_(IsStreamed(fd_)),
      source_{fd_, stream_},
      block_(own_.text.get()),
      stops_(own_.stops.get()) {
  if (range) {
    const std::int64_t blocks = (range->begin - range->origin) / std::int64_t{BlockSize};
    source_.offset = range->origin + blocks * std::int64_t{BlockSize};
    source_.end = range->end;
    source_.lead = static_cast<std::size_t>(range->begin - source_.offset);
  }
}

TLineReader::~TLineReader() {
  ahead_.reset();  // the worker may be reading the file
  if (fd_ >= 0 && ownsFd_) system::Close(fd_);
}

void TLineReader::StartReadingAhead(std::size_t blockCount) {
  ahead_ = std::make_unique<TBlockReadAhead>(source_, &FillBlock, &MakeBlock, blockCount);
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
  if (fd >= 0 && ownsFd_ && system::Close(fd) != 0) ThrowLastError("cannot close ", path_);
}

// The LF of a CR LF pair may be the first character of the next block.
void TLineReader::SkipLinefeedAfterCr() {
  if (EnsureData() && block_[position_] == kLineFeed) ++position_;
}

// A failed read ends the text with its error, after the characters read before it.
bool TLineReader::Refill() {
  if (readError_ != 0) throw EInOutError(readError_, "cannot read " + path_);
  if (textEnded_) return false;
  const TTextBlock* block = &own_;
  if (ahead_ != nullptr)
    block = &ahead_->Next();
  else
    FillBlock(source_, own_);
  Use(*block);
  if (position_ == filled_ && readError_ != 0) throw EInOutError(readError_, "cannot read " + path_);
  if (std::exchange(readAheadLater_, false) && !textEnded_ && readError_ == 0) {
    try {
      StartReadingAhead();
    } catch (const std::system_error&) {
      // No thread to be had: read on this one.
    }
  }
  return position_ < filled_;
}

void TLineReader::Use(const TTextBlock& block) noexcept {
  block_ = block.text.get();
  stops_ = block.stops.get();
  position_ = block.lead;
  filled_ = block.filled;
  stopWords_ = block.stopWords;
  textEnded_ = block.textEnded;
  rangeEnded_ = block.rangeEnded;
  readError_ = block.error;
}

}  // namespace quirn
