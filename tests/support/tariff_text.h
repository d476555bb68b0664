// A tariff file given as a string, read piece by piece as the loader reads
// a file, its lines numbered from 1. Returns the number of its last line.
#pragma once

#include <cstdio>
#include <string>

#include "bytes/piece_reader.h"
#include "tariff/tariff_file.h"

inline int read_tariff(std::string file)
{
    tariff_reset();
    FILE *in = fmemopen(file.data(), file.size(), "rb");
    piece_reader reader(in);
    piece p;
    int number = 1;
    while (reader.next(p)) {
        read_pay_line(p.text, number);
        number += p.text.back() == '\n';
    }
    end_pay_file();
    fclose(in);
    return number;
}
