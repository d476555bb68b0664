// The connection record and its transfer lists.
#include "usage_log/connect.h"

namespace {

// Adds transfers to a connection's download and upload lists, counts them and empties the lists.
// Both add functions go through this template, which fills the element that the list hands out, or
// stops at null when the list only counts the transfer.
template <class T>
void add_transfer(transfer_list<T> &p, std::string_view file_name, std::string_view protocol,
                  long long cps)
{
    transfer *t = p.add();
    if (t == nullptr)
        return;
    t->file.assign(file_name);
    t->protocol.assign(protocol);
    // Keeps the low 16 bits, so 70000 is stored as 4464; cps holds the full number.
    t->speed = static_cast<int16_t>(cps);
    t->cps = cps;
}

} // namespace

void add_download(transfer_list<download> &p, std::string_view file_name,
                  std::string_view protocol, long long cps)
{
    add_transfer(p, file_name, protocol, cps);
}

void add_upload(transfer_list<upload> &p, std::string_view file_name,
                std::string_view protocol, long long cps)
{
    add_transfer(p, file_name, protocol, cps);
}

unsigned long how_many_download(const transfer_list<download> &p)
{
    return p.total();
}

unsigned long how_many_upload(const transfer_list<upload> &p)
{
    return p.total();
}

void free_download(transfer_list<download> &p)
{
    p.clear();
}

void free_upload(transfer_list<upload> &p)
{
    p.clear();
}
