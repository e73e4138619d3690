// rotation: trackball quaternion math for turning a view with the mouse.
//
// A quaternion is four floats x, y, z, w, vector part first and the scalar last; the identity
// is (0, 0, 0, 1). A point is a pointer position in normalised window coordinates: x from -1 at
// the left edge to +1 at the right, y from -1 at the bottom to +1 at the top.
//
//     float drag[4], m[16];
//     TrackballDelta(drag, prevX, prevY, curX, curY);  // rotation of one pointer movement
//     QuatCompose(drag, view, view);                   // accumulate it into the view, in place
//     QuatToMatrix(m, view); glMultMatrixf(m);         // the scene follows the pointer
//
// Nothing here allocates or fails. The only state is ComposeCount; all calls are expected on one
// thread (it is a plain integer).

#pragma once

// Radius of the virtual trackball in normalised window units.
inline constexpr float TrackballRadius = 0.8f;

// Number of QuatCompose calls since the last renormalisation; 0 at program start. Shared by
// every composition, whatever quaternion it works on.
extern int ComposeCount;

// Height of the trackball surface above the point (x, y): a sphere of radius TrackballRadius near
// the centre, continued by the hyperbolic sheet z = (r^2 / 2) / d farther out, so that points
// outside the ball (and outside the window) still give a smooth, positive height.
float TrackballSurfaceZ(float x, float y);

// Writes into q the rotation for a drag from (x1, y1) to (x2, y2). Equal points give exactly the
// identity, and so do distinct points too close for their axis to be normalised in single
// precision (one unit in the last place apart, say). A drag longer than the ball's diameter is
// clamped to a half turn.
void TrackballDelta(float q[4], float x1, float y1, float x2, float y2);

// Writes into q the rotation by angle (radians) about axis. The axis may have any non-zero
// length and is not modified.
void QuatFromAxisAngle(const float axis[3], float angle, float q[4]);

// Writes into out the rotation first followed by second (the Hamilton product second * first).
// out may alias first or second. Every 98th call renormalises its result, which keeps a view
// built from many small drags at unit length without paying for a square root on every event.
void QuatCompose(const float first[4], const float second[4], float out[4]);

// Writes into m the 4 x 4 rotation matrix of q, rows of four values in storage order. Handed to
// glMultMatrixf, which reads columns, it applies the conjugate rotation: with TrackballDelta's
// axis order that is what makes the scene follow the pointer.
void QuatToMatrix(float m[16], const float q[4]);
