// Whole files as strings, for the tests that look at what korven wrote.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string &name, const std::string &bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}
