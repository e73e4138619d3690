#include "sgi_writer.h"
int main(int, char** argv) { SgiImage i = MakeSgiImage(256, 256, 3); return WriteSgiFile(argv[1], EncodeSgi(i)) ? 0 : 1; }
