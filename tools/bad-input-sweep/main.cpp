// bad-input-mutate: the sweep's mutated copies of a raw file.
//   bad-input-mutate list FILE              the recipes that apply to FILE, one a line
//   bad-input-mutate apply FILE RECIPE OUT  writes FILE changed by RECIPE to OUT
#include "bad-input-sweep/mutations.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

zentavo::sweep::Bytes readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const char* path, const zentavo::sweep::Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush())
        throw std::runtime_error(std::string("cannot write ") + path);
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "list" && argc == 3) {
            for (const std::string& recipe : zentavo::sweep::recipesFor(readFile(argv[2])))
                std::cout << recipe << '\n';
            return 0;
        }
        if (command == "apply" && argc == 5) {
            writeFile(argv[4], zentavo::sweep::applyRecipe(readFile(argv[2]), argv[3]));
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bad-input-mutate: %s\n", error.what());
        return 1;
    }
    std::fputs("Usage: bad-input-mutate list FILE | apply FILE RECIPE OUT\n", stderr);
    return 2;
}
