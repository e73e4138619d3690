// The engine parts, watched through the GL calls they make (GLU's calls through its stand-in).
#include "engine_fixture.h"

#include <GL/glu.h>

#include <cmath>

namespace {

using Vertex = std::vector<float>;

// Call this after a part has been drawn and before the recorder is installed again. A part that
// leaves a push open, or pops one that is not its own, would move whatever is drawn after it.
void ExpectBalancedMatrices() {
    EXPECT_EQ(GL.matrixDepth, 0);
    EXPECT_EQ(GL.lowestDepth, 0);
}

TEST_F(EngineTest, LinkFacesAndRim) {
    DrawLink(1.5f, 0.1f, 0.25f, 0.1f);
    const std::vector<Batch> b = Batches();
    // The outline has 36 points, one every 10 degrees. The rim visits them all and then the first
    // one again, two vertices each time, hence 74.
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].mode, GLenum(GL_POLYGON));
    EXPECT_EQ(b[1].mode, GLenum(GL_POLYGON));
    EXPECT_EQ(b[2].mode, GLenum(GL_QUAD_STRIP));
    ASSERT_EQ(b[0].vertices.size(), 36u);
    ASSERT_EQ(b[1].vertices.size(), 36u);
    ASSERT_EQ(b[2].vertices.size(), 74u);

    // Front face at +t/2 facing +z, back face the same outline reversed at -t/2.
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(b[0].vertices[k][2], 0.05f);
        EXPECT_EQ(b[0].normals[k], (Vertex{0, 0, 1}));
        // Running the same outline backwards makes the back face counterclockwise as seen from
        // behind, in agreement with its -z normal. The coordinates are compared exactly because
        // both faces must share their points.
        EXPECT_EQ(b[1].vertices[35 - k][0], b[0].vertices[k][0]);
        EXPECT_EQ(b[1].vertices[35 - k][1], b[0].vertices[k][1]);
        EXPECT_EQ(b[1].vertices[35 - k][2], -0.05f);
        EXPECT_EQ(b[1].normals[k], (Vertex{0, 0, -1}));
    }
    // Far end: radius 1.2 * 0.1 about (0, 1.5); near end: radius 1.2 * 0.25 about the origin.
    EXPECT_NEAR(b[0].vertices[0][0], 0.12f, 1e-6);
    // Point k lies at 10 * k degrees. Points 0 to 18 go round the far end and 19 to 35 round the
    // near end. Point 9, at 90 degrees, is at 1.5 + 0.12 = 1.62, and point 27, at 270 degrees, is
    // at -0.3. Point 19 is the first on the larger radius.
    EXPECT_NEAR(b[0].vertices[0][1], 1.5f, 1e-6);
    EXPECT_NEAR(b[0].vertices[9][1], 1.62f, 1e-6);
    EXPECT_NEAR(b[0].vertices[18][0], -0.12f, 1e-6);
    EXPECT_NEAR(b[0].vertices[27][1], -0.3f, 1e-6);
    EXPECT_NEAR(b[0].vertices[19][0], float(0.3 * std::cos(190 * M_PI / 180)), 1e-6);

    // The rim pairs each outline point front and back, with the outward normal, and closes.
    for (int i = 0; i < 37; ++i) {
        // At i = 36 this wraps to point 0, the repeated pair that closes the rim.
        const int k = i % 36;
        const Vertex& front = b[2].vertices[2 * i];
        const Vertex& back = b[2].vertices[2 * i + 1];
        EXPECT_EQ(front[0], b[0].vertices[k][0]);
        EXPECT_EQ(front[1], b[0].vertices[k][1]);
        EXPECT_EQ(front[2], 0.05f);
        EXPECT_EQ(back[2], -0.05f);
        EXPECT_NEAR(b[2].normals[2 * i][0], std::cos(k * 10 * M_PI / 180), 1e-6);
        EXPECT_NEAR(b[2].normals[2 * i][1], std::sin(k * 10 * M_PI / 180), 1e-6);
    }
    // The closing pair has to match exactly. A value recomputed at 360 degrees could differ by
    // rounding and leave a hairline gap.
    EXPECT_EQ(b[2].vertices[72], b[2].vertices[0]);
    EXPECT_EQ(b[2].vertices[73], b[2].vertices[1]);
}

