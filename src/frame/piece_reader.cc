// Cutting a byte stream into DOS text-mode pieces, with the bytes of each.
#include "frame/piece_reader.h"

#include <cstring>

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
        size_t n = fread(buf_.data() + end_, 1, buf_.size() - end_, fp_);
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

bool piece_reader::next(piece &p)
{
    // One piece needs at most 89 characters and, for its line end, a CR and
    // a LF: 90 bytes of look-ahead show whether a CR LF ends it.
    fill(piece_size + 1);
    size_t avail = end_ - pos_;
    if (avail == 0)
        return false;
    const char *start = buf_.data() + pos_;
    size_t window = avail < piece_size + 1 ? avail : piece_size + 1;
    const void *nl = memchr(start, '\n', window);
    if (nl != nullptr) {
        size_t k = static_cast<const char *>(nl) - start;
        bool crlf = k > 0 && start[k - 1] == '\r';
        size_t chars = crlf ? k - 1 : k;
        if (chars + 1 <= piece_size) {
            memcpy(text_, start, chars);
            text_[chars] = '\n';
            p.text = std::string_view(text_, chars + 1);
            p.raw = std::string_view(start, k + 1);
            pos_ += k + 1;
            return true;
        }
    }
    size_t chars = avail < piece_size ? avail : piece_size;
    p.text = std::string_view(start, chars);
    p.raw = p.text;
    pos_ += chars;
    return true;
}
