// The connection record and its transfer lists.
#include "usage_log/connect.h"

per_thread connect con;
per_thread int do_download = 0;
per_thread int do_upload = 0;

void store_field(std::string &field, std::string_view token, size_t capacity)
{
    field.assign(token.substr(0, capacity));
}

void connect_init()
{
    con.bbs_name.clear();
    con.bbs_phone.clear();
    con.bbs_settings.clear();
    con.date.clear();
    con.time.clear();
    con.online.clear();
    con.hangup.clear();
    con.exit.clear();
    free_download(con.down);
    free_upload(con.up);
    do_download = 0;
    do_upload = 0;
}

namespace {

// The speed is a 16-bit count, as the log's writer keeps it.
template <class T>
void add_transfer(transfer_list<T> &p, std::string_view file_name, std::string_view protocol,
                  int speed)
{
    transfer &t = p.add();
    t.file.assign(file_name);
    t.protocol.assign(protocol);
    t.speed = static_cast<int16_t>(speed);
}

} // namespace

void add_download(transfer_list<download> &p, std::string_view file_name,
                  std::string_view protocol, int speed)
{
    add_transfer(p, file_name, protocol, speed);
}

void add_upload(transfer_list<upload> &p, std::string_view file_name,
                std::string_view protocol, int speed)
{
    add_transfer(p, file_name, protocol, speed);
}

unsigned long how_many_download(const transfer_list<download> &p)
{
    return p.size();
}

unsigned long how_many_upload(const transfer_list<upload> &p)
{
    return p.size();
}

void free_download(transfer_list<download> &p)
{
    p.clear();
}

void free_upload(transfer_list<upload> &p)
{
    p.clear();
}
