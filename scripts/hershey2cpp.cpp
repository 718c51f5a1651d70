// Placeholder until the font generator lands.
#include <fstream>
int main(int, char** argv) { std::ofstream(argv[2]) << "// no font yet\n"; }
