// The connection record: what the log says of one connection, with its
// downloads and uploads, and the operations on its transfer lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bytes/fixed_text.h"
#include "bytes/short_text.h"
#include "bytes/piece_reader.h"

// A token of a piece, held whole: no token is longer than a piece (a
// duration the scanner derives is far shorter).
using whole_token = fixed_text<piece_size>;

// A transfer is small: its two texts (most fit in a short_text's own
// bytes), its speed, and the speed's text as a number. A connection may
// hold a great many (the JSON writes them all), so its texts take what they
// need, not a whole token's room each.
struct transfer {
    short_text file;     // name of the file transferred
    short_text protocol; // name of the transfer protocol
    int16_t speed = 0;    // characters per second, in 16 bits as the log's writer kept it
    long long cps = 0;    // characters per second as the log wrote the number
    bool operator==(const transfer &) const = default;
};
struct download : transfer {};
struct upload : transfer {};

// Transfers a list keeps: every one, or the first so many, or none (it
// counts them all the same).
constexpr size_t keep_every_transfer = SIZE_MAX;

// A list of transfers in log order, of which it keeps the first keep() and
// counts every one: memory grows with the transfers of one connection only
// when an output asks for them all. Emptying it keeps its elements, so the
// next connection's transfers reuse their strings: once the list has grown,
// a file costs no allocation.
template <class T>
class transfer_list {
public:
    size_t size() const { return count_; }  // the transfers kept
    size_t total() const { return total_; } // every transfer added
    T &operator[](size_t i) { return items_[i]; }
    const T &operator[](size_t i) const { return items_[i]; }

    size_t keep() const { return keep_; }
    void keep(size_t n) { keep_ = n; }

    // A new element at the end, its fields holding old values until set;
    // null when it is only counted.
    T *add()
    {
        total_++;
        if (count_ >= keep_)
            return nullptr;
        if (count_ == items_.size())
            items_.emplace_back();
        return &items_[count_++];
    }

    void clear() { count_ = total_ = 0; }

    // Lists are equal when they count the same and their elements in use are.
    bool operator==(const transfer_list &other) const
    {
        if (count_ != other.count_ || total_ != other.total_)
            return false;
        for (size_t i = 0; i < count_; i++)
            if (!(items_[i] == other.items_[i]))
                return false;
        return true;
    }

private:
    std::vector<T> items_;
    size_t count_ = 0;
    size_t total_ = 0;
    size_t keep_ = keep_every_transfer;
};

// Capacities of the record's text fields, in characters: a longer token is
// stored cut to them. The duration has none: it holds its text whole.
constexpr size_t bbs_name_size = 49;
constexpr size_t bbs_phone_size = 29;
constexpr size_t bbs_settings_size = 29;
constexpr size_t clock_size = 8;

// connect: one connection (a call to a system) as the log tells it, its
// texts as the log gave them.
struct connect {
    fixed_text<bbs_name_size> bbs_name;         // as after "Connected with :", leading blank kept
    fixed_text<bbs_phone_size> bbs_phone;       // first word after "At phone #"
    fixed_text<bbs_settings_size> bbs_settings; // after "Settings"
    fixed_text<clock_size> date;                // first word of the "Connected with :" line
    fixed_text<clock_size> time;                // clock text of the connection's start
    whole_token online;                         // duration text, from the log or derived
    fixed_text<clock_size> hangup;              // clock text of "Hangup command selected."
    fixed_text<clock_size> exit;                // clock text of "Exiting"
    fixed_text<clock_size> hangup_date;         // the date of the line that gave hangup
    fixed_text<clock_size> exit_date;           // and of the one that gave exit
    float price = 0;          // set by the tariff lookup
    transfer_list<download> down; // files received, in log order
    transfer_list<upload> up;     // files sent, in log order
    bool operator==(const connect &) const = default;
};

// store_field: stores token into field, cut to capacity characters.
template <size_t N>
void store_field(fixed_text<N> &field, std::string_view token, size_t capacity)
{
    field.assign(token.substr(0, capacity));
}

// add_download, add_upload: append a transfer. cps is the speed as the log
// wrote it; the transfer's speed keeps its low 16 bits. how_many_download,
// how_many_upload: the transfers of a list, every one counted. free_download,
// free_upload: empty a list.
void add_download(transfer_list<download> &p, std::string_view file_name,
                  std::string_view protocol, long long cps);
void add_upload(transfer_list<upload> &p, std::string_view file_name,
                std::string_view protocol, long long cps);
unsigned long how_many_download(const transfer_list<download> &p);
unsigned long how_many_upload(const transfer_list<upload> &p);
void free_download(transfer_list<download> &p);
void free_upload(transfer_list<upload> &p);
