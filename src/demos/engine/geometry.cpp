// geometry.cpp: the engine parts drawn from a model's dimensions.
//
// These run every frame in immediate mode and once inside display-list compilation, so they set
// no colour, material or enable state: the frame sets those around each part, and the lists stay
// valid across style changes.

#include "gl_binding.h"

#include <GL/glu.h>

#include "engine.h"

#include <cassert>
#include <cmath>

namespace {

constexpr int JournalSlices = 20, JournalStacks = 2;
constexpr int PistonSlices = 30, PistonStacks = 4, PistonLoops = 4;
constexpr int LinkPoints = 36;       // every 10 degrees
constexpr int PlateStepDegrees = 5;  // 73 steps from 0 to 360

double Radians(double degrees) {
    return degrees * M_PI / 180.0;
}

// One wall of a block section, inside a GL_QUADS batch: its normal and its corners.
void Wall(float nx, float ny, const float corners[4][3]) {
    glNormal3f(nx, ny, 0.0f);
    for (int i = 0; i < 4; ++i) glVertex3f(corners[i][0], corners[i][1], corners[i][2]);
}

}  // namespace

void DrawShaft(const EngineModel* eng) {
    // The turn by -90 brings each throw's +y offset onto its polar angle.
    float angle = -90.0f;
    float z = 0.0f;
    const float spacing = float(ThrowSpacing(eng));
    for (int j = 0; j <= 4 * eng->Throws; ++j) {
        glPushMatrix();
        glTranslatef(0.0f, 0.0f, z);
        switch (j % 4) {
            case 0:  // main journal
                gluCylinder(Q, eng->MainJournalRadius, eng->MainJournalRadius, eng->BearingLength,
                            JournalSlices, JournalStacks);
                z += eng->BearingLength;
                break;
            case 1:
            case 3:  // crank web
                glRotatef(angle, 0.0f, 0.0f, 1.0f);
                glTranslatef(0.0f, 0.0f, eng->WebThickness / 2.0f);
                DrawLink(eng->ThrowRadius, eng->WebThickness, eng->MainJournalRadius,
                         eng->ThrowPinRadius);
                z += eng->WebThickness;
                if (j % 4 == 3) angle += spacing;
                break;
            case 2:  // crank pin
                glRotatef(angle, 0.0f, 0.0f, 1.0f);
                glTranslatef(0.0f, eng->ThrowRadius, 0.0f);
                gluCylinder(Q, eng->ThrowPinRadius, eng->ThrowPinRadius, eng->BearingLength,
                            JournalSlices, JournalStacks);
                z += eng->BearingLength;
                break;
        }
        glPopMatrix();
    }
}

void DrawLink(float a, float t, float c, float d) {
    // Half circles of 1.2 times the pin radii, about the far end and about the origin; the
    // polygon edges between them are the straight flanks.
    float px[LinkPoints], py[LinkPoints], nx[LinkPoints], ny[LinkPoints];
    for (int k = 0; k < LinkPoints; ++k) {
        const double theta = Radians(10.0 * k);
        const double cs = std::cos(theta), sn = std::sin(theta);
        if (k <= 18) {
            px[k] = float(1.2 * d * cs);
            py[k] = float(a + 1.2 * d * sn);
        } else {
            px[k] = float(1.2 * c * cs);
            py[k] = float(1.2 * c * sn);
        }
        nx[k] = float(cs);
        ny[k] = float(sn);
    }
    const float front = t / 2.0f, back = -t / 2.0f;

    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_POLYGON);
    for (int k = 0; k < LinkPoints; ++k) glVertex3f(px[k], py[k], front);
    glEnd();

    glNormal3f(0.0f, 0.0f, -1.0f);
    glBegin(GL_POLYGON);
    for (int k = LinkPoints - 1; k >= 0; --k) glVertex3f(px[k], py[k], back);
    glEnd();

    glBegin(GL_QUAD_STRIP);
    for (int i = 0; i <= LinkPoints; ++i) {
        const int k = i % LinkPoints;  // the last pair closes the rim
        glNormal3f(nx[k], ny[k], 0.0f);
        glVertex3f(px[k], py[k], front);
        glVertex3f(px[k], py[k], back);
    }
    glEnd();
}

