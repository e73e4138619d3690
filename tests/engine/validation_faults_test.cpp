// The validation's tolerance against real faults: frames drawn by the real driver, offscreen in
// this process, with one GL call of the demo bent through the binding's slots (a rod turned a
// few degrees, a part left out, a part in the wrong colour), must fail against the references
// kept in the tree, while the same frames drawn faithfully pass.
#include "gl_binding.h"

#include "engine.h"
#include "platform.h"
#include "run.h"
#include "data_files.h"
#include "validation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The real entry points behind the bent ones.
decltype(glRotatef) RealRotate = nullptr;
decltype(glCallList) RealCallList = nullptr;
decltype(glMaterialfv) RealMaterial = nullptr;
decltype(glColor4fv) RealColour = nullptr;

// What the bent calls look for.
float RodTilt = 0.0f;           // the tilt of the rod to turn
float ExtraDegrees = 0.0f;
uint32_t SkippedList = 0;       // the list to leave out, once a frame
bool SkippedOnce = false;
const float* WrongFor = nullptr;  // the colour to replace
float Wrong[4] = {};

constexpr float RodColour[4] = {0.7f, 1.0f, 0.7f, 1.0f};
constexpr float PistonColour[4] = {1.0f, 0.5f, 0.5f, 1.0f};

bool SameColour(const float* a, const float* b) {
    return std::memcmp(a, b, 4 * sizeof(float)) == 0;
}

struct Fault {
    const char* What;
    const char* Frame;
    std::function<void()> Install;
};

class ValidationFaults : public testing::TestWithParam<Fault> {
protected:
    static void SetUpTestSuite() {
        ThePlatform = &EglPlatform;
        WindowWidth = ValidationWidth;
        WindowHeight = ValidationHeight;
        ready = ThePlatform->Open(nullptr, nullptr, ValidationWidth, ValidationHeight) &&
                ThePlatform->Bind() && ThePlatform->Prepare() && SetUpScene(REFLECT_TEXTURE);
        InitDemoState();
        ReportToConsole = false;
        RealRotate = glRotatef;
        RealCallList = glCallList;
        RealMaterial = glMaterialfv;
        RealColour = glColor4fv;
    }

    void TearDown() override {
        glRotatef = RealRotate;
        glCallList = RealCallList;
        glMaterialfv = RealMaterial;
        glColor4fv = RealColour;
    }

    // The named frame against its reference.
    static FrameDifference Draw(const std::string& name) {
        Picture drawn, reference;
        std::string error;
        for (const ValidationFrame& f : ValidationFrames()) {
            if (f.Name != name) continue;
            DrawValidationFrame(f, &drawn);
            EXPECT_TRUE(ReadPng((DefaultReferenceDir() + "/" + f.Reference + ".png").c_str(),
                                &reference, &error))
                << error;
        }
        return CompareFrames(drawn, reference);
    }

    static bool ready;
};

bool ValidationFaults::ready = false;

TEST_P(ValidationFaults, FailsWhereTheFaithfulFramePasses) {
    ASSERT_TRUE(ready) << "no offscreen desktop GL context";
    const Fault& fault = GetParam();
    const FrameDifference faithful = Draw(fault.Frame);
    EXPECT_TRUE(faithful.Passes) << fault.Frame << ": " << faithful.Pixels << " pixels";
    fault.Install();
    const FrameDifference bent = Draw(fault.Frame);
    EXPECT_FALSE(bent.Passes) << fault.What << ": only " << bent.Pixels << " pixels, largest "
                              << bent.Largest;
    std::printf("%s: %lld pixels beyond the tolerance\n", fault.What,
                static_cast<long long>(bent.Pixels));
}

void TurnRod(uint32_t engine, int piston, float degrees) {
    RodTilt = PlacePiston(&EngineModels[engine], piston, 30.0f).Tilt;
    ExtraDegrees = degrees;
    glRotatef = [](GLfloat a, GLfloat x, GLfloat y, GLfloat z) {
        RealRotate(a == RodTilt && z == 1.0f ? a + ExtraDegrees : a, x, y, z);
    };
}

void LeaveOut(uint32_t EngineModel::*part, uint32_t engine) {
    SkippedList = EngineModels[engine].*part;
    SkippedOnce = false;
    glCallList = [](GLuint list) {
        if (list == SkippedList && !SkippedOnce) {
            SkippedOnce = true;
            return;
        }
        RealCallList(list);
    };
}

void Recolour(const float* colour, float r, float g, float b) {
    WrongFor = colour;
    Wrong[0] = r, Wrong[1] = g, Wrong[2] = b, Wrong[3] = 1.0f;
    glMaterialfv = [](GLenum face, GLenum name, const GLfloat* v) {
        RealMaterial(face, name, SameColour(v, WrongFor) ? Wrong : v);
    };
    glColor4fv = [](const GLfloat* v) { RealColour(SameColour(v, WrongFor) ? Wrong : v); };
}

const Fault Faults[] = {
    {"a rod 4 degrees off", "inline4-solid-immediate", [] { TurnRod(1, 0, 4.0f); }},
    {"a rod 4 degrees off, wireframe", "v6-wireframe-immediate", [] { TurnRod(0, 0, 4.0f); }},
    {"a rod left out", "v6-solid-lists", [] { LeaveOut(&EngineModel::RodDL, 0); }},
    {"a piston left out", "boxer6-reflective-lists", [] { LeaveOut(&EngineModel::PistonDL, 2); }},
    {"the rods in a darker green", "inline4-solid-immediate",
     [] { Recolour(RodColour, 0.5f, 0.8f, 0.5f); }},
    {"the pistons redder", "v6-reflective-immediate",
     [] { Recolour(PistonColour, 1.0f, 0.3f, 0.3f); }},
};

INSTANTIATE_TEST_SUITE_P(Faults, ValidationFaults, testing::ValuesIn(Faults),
                         [](const testing::TestParamInfo<Fault>& info) {
                             std::string name;
                             for (const char* c = info.param.What; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

}  // namespace
