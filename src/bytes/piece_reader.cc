// Cutting a byte stream into DOS text-mode pieces, with the bytes of each.
#include "bytes/piece_reader.h"

#include <cstring>

#include "bytes/file_identity.h"

piece_reader::piece_reader(FILE *fp, size_t block)
    : fp_(fp), buf_(block > 2 * (piece_size + 1) ? block : 2 * (piece_size + 1))
{
}

void piece_reader::fill(size_t want)
{
    if (end_ - pos_ >= want || eof_)
        return;
    if (pos_ > 0) {
        memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ - pos_ < want && !eof_) {
        size_t n = read_input(buf_.data() + end_, buf_.size() - end_);
        read_more(n);
        end_ += n;
        if (n == 0)
            eof_ = true;
    }
}

bool piece_reader::first_line_crlf()
{
    fill(buf_.size());
    const char *start = buf_.data() + pos_;
    const void *nl = memchr(start, '\n', end_ - pos_);
    if (nl == nullptr)
        return false;
    const char *lf = static_cast<const char *>(nl);
    return lf > start && lf[-1] == '\r';
}

size_t cut_piece(const char *start, size_t avail, char *text_buf, piece &p)
{
    size_t text_size;
    bool crlf;
    size_t took = piece_bounds(start, avail, text_size, crlf);
    p.raw = std::string_view(start, took);
    if (crlf) {
        static_assert(piece_text_room >= piece_size + 1);
        if (avail >= piece_text_room)
            memcpy(text_buf, start, piece_text_room);
        else
            memcpy(text_buf, start, text_size - 1);
        text_buf[text_size - 1] = '\n';
        p.text = std::string_view(text_buf, text_size);
    } else {
        p.text = p.raw;
    }
    return took;
}

bool piece_reader::next(piece &p)
{
    fill(piece_size + 1);
    size_t avail = end_ - pos_;
    if (avail == 0)
        return false;
    pos_ += cut_piece(buf_.data() + pos_, avail, text_, p);
    return true;
}

void piece_reader::put_back(const char *bytes, size_t n)
{
    if (pos_ == end_)
        pos_ = end_ = 0;
    if (n <= pos_) {
        pos_ -= n;
    } else {
        memmove(buf_.data() + n, buf_.data() + pos_, end_ - pos_);
        end_ = end_ - pos_ + n;
        pos_ = 0;
    }
    memcpy(buf_.data() + pos_, bytes, n);
}

size_t piece_reader::next_chunk(char *out, size_t max)
{
    // One byte more than max shows whether the run may end at max.
    size_t have = end_ - pos_ < max + 1 ? end_ - pos_ : max + 1;
    memcpy(out, buf_.data() + pos_, have);
    pos_ += have;
    while (have < max + 1 && !eof_) {
        size_t n = read_input(out + have, max + 1 - have);
        read_more(n);
        have += n;
        if (n == 0)
            eof_ = true;
    }
    size_t take = have;
    if (have > max) {
        // Up to the last line end within max bytes: a piece ending at a
        // line end needs no look-ahead.
        take = max;
        while (take > 0 && out[take - 1] != '\n')
            take--;
        if (take == 0) {
            // No line end at all: whole pieces of the one long line, each
            // cut with its look-ahead in hand.
            piece p;
            while (take + piece_size + 1 <= max)
                take += cut_piece(out + take, have - take, text_, p);
        }
    }
    put_back(out + take, have - take);
    return take;
}

size_t piece_reader::read_ranges(char *to, size_t n)
{
    size_t got = 0;
    while (got < n && range_ < ranges_.size()) {
        const read_range &r = ranges_[range_];
        if (!range_begun_) {
            if (range_ == 0 || file_at_ != r.from) {
                if (!seek_to(fp_, r.from)) {
                    changed_ = true;
                    range_ = ranges_.size();
                    break;
                }
                file_at_ = r.from;
            }
            range_begun_ = true;
            extra_given_ = 0;
        }
        if (file_at_ < r.to) {
            // The stretches that follow on in the file are read at once.
            uint64_t until = r.to;
            size_t last = range_;
            while (last + 1 < ranges_.size() && ranges_[last + 1].from == ranges_[last].to &&
                   ranges_[last].extra.empty() && until - file_at_ < n - got)
                until = ranges_[++last].to;
            size_t want = until - file_at_ < n - got ? static_cast<size_t>(until - file_at_) : n - got;
            size_t k = fread(to + got, 1, want, fp_);
            got += k;
            file_at_ += k;
            while (range_ < last && ranges_[range_].to <= file_at_)
                range_++;
            if (k < want) {
                // Ended or failed: a file that ends before what was cut of
                // it has changed; a failure is the reader's own.
                if (!ferror(fp_))
                    changed_ = true;
                range_ = ranges_.size();
                break;
            }
            continue;
        }
        if (extra_given_ < r.extra.size()) {
            size_t k = r.extra.size() - extra_given_ < n - got ? r.extra.size() - extra_given_
                                                               : n - got;
            memcpy(to + got, r.extra.data() + extra_given_, k);
            extra_given_ += k;
            got += k;
            continue;
        }
        range_++;
        range_begun_ = false;
    }
    return got;
}