void DrawPiston(const EngineModel* eng) {
    assert(Q);
    const float r = eng->BoreRadius;
    const float ri = 0.9f * r;
    const float di = eng->PistonLength - 0.15f;
    const float w = 1.8f * r;

    glPushMatrix();
    glTranslatef(0.0f, 0.0f, -1.1f * eng->GudgeonPinRadius);
    // The hollow skirt is seen from inside: its surfaces face the axis and -z.
    gluQuadricOrientation(Q, GLU_INSIDE);
    gluDisk(Q, ri, r, PistonSlices, 1);
    gluCylinder(Q, ri, ri, di, PistonSlices, PistonStacks);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, di);
    gluDisk(Q, 0.0, ri, PistonSlices, PistonLoops);
    glPopMatrix();
    gluQuadricOrientation(Q, GLU_OUTSIDE);
    gluCylinder(Q, r, r, eng->PistonLength, PistonSlices, PistonStacks);
    glTranslatef(0.0f, 0.0f, eng->PistonLength);
    gluDisk(Q, 0.0, r, PistonSlices, PistonLoops);
    glPopMatrix();

    // The gudgeon pin crosses the piston along y, through the origin.
    glPushMatrix();
    glTranslatef(0.0f, w / 2.0f, 0.0f);
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    gluCylinder(Q, eng->GudgeonPinRadius, eng->GudgeonPinRadius, w, PistonSlices, PistonStacks);
    glPopMatrix();
}

void DrawHoledPlate(float h, float r) {
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUAD_STRIP);
    for (int a = 0; a <= 360; a += PlateStepDegrees) {
        glVertex3f(float(r * std::cos(Radians(a))), float(r * std::sin(Radians(a))), 0.0f);
        // The point of the square's edge in the direction a; the corners fall on 45, 135, ...
        float x, y;
        if (a <= 45 || a > 315) {
            x = h;
            y = float(h * std::tan(Radians(a)));
        } else if (a <= 135) {
            x = float(-h * std::tan(Radians(a - 90)));
            y = h;
        } else if (a <= 225) {
            x = -h;
            y = float(-h * std::tan(Radians(a - 180)));
        } else {
            x = float(h * std::tan(Radians(a - 270)));
            y = -h;
        }
        glVertex3f(x, y, 0.0f);
    }
    glEnd();
}

void DrawBlockWithHole(const EngineModel* eng) {
    const float h =
        (PistonShaftPosition(eng, PistonsPerThrow(eng)) - PistonShaftPosition(eng, 0)) / 2.0f;
    const float height = 1.5f * eng->PistonLength + eng->ThrowRadius;
    const float rb = 1.01f * eng->BoreRadius;

    for (int i = 0; i < eng->Pistons; ++i) {
        glPushMatrix();
        // The section's +z becomes the cylinder axis, its +y the front of the shaft.
        glTranslatef(0.0f, 0.0f, PistonShaftPosition(eng, i));
        glRotatef(-eng->BankAngle * float(BankOfPiston(eng, i)), 0.0f, 0.0f, 1.0f);
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
        glTranslatef(0.0f, 0.0f, 2.0f * eng->ThrowRadius);

        const int index = ThrowOfPiston(eng, i);
        const int count = eng->Throws;
        assert(index < count);
        assert(Q);

        // Seen through the translucent block from outside, with back faces culled: the walls
        // and plates wind counter-clockwise from outside, the bore faces inward.
        gluQuadricOrientation(Q, GLU_INSIDE);
        const float right[4][3] = {{h, -h, 0}, {h, h, 0}, {h, h, height}, {h, -h, height}};
        const float left[4][3] = {{-h, -h, height}, {-h, h, height}, {-h, h, 0}, {-h, -h, 0}};
        const float front[4][3] = {{-h, h, height}, {h, h, height}, {h, h, 0}, {-h, h, 0}};
        const float rear[4][3] = {{-h, -h, 0}, {h, -h, 0}, {h, -h, height}, {-h, -h, height}};
        glBegin(GL_QUADS);
        Wall(1.0f, 0.0f, right);
        Wall(-1.0f, 0.0f, left);
        if (index == 0) Wall(0.0f, 1.0f, front);          // the front end of the block
        if (index == count - 1) Wall(0.0f, -1.0f, rear);  // the rear end
        glEnd();

        gluCylinder(Q, rb, rb, height, PistonSlices, PistonStacks);

        glPushMatrix();
        glRotatef(180.0f, 1.0f, 0.0f, 0.0f);
        DrawHoledPlate(h, rb);
        glPopMatrix();

        glTranslatef(0.0f, 0.0f, height);
        DrawHoledPlate(h, rb);
        gluQuadricOrientation(Q, GLU_OUTSIDE);
        glPopMatrix();
    }
}