TEST_F(EngineTest, HoledPlateVerticesAndCorners) {
    DrawHoledPlate(0.6f, 0.505f);
    const std::vector<Batch> b = Batches();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].mode, GLenum(GL_QUAD_STRIP));
    ASSERT_EQ(b[0].vertices.size(), 146u);
    for (int step = 0; step < 73; ++step) {
        const Vertex& inner = b[0].vertices[2 * step];
        const Vertex& outer = b[0].vertices[2 * step + 1];
        EXPECT_NEAR(std::hypot(inner[0], inner[1]), 0.505, 1e-6);
        // A point is on the edge of the square when the larger of its two absolute coordinates
        // equals the half width. The smaller one may be anything up to that.
        EXPECT_NEAR(std::max(std::fabs(outer[0]), std::fabs(outer[1])), 0.6, 1e-6) << step;
        EXPECT_EQ(inner[2], 0.0f);
        EXPECT_EQ(outer[2], 0.0f);
        EXPECT_EQ(b[0].normals[2 * step], (Vertex{0, 0, 1}));
        // The outer point lies in the inner point's direction.
        EXPECT_NEAR(inner[0] * outer[1] - inner[1] * outer[0], 0.0, 1e-6);
    }
    const struct {
        int degrees;
        float x, y;
    } corners[] = {{0, 0.6f, 0},        {45, 0.6f, 0.6f},   {135, -0.6f, 0.6f},
                   {225, -0.6f, -0.6f}, {315, 0.6f, -0.6f}, {360, 0.6f, 0}};
    for (const auto& c : corners) {
        // Steps are 5 degrees apart and the outer vertex is the odd one of each pair, so 135
        // degrees is step 27 and vertex 55. The square's corners fall on whole steps, which is
        // what keeps them from being cut off.
        const Vertex& outer = b[0].vertices[2 * (c.degrees / 5) + 1];
        EXPECT_NEAR(outer[0], c.x, 1e-6) << c.degrees;
        EXPECT_NEAR(outer[1], c.y, 1e-6) << c.degrees;
    }
}

TEST_F(EngineTest, ShaftSegmentsEndAtTheShaftLength) {
    for (const EngineModel& eng : EngineModels) {
        SCOPED_TRACE(eng.Label);
        InstallRecorder();
        DrawShaft(&eng);
        ExpectBalancedMatrices();
        // Each throw takes a journal, two links and a pin, and one more journal ends the shaft.
        // Three throws give 13 segments.
        const int segments = 4 * eng.Throws + 1;
        EXPECT_EQ(CountCalls("glPushMatrix"), segments);
        const std::vector<GLCall> cylinders = CallsNamed("gluCylinder");
        ASSERT_EQ(int(cylinders.size()), eng.Throws + eng.Throws + 1);  // pins and journals
        EXPECT_EQ(CountCalls("glBegin"), 3 * 2 * eng.Throws);           // two links per throw

        // Each segment starts with a translation along the shaft; the last is a journal.
        std::vector<double> starts;
        // The translation must come straight after the push, because its z argument is read as the
        // start of the segment.
        for (size_t i = 0; i + 1 < Calls.size(); ++i)
            if (Calls[i].name == "glPushMatrix") starts.push_back(Calls[i + 1].args[2]);
        ASSERT_EQ(int(starts.size()), segments);
        // The start of the final journal plus its length has to reach ShaftLength, so a change to
        // either the drawing or that function shows up here.
        EXPECT_NEAR(starts.back() + eng.BearingLength, ShaftLength(&eng), 1e-6);
        EXPECT_EQ(cylinders.back().args, (std::vector<double>{0.3f, 0.3f, 0.4f, 20, 2}));
        // The pins: radius 0.25, offset by ThrowRadius after the turn of their throw.
        const std::vector<GLCall> rotations = CallsNamed("glRotatef");
        // The two links and the pin of a throw each turn on their own, and all three need the same
        // angle to stay joined. The first throw is at -90 degrees and each further one adds the
        // throw spacing.
        ASSERT_EQ(int(rotations.size()), 3 * eng.Throws);
        for (int k = 0; k < eng.Throws; ++k)
            for (int s = 0; s < 3; ++s)
                EXPECT_EQ(rotations[3 * k + s].args[0], -90.0 + k * ThrowSpacing(&eng)) << k;
        EXPECT_EQ(GL.quadricOrientation, GLU_OUTSIDE);
    }
}

