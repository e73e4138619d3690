// The needs that start-up checks after binding must cover every GL call the callbacks make:
// a call missing from them would reach a null slot on a context that lacks it.
#include "engine_fixture.h"


#include <cctype>
#include <set>
#include <string>

namespace {

TEST_F(EngineTest, EveryGLCallOfTheCallbacksIsANeed) {
    // The oldest path everywhere: the info line without a window-position entry point.
    Has_GL_ARB_window_pos = 0;
    Has_GL_VERSION_1_4 = 0;
    ReshapeWindow(640, 480);
    IdleStep();
    ShowBox = ShowBlock = true;
    for (int style = 0; style < 3; ++style) {
        DrawScene();
        ToggleDisplayLists();
        DrawScene();
        ToggleDisplayLists();
        NextRenderStyle();
    }
    for (int i = 0; i < CommandCount; ++i)
        if (CommandTable[i].Handler != ExitDemo) KeyPress(CommandTable[i].Key, 0, 0);
    MouseButton(LeftButton, ButtonDown, 10, 10);
    MouseMotion(300, 200);
    MouseButton(LeftButton, ButtonUp, 300, 200);
    MouseButton(MiddleButton, ButtonDown, 10, 10);
    MouseMotion(10, 200);
    DrawScene();

    std::set<std::string> needs;
    for (const GLNeed& need : GLNeeds) needs.insert(need.Name);
    std::set<std::string> called;
    for (const std::string& name : CallNames())
        if (name.size() > 2 && name.compare(0, 2, "gl") == 0 && std::isupper(name[2]))
            called.insert(name);
    EXPECT_GT(called.size(), 30u);
    for (const std::string& name : called) EXPECT_TRUE(needs.count(name)) << name;
}

}  // namespace
