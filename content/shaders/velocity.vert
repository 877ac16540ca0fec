#version 450
// A model drawn into the velocity map: its place on the screen this frame (mWVP) and the frame
// before (mPrevWVP).
layout(location = 0) in vec3 in_POSITION0;

layout(std140, binding = 0) uniform cbVelocity {
    mat4 mWVP;
    mat4 mPrevWVP;
};

layout(location = 0) out vec4 vNow;
layout(location = 1) out vec4 vBefore;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    vNow = mWVP * vec4(in_POSITION0, 1.0);
    vBefore = mPrevWVP * vec4(in_POSITION0, 1.0);
    gl_Position = vNow;
}
