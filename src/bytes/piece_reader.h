// Reads a text file the way a DOS text-mode stream with a 90-byte fgets
// buffer does: a CR LF line end arrives as one '\n', and a line is cut into
// pieces of at most 89 characters. Each piece also carries the bytes it came
// from, so a line can be written back exactly as it stood.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A piece is at most 89 characters because the reader's buffer holds 90 bytes
// and fgets keeps one for the terminator.
constexpr size_t piece_size = 89;

struct piece {
    // The characters of the piece, its '\n' included when it ends a line
    // (a CR LF line end reads as that one '\n').
    std::string_view text;
    // The bytes of the file this piece was read from: text, with "\r\n" in
    // place of its '\n' when the line ended so. Consecutive pieces' bytes
    // give the file back unchanged.
    std::string_view raw;
};

// Cuts the piece that begins at start, where avail bytes are left: at least
// piece_size + 1 of them, or all that are left of the input. A CR LF line's
// text is written to text_buf (piece_text_room bytes: a whole block of them
// is copied at once where avail has as many, which costs less than copying
// the text's own size); any other text is a view into start. Returns how
// many bytes the piece took (p.raw.size()).
constexpr size_t piece_text_room = 96;
size_t cut_piece(const char *start, size_t avail, char *text_buf, piece &p);

// How many bytes show where a piece ends: its 89 characters, and the LF of
// a CR LF that ends it.
constexpr size_t piece_window = piece_size + 1;

// Where the first '\n' of the window stands, or window when none does.
// With a whole 96 bytes to read, sixteen at a time in line; a piece is
// short, and a call to memchr costs as much as the search.
inline size_t newline_in(const char *start, size_t window, size_t avail)
{
#if defined(__SSE2__)
    static_assert(piece_size + 1 <= 96);
    if (avail >= 96) {
        // The first 64 bytes at once, which hold the end of most lines.
        const __m128i nl = _mm_set1_epi8('\n');
        auto at = [&](size_t k) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(start + 16 * k));
            auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, nl)));
            return static_cast<uint64_t>(hits) << (16 * (k % 4));
        };
        uint64_t low = at(0) | at(1) | at(2) | at(3);
        if (low != 0)
            return static_cast<size_t>(__builtin_ctzll(low));
        uint64_t high = at(4) | at(5);
        size_t k = high != 0 ? 64 + static_cast<size_t>(__builtin_ctzll(high)) : window;
        return k < window ? k : window;
    }
#else
    (void)avail;
#endif
    const void *nl = memchr(start, '\n', window);
    return nl == nullptr ? window : static_cast<size_t>(static_cast<const char *>(nl) - start);
}

// Where the piece that begins at start ends, as cut_piece cuts it: returns
// how many bytes it took, and sets text_size to the size of its text and
// crlf when a CR LF line end closes it (the CR is then the text's last byte
// in start, standing for the text's '\n'). Inline: every piece asks it.
inline size_t piece_bounds(const char *start, size_t avail, size_t &text_size, bool &crlf)
{
    // A piece holds at most 89 characters, its '\n' among them; a CR LF line
    // end reads as that '\n', so a piece takes at most 90 bytes (88 others
    // and the CR LF), and 90 bytes of look-ahead show whether a CR LF ends it.
    size_t window = avail < piece_window ? avail : piece_window;
    size_t k = newline_in(start, window, avail);
    crlf = false;
    if (k < window) {
        if (k > 0 && start[k - 1] == '\r') {
            if (k <= piece_size) {
                crlf = true;
                text_size = k;
                return k + 1;
            }
        } else if (k + 1 <= piece_size) {
            text_size = k + 1;
            return k + 1;
        }
    }
    text_size = avail < piece_size ? avail : piece_size;
    return text_size;
}

// How many bytes of the usage log are read at a time: a quarter of a
// megabyte, which stays in the processor's cache while it is cut; in the
// browser, where each read is a call into the page's file that costs far
// more than the system's read, four megabytes.
#if defined(__EMSCRIPTEN__)
constexpr size_t input_block = 1 << 22;
#else
constexpr size_t input_block = 1 << 18;
#endif

