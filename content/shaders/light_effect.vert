#version 450
// A light's visible effects. The glows (FLARE of a point light, the spot's shaft core) take the
// quad in z = 0 over the whole screen at the depth of the light's position (the model matrix
// only translates there), so geometry in front of the light hides them and the fragment draws
// the glow's own size. SHAFT_BILLBOARD turns the upright quad into the spot's shaft: from
// "vShaftPos"[0] to [1] (world positions, w the shaft's radius at its end), widened across the
// view ray, fading out along its length with the quad's vertex colours.
layout(location = 0) in vec3 in_POSITION0;
#ifdef SHAFT_BILLBOARD
layout(location = 6) in vec4 in_COLOR0;
#endif

layout(std140, binding = 0) uniform cbLightEffect {
#ifdef SHAFT_BILLBOARD
    mat4 mV;
    mat4 mP;
    vec4 vShaftPos[2];
#else
    mat4 mWVP;
#endif
};

layout(location = 0) out vec4 vScreenPos;
#ifdef SHAFT_BILLBOARD
// x: the offset across, y: the vertex colour's alpha, z: the radius there. The offset and the
// radius are carried apart: the shaft is a trapezoid drawn as two triangles, and a ratio taken
// per vertex would bend its middle towards the wide end of their shared edge.
layout(location = 1) out vec3 vShaft;
#endif

out gl_PerVertex {
    vec4 gl_Position;
};

void main() {
#ifdef SHAFT_BILLBOARD
    const vec3 a = (mV * vec4(vShaftPos[0].xyz, 1.0)).xyz;
    const vec3 b = (mV * vec4(vShaftPos[1].xyz, 1.0)).xyz;
    const float along = in_POSITION0.z;
    const vec3 p = mix(a, b, along);
    vec3 across = cross(b - a, p);
    across = length(across) > 1e-6 ? normalize(across) : vec3(1.0, 0.0, 0.0);
    // The shaft starts at a tenth of its end radius at the light.
    const float radius = mix(vShaftPos[0].w * 0.1, vShaftPos[1].w, along);
    const float side = in_POSITION0.x;
    gl_Position = mP * vec4(p + across * side * radius, 1.0);
    vShaft = vec3(side * radius, in_COLOR0.a, radius);
#else
    const vec4 centre = mWVP * vec4(0.0, 0.0, 0.0, 1.0);
    gl_Position = vec4(in_POSITION0.xy * centre.w, centre.z, centre.w);
#endif
    vScreenPos = gl_Position;
}