TEST_F(EngineTest, PistonSkirtFacesInwardAndOrientationIsRestored) {
    DrawPiston(&EngineModels[0]);
    ExpectBalancedMatrices();
    std::vector<std::string> glu;
    for (const GLCall& c : Calls)
        if (c.name.rfind("glu", 0) == 0) glu.push_back(c.name);
    const std::vector<std::string> expected = {
        "gluQuadricOrientation", "gluDisk",     "gluCylinder", "gluDisk",
        "gluQuadricOrientation", "gluCylinder", "gluDisk",     "gluCylinder"};
    ASSERT_EQ(glu, expected);
    const std::vector<GLCall> orient = CallsNamed("gluQuadricOrientation");
    // The rim, the inner wall and the underside of the crown are drawn with the quadric turned
    // inside, and the outer surfaces follow after it is turned back. Other parts draw with the
    // same quadric, so leaving it inside would flip their normals.
    EXPECT_EQ(orient[0].args[0], GLU_INSIDE);
    EXPECT_EQ(orient[1].args[0], GLU_OUTSIDE);
    const std::vector<GLCall> disks = CallsNamed("gluDisk"), cylinders = CallsNamed("gluCylinder");
    EXPECT_EQ(disks[0].args, (std::vector<double>{0.45f, 0.5f, 30, 1}));  // skirt rim
    EXPECT_EQ(disks[1].args, (std::vector<double>{0.0, 0.45f, 30, 4}));   // under the crown
    EXPECT_EQ(disks[2].args, (std::vector<double>{0.0, 0.5f, 30, 4}));    // crown
    // The inner wall stops 0.15 short of the outer height. The expected value is written as the
    // same float subtraction so that it rounds to the identical number.
    EXPECT_EQ(cylinders[0].args, (std::vector<double>{0.45f, 0.45f, 0.6f - 0.15f, 30, 4}));
    EXPECT_EQ(cylinders[1].args, (std::vector<double>{0.5f, 0.5f, 0.6f, 30, 4}));
    // The pin's length is 0.9, less than the piston's diameter of 1.0, so its ends stay within the
    // skirt.
    EXPECT_EQ(cylinders[2].args, (std::vector<double>{0.1f, 0.1f, 1.8f * 0.5f, 30, 4}));  // pin
    EXPECT_EQ(GL.quadricOrientation, GLU_OUTSIDE);
    // The piston sets neither colour nor capabilities. Its caller has to do that before drawing
    // it.
    EXPECT_EQ(CountCalls("glColor4fv") + CountCalls("glMaterialfv") + CountCalls("glEnable"), 0);
}

// Which walls each block section carries, as the normals of its quads.
std::vector<std::vector<Vertex>> SectionWalls() {
    // This relies on each section drawing its walls in a single GL_QUADS batch. One normal is
    // taken per four vertices, in the section's own coordinates, since the log does not apply the
    // matrices.
    std::vector<std::vector<Vertex>> sections;
    for (const Batch& b : Batches()) {
        if (b.mode != GL_QUADS) continue;
        std::vector<Vertex> walls;
        for (size_t v = 0; v < b.vertices.size(); v += 4) walls.push_back(b.normals[v]);
        sections.push_back(walls);
    }
    return sections;
}

