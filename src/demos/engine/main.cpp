// main.cpp: the demo's start-up. Each step needs the ones before it: GL is bound only once the
// platform's context exists, and the texture loader fills whatever texture is bound.

#include "gl_binding.h"

#include <GL/glu.h>

#include "data_files.h"
#include "engine.h"
#include "engine_system.h"
#include "files.h"
#include "gl_checks.h"
#include "options.h"
#include "platform.h"
#include "readtex_mipmaps.h"
#include "run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr float ClearColour[4] = {0.3f, 0.3f, 0.3f, 0.0f};
constexpr float LightDiffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
constexpr float FrontSpecular[4] = {0.8f, 0.8f, 0.8f, 1.0f};
constexpr float FrontShininess = 40.0f;
// Inner faces seen through a clipped or cut part show up yellow.
constexpr float BackDiffuse[4] = {1.0f, 1.0f, 0.0f, 0.0f};

// An allocation that fails anywhere in the run (a frame read back, a reference) ends it in one
// line, with the trace and the outputs as an error leaves them.
void OutOfMemory() {
    static bool ending = false;
    if (ending) std::_Exit(EXIT_FAILURE);
    ending = true;
    std::fputs("engine: out of memory\n", stderr);
    std::exit(FinishGLChecks(EXIT_FAILURE));
}

// The driver's limits for the size asked, whichever option asked it.
bool SizeFitsTheDriver(int32_t width, int32_t height) {
    GLint viewport[2] = {0, 0}, renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    if (Has_GL_VERSION_3_0 || Has_GL_ARB_framebuffer_object)
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    int32_t largestWidth = viewport[0], largestHeight = viewport[1];
    if (renderbuffer > 0) {
        largestWidth = std::min<int32_t>(largestWidth, renderbuffer);
        largestHeight = std::min<int32_t>(largestHeight, renderbuffer);
    }
    if (largestWidth <= 0 || largestHeight <= 0 || (width <= largestWidth && height <= largestHeight))
        return true;
    std::fprintf(stderr, "engine: a %dx%d %s is larger than this driver draws (at most %dx%d)\n",
                 width, height, ThePlatform->Name, largestWidth, largestHeight);
    return false;
}

}  // namespace

bool SetUpScene(const char* textureFile) {
    Q = gluNewQuadric();
    gluQuadricNormals(Q, GLU_SMOOTH);

    // The reflection texture stays bound for the whole run; the reflective style only enables it.
    glGenTextures(1, &ReflectTexture);
    glBindTexture(GL_TEXTURE_2D, ReflectTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    // A texture named on the command line is that file or none, never a namesake elsewhere;
    // the reader searches for the usual one, and the installed data folder comes last.
    const std::string usual = textureFile ? std::string() : TextureToLoad();
    const char* file = textureFile ? textureFile : usual.c_str();
    const bool search = !textureFile && usual == TextureFile;
    if (!(search ? LoadRGBMipmaps(file, GL_RGB) : LoadRGBMipmapsExact(file, GL_RGB))) {
        std::printf("Error: couldn't load texture image file %s\n", file);
        return false;
    }

    // Lighting, material and blending: with GL's defaults for the rest, rendering style 0.
    glClearColor(ClearColour[0], ClearColour[1], ClearColour[2], ClearColour[3]);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, LightDiffuse);
    glMaterialf(GL_FRONT, GL_SHININESS, FrontShininess);
    glMaterialfv(GL_FRONT, GL_SPECULAR, FrontSpecular);
    glEnable(GL_NORMALIZE);
    glMaterialfv(GL_BACK, GL_DIFFUSE, BackDiffuse);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    ApplyRenderStyle(0);
    return true;
}

int StartDemo(int argc, char** argv) {
    ArgumentsInUtf8(&argc, &argv);
    // A standard stream that the caller closed (`engine >&-`) would leave its descriptor free for
    // the X connection, and the frame-rate report would then go into the X socket.
    TakeStandardStreams();
    // A console reader that has gone away ends the frame-rate reports, not the demo.
    IgnoreBrokenPipes();

    // A window's own arguments (GLUT's) are passed over here and taken by its platform.
    DemoOptions options;
    switch (ParseOptions(argc, argv, &options, stdout, stderr)) {
        case ParseOutcome::Done: return 0;
        case ParseOutcome::Error: return 2;
        case ParseOutcome::Run: break;
    }

    // Every file the run writes can be written, before any work: the caller's descriptors are
    // taken before anything else is opened.
    RemoveTemporariesOnSignals();
    std::set_new_handler(OutOfMemory);
    if (!OpenScreenshot(options.Screenshot)) return EXIT_FAILURE;
    OutputFile json;
    if (options.Json && !OpenRunOutput(options.Json, &json, "benchmark's JSON")) return EXIT_FAILURE;
    if (options.Trace && !OpenGLTraceOutput(options.Trace)) return EXIT_FAILURE;
    // Then the report line would go into their bytes.
    for (const char* path : {options.Trace, options.Screenshot})
        if (path && NamedDescriptor(path) == 1) ReportOnStandardError = true;

    // Context: a window, or offscreen with no display.
    ThePlatform = options.Backend ? options.Backend : DefaultPlatform(options.Offscreen);
    if (!ThePlatform) {
        std::fprintf(stderr, "engine: this engine was built without an %s platform\n",
                     options.Offscreen ? "offscreen" : "window");
        return EXIT_FAILURE;
    }
    WindowWidth = options.Width;
    WindowHeight = options.Height;
    if (!ThePlatform->Open(&argc, argv, WindowWidth, WindowHeight)) return EXIT_FAILURE;
    if (!ThePlatform->Bind()) {
        std::fprintf(stderr, "engine: couldn't bind the OpenGL entry points of this context\n");
        return EXIT_FAILURE;
    }
    // A binding can succeed on a context too old for the demo (1.0 has no texture objects).
    if (!CheckGLNeeds() || !SizeFitsTheDriver(WindowWidth, WindowHeight) || !ThePlatform->Prepare())
        return EXIT_FAILURE;
    if (options.Info) {
        PrintGLInfo(stdout, options.Texture ? options.Texture : TextureFound().c_str());
        std::fflush(stdout);
    }
    ThePlatform->InstallInput();
    // From here on every GL call of the program can be checked and traced.
    if (!StartGLChecks(options.CheckGL, options.Trace)) return EXIT_FAILURE;

    if (!SetUpScene(options.Texture)) std::exit(FinishGLChecks(1));
    InitDemoState();
    ApplyStartingState(options);

    if (options.Benchmark) return FinishGLChecks(RunBenchmark(options, options.Json ? &json : nullptr));
    if (options.Validate) return FinishGLChecks(RunValidation(options));
    SetRunLimits(options);
    // A bounded run keeps an idle pass, to draw when its window is never asked to.
    ThePlatform->SetIdle(Animating || RunIsBounded());
    ThePlatform->Run();
    return FinishGLChecks(0);
}
