// engine_main.cpp: the program's entry point; start-up is main.cpp's StartDemo.

#include "run.h"

int main(int argc, char** argv) {
    return StartDemo(argc, argv);
}