TEST_F(EngineTest, BlockSectionsCarryTheEndWallsOnlyAtTheEnds) {
    const Vertex side1 = {1, 0, 0}, side2 = {-1, 0, 0}, front = {0, 1, 0}, rear = {0, -1, 0};
    // With two cylinders side by side at each end, the first two sections share the front wall and
    // the last two the rear. The row of four has just one section at each end. Order counts: the
    // sides come before the end wall.
    const std::vector<std::vector<Vertex>> sixCylinders = {
        {side1, side2, front}, {side1, side2, front}, {side1, side2},
        {side1, side2},        {side1, side2, rear},  {side1, side2, rear}};
    const std::vector<std::vector<Vertex>> fourCylinders = {
        {side1, side2, front}, {side1, side2}, {side1, side2}, {side1, side2, rear}};
    const std::vector<std::vector<Vertex>>* expected[] = {&sixCylinders, &fourCylinders,
                                                          &sixCylinders};
    for (int m = 0; m < EngineCount; ++m) {
        const EngineModel& eng = EngineModels[m];
        SCOPED_TRACE(eng.Label);
        InstallRecorder();
        DrawBlockWithHole(&eng);
        ExpectBalancedMatrices();
        EXPECT_EQ(SectionWalls(), *expected[m]);
        EXPECT_EQ(GL.quadricOrientation, GLU_OUTSIDE);
        // Per section: its walls, two holed plates, one bore of 1.01 times the bore radius.
        int plates = 0;
        for (const Batch& b : Batches())
            plates += b.mode == GL_QUAD_STRIP && b.vertices.size() == 146;
        EXPECT_EQ(plates, 2 * eng.Pistons);
        const std::vector<GLCall> bores = CallsNamed("gluCylinder");
        ASSERT_EQ(int(bores.size()), eng.Pistons);
        // This is a radius of 0.505 and a height of 1.4. The radius equals the hole in the plates,
        // so the bore meets their inner edges.
        EXPECT_EQ(bores[0].args,
                  (std::vector<double>{1.01f * 0.5f, 1.01f * 0.5f, 1.5f * 0.6f + 0.5f, 30, 4}));
    }
}

TEST_F(EngineTest, BlockWallsAreWoundCounterClockwiseFromOutside) {
    DrawBlockWithHole(&EngineModels[1]);
    for (const Batch& b : Batches()) {
        if (b.mode != GL_QUADS) continue;
        for (size_t v = 0; v < b.vertices.size(); v += 4) {
            const Vertex &p0 = b.vertices[v], &p1 = b.vertices[v + 1], &p2 = b.vertices[v + 2];
            const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const float e2[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            const Vertex& normal = b.normals[v];
            // The cross product of two successive edges points to the side from which the corners
            // run counterclockwise, so it must agree with the stated normal. The block is drawn
            // with culling on, and a wall wound the other way would disappear from outside.
            EXPECT_GT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0.0f);
        }
    }
}

TEST_F(EngineTest, PlatesOfASectionFaceAwayFromIt) {
    // The bottom plate is turned half a turn about x before it is drawn, the top one lifted.
    DrawBlockWithHole(&EngineModels[1]);
    int halfTurns = 0;
    for (const GLCall& c : CallsNamed("glRotatef"))
        halfTurns += c.args == std::vector<double>{180, 1, 0, 0};
    // This model has four sections, and each turns its bottom plate once.
    EXPECT_EQ(halfTurns, 4);
}

using EngineDeathTest = EngineTest;

TEST_F(EngineDeathTest, PartsNeedTheQuadric) {
    Q = nullptr;
    // The pattern is matched against what the assertion prints, so it needs assertions compiled in
    // and a source path that begins with ../src. A build that passes the compiler another path
    // would not match.
    EXPECT_DEATH(DrawPiston(&EngineModels[0]),
                 "\\.\\./src/demos/engine/.*DrawPiston.*Assertion `Q'");
    EXPECT_DEATH(DrawBlockWithHole(&EngineModels[0]), "DrawBlockWithHole.*Assertion `Q'");
}

TEST_F(EngineDeathTest, BlockChecksThrowIndexOfEachSection) {
    // Five pistons on two throws leave the last piston on a third throw that is not there.
    EngineModel odd = {"odd", 5,    2,    90.0f, 0.5f, 0.6f, 0.1f, 0.5f, 0.2f,
                       0.25f, 0.3f, 0.4f, 1.5f,  0.1f, 0,    0,    0,    0};
    // The valid throw indices are 0 and 1, so the last piston asks for index 2, and 2 < 2 fails.
    EXPECT_DEATH(DrawBlockWithHole(&odd),
                 "\\.\\./src/demos/engine/.*DrawBlockWithHole.*index < count");
}

}  // namespace
