// The connection being read from the usage log, with its downloads and
// uploads, and the operations the scanner and the completion use on them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct transfer {
    std::string file;     // name of the file transferred
    std::string protocol; // name of the transfer protocol
    int16_t speed = 0;    // characters per second reported for it
};
struct download : transfer {};
struct upload : transfer {};

// Capacities of the record's text fields, in characters: a longer token is
// stored cut to them. The duration has none: it holds its text whole.
constexpr size_t bbs_name_size = 49;
constexpr size_t bbs_phone_size = 29;
constexpr size_t bbs_settings_size = 29;
constexpr size_t clock_size = 8;

struct connect {
    std::string bbs_name;     // as after "Connected with :", leading blank kept
    std::string bbs_phone;    // first word after "At phone #"
    std::string bbs_settings; // after "Settings"
    std::string date;         // first word of the "Connected with :" line
    std::string time;         // clock text of the connection's start
    std::string online;       // duration text, from the log or derived
    std::string hangup;       // clock text of "Hangup command selected."
    std::string exit;         // clock text of "Exiting"
    float price = 0;          // set by the tariff lookup
    std::vector<download> down; // files received, in log order
    std::vector<upload> up;     // files sent, in log order
};

extern connect con;    // connection being read; emptied by connect_init
extern int do_download; // the transfer announced last was a download
extern int do_upload;   // the transfer announced last was an upload

// Stores token into field, cut to capacity characters.
void store_field(std::string &field, std::string_view token, size_t capacity);

// Empties every text field and both lists and clears the direction flags.
// The price stays as it was until the next lookup.
void connect_init();

void add_download(std::vector<download> &p, std::string_view file_name,
                  std::string_view protocol, int speed);
void add_upload(std::vector<upload> &p, std::string_view file_name,
                std::string_view protocol, int speed);
unsigned long how_many_download(const std::vector<download> &p);
unsigned long how_many_upload(const std::vector<upload> &p);
void free_download(std::vector<download> &p);
void free_upload(std::vector<upload> &p);
