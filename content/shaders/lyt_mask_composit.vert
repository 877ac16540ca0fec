#version 450
// The mask pane's sprite: the mask texture at its own coordinates and, over the pane's
// rectangle, the copy of the frame that was there before the masked panes were drawn. The
// sprite's four corners are always drawn as one strip (0, 1, 2, 3 = left-bottom, left-top,
// right-bottom, right-top), so the copy's coordinates come from the vertex number.
layout(location = 0) in vec3 in_POSITION0;
layout(location = 6) in vec4 in_COLOR0;
layout(location = 7) in vec2 in_TEXCOORD0;

layout(std140, binding = 0) uniform cbGeometry {
    mat4 mWVP;
    vec4 vModifierColor;
};

layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec2 vCopyCoord;

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
    gl_Position = mWVP * vec4(in_POSITION0, 1.0);
    vColor = in_COLOR0 * vModifierColor;
    vTexCoord = in_TEXCOORD0;
    const int corner = gl_VertexID & 3;
    vCopyCoord = vec2(corner >= 2 ? 1.0 : 0.0, (corner & 1) == 0 ? 1.0 : 0.0);
}
