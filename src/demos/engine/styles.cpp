// styles.cpp: the rendering styles and the display lists of the engine parts.

#include "gl_binding.h"

#include "engine.h"

#include <cassert>
#include <initializer_list>

namespace {

constexpr float DefaultAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};  // GL's own default
constexpr float ReflectiveAmbient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
constexpr float WireframeLineWidth = 1.5f;

// Compiles one part into a fresh list stored in *name. A name of 0 means GL had none to give:
// the part then stays in immediate mode, and nothing is compiled into list 0.
template <typename Draw>
void CompileList(uint32_t* name, Draw draw) {
    *name = glGenLists(1);
    if (*name == 0) return;
    glNewList(*name, GL_COMPILE);
    draw();
    glEndList();
}

void ApplySolid() {
    glEnable(GL_LIGHTING);
}

void ApplyWireframe() {
    // Smooth lines need blending; the width is left as is on the way out (the box sets its own).
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glLineWidth(WireframeLineWidth);
}

void ApplyReflective() {
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ReflectiveAmbient);
}

}  // namespace

// In the order of the m key; start-up applies the first.
const RenderStyleEntry RenderStyles[StyleCount] = {
    {"solid", "lit solid", ApplySolid},
    {"wireframe", "wireframe", ApplyWireframe},
    {"reflective", "lit with a reflection", ApplyReflective},
};

void ApplyRenderStyle(uint32_t style) {
    assert(style < StyleCount);
    RenderStyle = style;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, DefaultAmbient);
    RenderStyles[style].Apply();
}

void NextRenderStyle() {
    ApplyRenderStyle(RenderStyle + 1 < StyleCount ? RenderStyle + 1 : 0);
}

void ToggleDisplayLists() {
    UseDisplayLists = !UseDisplayLists;
    if (UseDisplayLists) {
        // Lists for every model at once, so that changing the engine needs no rebuild.
        for (EngineModel& eng : EngineModels) {
            CompileList(&eng.ShaftDL, [&] { DrawShaft(&eng); });
            CompileList(&eng.RodDL, [&] {
                DrawLink(eng.RodLength, eng.RodThickness, eng.ThrowPinRadius, eng.GudgeonPinRadius);
            });
            CompileList(&eng.PistonDL, [&] { DrawPiston(&eng); });
            CompileList(&eng.BlockDL, [&] { DrawBlockWithHole(&eng); });
        }
        return;
    }
    for (EngineModel& eng : EngineModels) {
        for (uint32_t* name : {&eng.ShaftDL, &eng.RodDL, &eng.PistonDL, &eng.BlockDL}) {
            glDeleteLists(*name, 1);
            *name = 0;
        }
    }
}
