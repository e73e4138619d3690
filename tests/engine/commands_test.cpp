// The command table, its two dispatchers and the handlers, with the rendering styles and the
// display lists, counted through the test platform and the GL recorder.
#include "engine_fixture.h"

#include <GL/glu.h>

#include <functional>

namespace {

// The table's rows in order: label (null: key only; a labelled row's index is its menu value),
// key, and the visible effect of its handler from the start-up state (none for Exit, which ends
// the process and is tested on its own).
struct Row {
    // Added to the failure messages, so a broken row is named rather than given as a bare index.
    const char* what;
    const char* label;
    unsigned char key;
    // Reads the globals, so it has to be called right after the handler ran and before the next
    // reset. Null marks the Exit row, which the loops must not run.
    std::function<bool()> happened;
};

// The order matters: the tests compare row i with CommandTable[i] and pass i to MenuSelect. The
// key-only row stands last, so the labelled rows fill menu values 0 to 7 without a gap.
std::vector<Row> Rows() {
    return {
        {"animation off", "Animation", 'a',
         [] { return !Animating && !IdleOn && SetIdleCalls == 1; }},
        {"next engine", "Change Engine", 'e', [] { return CurrentEngine == 1; }},
        {"wireframe", "Rendering Style", 'm',
         [] { return RenderStyle == 1 && GL.polygonMode == GL_LINE; }},
        {"display lists", "Display Lists", 'd',
         [] { return UseDisplayLists && EngineModels[0].ShaftDL != 0; }},
        {"block", "Show Block", 'b', [] { return ShowBlock; }},
        {"info off", "Show Info", 'i', [] { return !ShowInfo; }},
        {"box", "Show Box", 'x', [] { return ShowBox; }},
        {"exit", "Exit", 27, nullptr},
        {"crank step", nullptr, 'r', [] { return CrankAngle == 5.0f; }},
    };
}

TEST_F(EngineTest, CommandTableRowsLabelsKeysAndHandlers) {
    const std::vector<Row> rows = Rows();
    // Fatal on a mismatch, because the loop below indexes both tables with the same i.
    ASSERT_EQ(rows.size(), std::size_t(CommandCount));
    for (int i = 0; i < CommandCount; ++i) {
        const Row& row = rows[i];
        if (row.label)
            EXPECT_STREQ(CommandTable[i].MenuLabel, row.label) << row.what;
        else
            EXPECT_EQ(CommandTable[i].MenuLabel, nullptr) << row.what;
        EXPECT_EQ(CommandTable[i].Key, row.key) << row.what;
        // Running Exit here would end the test process, so its handler is compared by address
        // instead.
        if (!row.happened) {
            EXPECT_EQ(CommandTable[i].Handler, ExitDemo);
            continue;
        }
        // Called again by hand for each row, because the predicates assume the start-up state:
        // CrankAngle == 5 or SetIdleCalls == 1 would depend on the rows run before.
        SetUp();
        ASSERT_NE(CommandTable[i].Handler, nullptr) << row.what;
        CommandTable[i].Handler();
        EXPECT_TRUE(row.happened()) << row.what;
    }
    // The entry just past the last command is an end marker with null label, zero key and null
    // handler, so it has to exist beyond CommandCount.
    EXPECT_EQ(CommandTable[CommandCount].MenuLabel, nullptr);
    EXPECT_EQ(CommandTable[CommandCount].Key, 0);
    EXPECT_EQ(CommandTable[CommandCount].Handler, nullptr);
}

TEST_F(EngineTest, EachKeyRunsItsRowAndRequestsOneRedisplay) {
    for (const Row& row : Rows()) {
        if (!row.happened) continue;
        SetUp();
        // The last two arguments differ from the zeros used elsewhere; the outcome has to be the
        // same for either.
        KeyPress(row.key, 17, 23);
        EXPECT_TRUE(row.happened()) << row.what;
        EXPECT_EQ(RedisplayRequests, 1) << row.what;
    }
}

TEST_F(EngineTest, EachMenuEntryRunsItsRowAndRequestsOneRedisplay) {
    const std::vector<Row> rows = Rows();
    for (int value = 0; value < int(rows.size()); ++value) {
        const Row& row = rows[value];
        // A row without a label has no menu entry, so its index is not a menu value to try.
        if (!row.label || !row.happened) continue;
        SetUp();
        MenuSelect(value);
        EXPECT_TRUE(row.happened()) << row.what;
        EXPECT_EQ(RedisplayRequests, 1) << row.what;
    }
}

TEST_F(EngineTest, KeysOutsideTheTableDoNothing) {
    // Capitals show that matching is case-sensitive. 0 is the key of the end marker, whose handler
    // is null, so a search must not match it. 155 is 27 with the top bit set and would reach Exit
    // if keys were cut to seven bits.
    const unsigned char keys[] = {'A', 'E', 'M', 'D',  'B', 'I', 'X', 'R',
                                  0,   'z', ' ', '\r', 127, 155, 255};
    for (unsigned char key : keys) {
        KeyPress(key, 0, 0);
        // There is no reset between keys, so the count stays zero through the whole loop and the
        // state checks after it cover all the keys together.
        EXPECT_EQ(RedisplayRequests, 0) << int(key);
    }
    EXPECT_TRUE(Animating);
    EXPECT_EQ(SetIdleCalls, 0);
    EXPECT_EQ(CurrentEngine, 0u);
    EXPECT_EQ(RenderStyle, 0u);
    EXPECT_FALSE(UseDisplayLists || ShowBlock || ShowBox);
    EXPECT_TRUE(ShowInfo);
    EXPECT_EQ(CrankAngle, 0.0f);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(EngineTest, IdleRegistrationFollowsAnimation) {
    KeyPress('a', 0, 0);
    EXPECT_FALSE(Animating);
    EXPECT_FALSE(IdleOn);
    // Menu value 0 is the Animation row, so the key and the menu undo each other through the same
    // handler. Each toggle registers once and redraws once, hence the two counts of 2.
    MenuSelect(0);
    EXPECT_TRUE(Animating);
    EXPECT_TRUE(IdleOn);
    EXPECT_EQ(SetIdleCalls, 2);
    EXPECT_EQ(RedisplayRequests, 2);
}

TEST_F(EngineTest, ResumingJumpsToTheClock) {
    TestClockMs = 1000;
    IdleStep();
    KeyPress('a', 0, 0);
    // The odd 5 ms matter. The expected angles fit 0.6 degrees a millisecond, reduced to one turn:
    // 1000 ms gives 600 - 360 = 240, and 4005 ms gives 2403 - 2160 = 243. At 4000 ms the result
    // would be 240 again, the same as if the crank had resumed where it stopped.
    TestClockMs = 4005;  // paused for three seconds
    KeyPress('a', 0, 0);
    ASSERT_TRUE(IdleOn);
    IdleStep();
    EXPECT_EQ(CrankAngle, 243.0f);
}

TEST_F(EngineTest, SeventyTwoStepsMakeAFullTurnUnreduced) {
    KeyPress('a', 0, 0);
    // 72 steps of 5 degrees give 360, which stays 360 and does not wrap to 0. Multiples of 5 this
    // small are exact in a float, so plain equality holds. The redisplay count is these 72 plus
    // the one for stopping the animation.
    for (int i = 0; i < 72; ++i) KeyPress('r', 0, 0);
    EXPECT_EQ(CrankAngle, 360.0f);
    EXPECT_EQ(RedisplayRequests, 73);
}

TEST_F(EngineTest, StepWhileAnimatingLastsUntilTheNextIdlePass) {
    TestClockMs = 1000;
    KeyPress('r', 0, 0);
    EXPECT_EQ(CrankAngle, 5.0f);
    EXPECT_EQ(RedisplayRequests, 1);
    // The idle pass sets the angle from the clock instead of adding to it, so the manual step is
    // lost: 240, not 245.
    IdleStep();
    EXPECT_EQ(CrankAngle, 240.0f);
}

TEST_F(EngineTest, ThreeEnginesInACycle) {
    // The third press wraps from 2 to 0, and the fourth shows that the cycle goes on from there.
    const uint32_t order[] = {1, 2, 0, 1};
    for (uint32_t expected : order) {
        KeyPress('e', 0, 0);
        EXPECT_EQ(CurrentEngine, expected);
    }
}

TEST_F(EngineTest, TogglesNegate) {
    // Block and box start off and info starts on. Round 0 flips all three and round 1 brings them
    // back.
    for (int round = 0; round < 2; ++round) {
        KeyPress('b', 0, 0), KeyPress('i', 0, 0), KeyPress('x', 0, 0);
        EXPECT_EQ(ShowBlock, round == 0);
        EXPECT_EQ(ShowInfo, round == 1);
        EXPECT_EQ(ShowBox, round == 0);
    }
}

TEST_F(EngineTest, ExitByKeyAndByMenuDestroysTheWindowWithStatusZero) {
    WindowId = 7;
    // EXPECT_EXIT runs its statement in a child process, so the exit does not end this test and
    // the second case can follow. The pattern is matched against what the child wrote to stderr.
    EXPECT_EXIT(KeyPress(27, 0, 0), testing::ExitedWithCode(0), "DestroyWindow\\(7\\)");
    // This 7 is the index of the Exit row; that it equals the window number is a coincidence.
    EXPECT_EXIT(MenuSelect(7), testing::ExitedWithCode(0), "DestroyWindow\\(7\\)");
}

// ---------------------------------------------------------------------------------------------
// Rendering styles

std::vector<std::string> Describe() {
    // Each call becomes one string, its name and then its arguments, so out[i] matches Calls[i]
    // and a whole sequence can be compared at once with a readable failure.
    std::vector<std::string> out;
    for (const GLCall& c : Calls) {
        std::string s = c.name;
        // Appended piecewise: " " + string trips a false -Wrestrict in GCC 12 at -O3.
        for (double a : c.args) {
            s += ' ';
            s += testing::PrintToString(a);
        }
        out.push_back(s);
    }
    return out;
}

std::string Cap(GLenum cap) {
    // Converts to double and prints just as Describe does; any other formatting would make equal
    // calls compare unequal.
    return testing::PrintToString(double(cap));
}

TEST_F(EngineTest, StylesSetTheirStateInOrder) {
    // The reset that comes before the settings of each style, so that nothing is left over from
    // the style before. The ambient values go through double(0.2f) because the widened float is
    // not the double 0.2.
    const std::vector<std::string> base = {
        "glDisable " + Cap(GL_LIGHTING),
        "glDisable " + Cap(GL_TEXTURE_2D),
        "glDisable " + Cap(GL_BLEND),
        "glDisable " + Cap(GL_LINE_SMOOTH),
        "glPolygonMode " + Cap(GL_FRONT_AND_BACK) + " " + Cap(GL_FILL),
        "glDisable " + Cap(GL_TEXTURE_GEN_S),
        "glDisable " + Cap(GL_TEXTURE_GEN_T),
        "glLightModelfv " + Cap(GL_LIGHT_MODEL_AMBIENT) + " " +
            testing::PrintToString(double(0.2f)) + " " + testing::PrintToString(double(0.2f)) +
            " " + testing::PrintToString(double(0.2f)) + " 1",
    };
    // The reflective style sets the ambient light a second time, after the 0.2 of the reset, so
    // both calls are expected in its sequence.
    const std::string ambient4 = "glLightModelfv " + Cap(GL_LIGHT_MODEL_AMBIENT) + " " +
                                 testing::PrintToString(double(0.4f)) + " " +
                                 testing::PrintToString(double(0.4f)) + " " +
                                 testing::PrintToString(double(0.4f)) + " 1";
    // Listed in the order of entry, styles 1, 2 and 0, to line up with next[] below; the index is
    // not the style number.
    const std::vector<std::vector<std::string>> styles = {
        {"glPolygonMode " + Cap(GL_FRONT_AND_BACK) + " " + Cap(GL_LINE),
         "glEnable " + Cap(GL_LINE_SMOOTH), "glEnable " + Cap(GL_BLEND), "glLineWidth 1.5"},
        {"glEnable " + Cap(GL_LIGHTING), "glEnable " + Cap(GL_TEXTURE_2D),
         "glEnable " + Cap(GL_TEXTURE_GEN_S), "glEnable " + Cap(GL_TEXTURE_GEN_T), ambient4},
        {"glEnable " + Cap(GL_LIGHTING)},
    };
    const uint32_t next[] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        ClearCalls();
        NextRenderStyle();
        EXPECT_EQ(RenderStyle, next[i]);
        std::vector<std::string> expected = base;
        expected.insert(expected.end(), styles[i].begin(), styles[i].end());
        EXPECT_EQ(Describe(), expected) << "entering style " << next[i];
    }
}

TEST_F(EngineTest, StyleStateAfterEachChange) {
    struct After {
        uint32_t style;
        // The complete set of enabled capabilities, so one left on by the previous style fails as
        // surely as one missing.
        std::set<GLenum> enabled;
        GLenum polygonMode;
        float ambient;
        float lineWidth;
    } const cycle[] = {
        {1,
         {GL_DEPTH_TEST, GL_LIGHT0, GL_NORMALIZE, GL_LINE_SMOOTH, GL_BLEND},
         GL_LINE,
         0.2f,
         1.5f},
        {2,
         {GL_DEPTH_TEST, GL_LIGHT0, GL_NORMALIZE, GL_LIGHTING, GL_TEXTURE_2D, GL_TEXTURE_GEN_S,
          GL_TEXTURE_GEN_T},
         GL_FILL,
         0.4f,
         1.5f},
        {0, {GL_DEPTH_TEST, GL_LIGHT0, GL_NORMALIZE, GL_LIGHTING}, GL_FILL, 0.2f, 1.5f},
        {1,
         {GL_DEPTH_TEST, GL_LIGHT0, GL_NORMALIZE, GL_LINE_SMOOTH, GL_BLEND},
         GL_LINE,
         0.2f,
         1.5f},
    };
    for (const After& a : cycle) {
        KeyPress('m', 0, 0);
        EXPECT_EQ(RenderStyle, a.style);
        EXPECT_EQ(GL.enabled, a.enabled) << "style " << a.style;
        EXPECT_EQ(GL.polygonMode, a.polygonMode);
        EXPECT_EQ(GL.ambient[0], a.ambient);
        EXPECT_EQ(GL.ambient[3], 1.0f);
        EXPECT_EQ(GL.lineWidth, a.lineWidth);
    }
}

TEST_F(EngineTest, BoxInWireframeLeavesTheLineWidthAtOne) {
    KeyPress('m', 0, 0);
    ShowBox = true;
    DrawScene();
    EXPECT_EQ(GL.lineWidth, 1.0f);
    // Two presses pass through styles 2 and 0; the next one re-enters wireframe, which sets 1.5
    // again.
    KeyPress('m', 0, 0), KeyPress('m', 0, 0);
    EXPECT_EQ(GL.lineWidth, 1.0f);  // the filled styles do not touch it
    KeyPress('m', 0, 0);
    EXPECT_EQ(GL.lineWidth, 1.5f);
}

TEST_F(EngineTest, BoxInTheReflectiveStyleIsUntexturedAndUnlit) {
    KeyPress('m', 0, 0), KeyPress('m', 0, 0);
    ShowBox = true;
    ClearCalls();
    DrawReferenceBox();
    // Index of the first glBegin, or the number of calls if there is none, so the loop below stays
    // in range either way.
    const size_t first = [] {
        for (size_t i = 0; i < Calls.size(); ++i)
            if (Calls[i].name == "glBegin") return i;
        return Calls.size();
    }();
    std::set<double> disabled;
    for (size_t i = 0; i < first; ++i)
        if (Calls[i].name == "glDisable") disabled.insert(Calls[i].args[0]);
    // Exactly these two are switched off before the first vertex; the check after it shows that
    // both are on again once the box is drawn.
    EXPECT_EQ(disabled, (std::set<double>{GL_LIGHTING, GL_TEXTURE_2D}));
    EXPECT_TRUE(GL.enabled.count(GL_LIGHTING) && GL.enabled.count(GL_TEXTURE_2D));
}

// ---------------------------------------------------------------------------------------------
// Display lists

// The calls a drawing makes, without the recorder's list bookkeeping.
std::vector<std::string> Recording(const std::function<void()>& draw) {
    // Drops whatever was recorded before and leaves the drawing's own calls behind, so callers
    // clear again before they record something else.
    ClearCalls();
    draw();
    return Describe();
}

TEST_F(EngineTest, ListsHoldEachPartOfEveryModel) {
    // Filled while lists are still off, four entries a model: shaft, rod, piston, block. Part p of
    // model m is at 4 * m + p, the order in which the lists must be compiled.
    std::vector<std::vector<std::string>> expected;
    for (EngineModel& eng : EngineModels) {
        expected.push_back(Recording([&] { DrawShaft(&eng); }));
        expected.push_back(Recording([&] {
            DrawLink(eng.RodLength, eng.RodThickness, eng.ThrowPinRadius, eng.GudgeonPinRadius);
        }));
        expected.push_back(Recording([&] { DrawPiston(&eng); }));
        expected.push_back(Recording([&] { DrawBlockWithHole(&eng); }));
    }
    ClearCalls();
    KeyPress('d', 0, 0);
    ASSERT_TRUE(UseDisplayLists);

    // Twelve times: a fresh name, compiled at once with its part, the name kept in the model.
    std::vector<std::string> calls = Describe();
    // Names in order of compilation, taken from glNewList and compared with the models afterwards.
    std::vector<unsigned> names;
    size_t at = 0;
    for (int list = 0; list < 12; ++list) {
        ASSERT_LT(at + 1, calls.size());
        ASSERT_EQ(Calls[at].name, "glGenLists");
        EXPECT_EQ(Calls[at].args[0], 1);
        ASSERT_EQ(Calls[at + 1].name, "glNewList");
        EXPECT_EQ(Calls[at + 1].args[1], GL_COMPILE);
        names.push_back(unsigned(Calls[at + 1].args[0]));
        const std::vector<std::string>& body = expected[list];
        // Checked first, since the iterators below would otherwise run past the end when a list is
        // cut short.
        ASSERT_LE(at + 2 + body.size(), calls.size());
        EXPECT_EQ(
            std::vector<std::string>(calls.begin() + at + 2, calls.begin() + at + 2 + body.size()),
            body)
            << "list " << list;
        // Steps over glGenLists, glNewList and the body, to glEndList. A body of 10 calls starting
        // from at = 0 puts it at index 12, and the next list begins at 13.
        at += 2 + body.size();
        ASSERT_LT(at, calls.size());
        EXPECT_EQ(calls[at], "glEndList");
        ++at;
    }
    // Nothing may be recorded after the last glEndList.
    EXPECT_EQ(at, calls.size());
    for (int m = 0; m < EngineCount; ++m) {
        const EngineModel& eng = EngineModels[m];
        // Model m owns names 4 * m to 4 * m + 3; for m = 1 these are the fifth to the eighth.
        EXPECT_EQ((std::vector<unsigned>{eng.ShaftDL, eng.RodDL, eng.PistonDL, eng.BlockDL}),
                  std::vector<unsigned>(names.begin() + 4 * m, names.begin() + 4 * m + 4));
    }
    EXPECT_EQ(std::set<unsigned>(names.begin(), names.end()).size(), 12u);
    // Zero is what glGenLists returns on failure, so it cannot stand for a list.
    EXPECT_EQ(std::set<unsigned>(names.begin(), names.end()).count(0), 0u);
    // Compiling must leave the shared state as it was: the quadric facing outward and each matrix
    // push matched by a pop.
    EXPECT_EQ(GL.quadricOrientation, GLU_OUTSIDE);
    EXPECT_EQ(GL.matrixDepth, 0);

    DrawnText.clear();
    DrawInfoLine();
    EXPECT_EQ(DrawnText, "V-6  0 FPS  Display Lists");
}

TEST_F(EngineTest, SwitchingOffDeletesAllTwelveAndZeroesTheNames) {
    KeyPress('d', 0, 0);
    // Saved before the second press, which zeroes the fields in the models.
    std::vector<unsigned> names;
    for (const EngineModel& eng : EngineModels)
        names.insert(names.end(), {eng.ShaftDL, eng.RodDL, eng.PistonDL, eng.BlockDL});
    ClearCalls();
    KeyPress('d', 0, 0);
    EXPECT_FALSE(UseDisplayLists);
    const std::vector<GLCall> deleted = CallsNamed("glDeleteLists");
    ASSERT_EQ(deleted.size(), 12u);
    // Each list is deleted by its own call with a range of 1, in the order the names were
    // collected.
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(deleted[i].args, (std::vector<double>{double(names[i]), 1}));
    EXPECT_TRUE(GL.liveLists.empty());
    // The OR is zero just when all four names are.
    for (const EngineModel& eng : EngineModels)
        EXPECT_EQ(eng.ShaftDL | eng.RodDL | eng.PistonDL | eng.BlockDL, 0u);

    DrawnText.clear();
    DrawInfoLine();
    EXPECT_EQ(DrawnText, "V-6  0 FPS  Immediate mode");

    // On again: fresh names, and every model drawn from its own lists at once.
    KeyPress('d', 0, 0);
    for (uint32_t m = 0; m < EngineCount; ++m) {
        // Set directly rather than by key, so no handler runs between the compilation and the
        // drawing.
        CurrentEngine = m;
        ClearCalls();
        DrawScene();
        // With block and box off, a glBegin here would mean that a part was still drawn
        // immediately.
        EXPECT_EQ(CountCalls("glBegin"), 0) << EngineModels[m].Label;
        EXPECT_EQ(CallsNamed("glCallList")[0].args[0], EngineModels[m].ShaftDL);
    }
}

TEST_F(EngineTest, NoListNameLeavesThePartImmediate) {
    // Stands in for a GL that has no names to give. It still records the call, so the count of 12
    // shows that one failure does not stop the attempts for the other parts.
    glGenLists = [](GLsizei) -> GLuint {
        Calls.push_back({"glGenLists", {}});
        return 0;
    };
    KeyPress('d', 0, 0);
    EXPECT_EQ(CountCalls("glGenLists"), 12);
    // Counts cannot be negative, so a zero sum means that neither call was made.
    EXPECT_EQ(CountCalls("glNewList") + CountCalls("glEndList"), 0);
    for (const EngineModel& eng : EngineModels)
        EXPECT_EQ(eng.ShaftDL | eng.RodDL | eng.PistonDL | eng.BlockDL, 0u);
    ClearCalls();
    DrawScene();
    EXPECT_EQ(CountCalls("glCallList"), 0);
    // The parts must still appear, drawn directly, although lists were asked for.
    EXPECT_GT(CountCalls("glBegin"), 0);
}

}  // namespace
