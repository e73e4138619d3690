// LoadRGBMipmaps on the real Mesa driver, in a GLUT window under the test's X display.
#include "readtex.h"

#include <GL/glu.h>
#include <GL/freeglut.h>

#include "sgi_writer.h"
#include "test_files.h"

#include <gtest/gtest.h>

int main() {}
