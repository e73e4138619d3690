// glbinding's side of call_bench, in a file of its own: its gl::glColor3f and the binding's
// glColor3f macro cannot meet in one file.
#pragma once

// False when call_bench was built without glbinding, or it cannot bind.
bool GlbindingInitialize();
// A million glColor3f through glbinding: no callback, and an after-callback calling glGetError.
void GlbindingNoCallback();
void GlbindingAfterGetError();