// A stretch of a file to read, for a reader that reads only some of it:
// its bytes from, up to to, as one session of the log (closed, and ending
// the file when file_end) whose bytes hashed to raw_hash (raw_hasher) when
// it was cut; then extra, bytes of no file that end its last line (a line
// end, which outlives the range).
struct read_range {
    uint64_t from = 0, to = 0;
    bool closed = false, file_end = false;
    uint64_t raw_hash = 0;
    std::string_view extra;
};

class piece_reader {
public:
    // block is how many bytes are read at a time (at least 2 pieces' worth).
    explicit piece_reader(FILE *fp, size_t block = input_block);

    // Reads the next piece; false at the end of the input. The views stay
    // valid until the next call.
    bool next(piece &p);
    // The bytes of the next piece where they lie, for a caller that cuts
    // it itself (with piece_bounds) and then skips it: at least piece_window
    // of them, unless the input ends first (avail is 0 at its end). The
    // caller may write over them until the next call, as long as it puts
    // them back (the scan writes a '\n' over the CR of a CR LF piece while
    // it reads the piece's fields, which costs less than a copy).
    // In line: the scan asks it for every piece, and it reads only once a
    // block.
    char *window(size_t &avail)
    {
        if (end_ - pos_ < piece_window && !eof_)
            fill(piece_window);
        avail = end_ - pos_;
        return buf_.data() + pos_;
    }
    void skip(size_t took) { pos_ += took; }

    // True when the first line of the input ends in CR LF. Looks ahead
    // without consuming; a first line longer than the look-ahead, or an
    // input with no line end at all, counts as LF.
    bool first_line_crlf();

    // Reads the next run of whole pieces into out, which has room for
    // max + 1 bytes (max at least 2 * (piece_size + 1), and less than the
    // block), and returns its size: at most max, 0 at the end of the input.
    // The run ends after a line end, so cut_piece cuts the same pieces in it
    // as next() would; only a line longer than max is cut between two of its
    // pieces. The input goes straight into out.
    size_t next_chunk(char *out, size_t max);

    // True when reading failed (not merely ended).
    bool failed() const { return std::ferror(fp_) != 0; }

    // Reads only these stretches of the file, in order, from where they
    // begin, before anything is read.
    void read_only(std::vector<read_range> ranges)
    {
        ranges_ = std::move(ranges);
        ranged_ = true;
    }
    const std::vector<read_range> &ranges_read() const { return ranges_; }
    // True when the file ended before a stretch read so: it changed since
    // it was cut.
    bool changed() const { return changed_; }

    // Has seen told, after each read from the input, how many bytes have
    // been read in all, with context (for a share of the log read shown
    // while it is read).
    void watch(void (*seen)(uint64_t bytes_read, void *context), void *context)
    {
        seen_ = seen;
        seen_context_ = context;
    }

private:
    // Makes at least want bytes available unless the input ends first.
    void fill(size_t want);

    // Reads up to n bytes of the input into to: the file's next, or the
    // next of the stretches to read.
    size_t read_input(char *to, size_t n)
    {
        return ranged_ ? read_ranges(to, n) : fread(to, 1, n, fp_);
    }
    size_t read_ranges(char *to, size_t n);

    // Puts n bytes back before those still to be read.
    void put_back(const char *bytes, size_t n);

    void read_more(size_t n)
    {
        bytes_read_ += n;
        if (seen_ != nullptr && n > 0)
            seen_(bytes_read_, seen_context_);
    }

    FILE *fp_;
    uint64_t bytes_read_ = 0;
    void (*seen_)(uint64_t, void *) = nullptr;
    void *seen_context_ = nullptr;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    char text_[piece_text_room];
    // The stretches to read, when only some are: the one being read, and
    // how far.
    bool ranged_ = false;
    std::vector<read_range> ranges_;
    size_t range_ = 0;
    bool range_begun_ = false;
    uint64_t file_at_ = 0;
    size_t extra_given_ = 0;
    bool changed_ = false;
};
