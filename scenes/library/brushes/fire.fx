// Fire brush: flames over a grid of picture pixels (texture u across the flames, v from
// their tips at 0 to their base at 1).
//
// Three copies of the noise image ("Noise"), each coarser than the last, scroll upwards
// by "c11", "c12" and "c13"; their sum bends the lookup into the flame pattern
// ("Pattern", whose alpha is the flames' heat), more towards the tips. "Density" thickens
// (up to 1) or thins (down to -1) the heat; the colour runs from "ColorK1" for faint heat
// to "ColorK1" + "ColorK2" for the hottest, and "Brightness" sets how strongly the flames
// light the picture behind them, which shimmers above them.
//
// The picture behind ("Background") and the mask are sampled at the picture's texture
// coordinates of each vertex: "ViewProj" places picture pixels on the target without the
// camera, and "bg_scale_factor" widens that from the picture's fit rectangle to the
// whole target (1, 1 while the picture fills a render target).
#pragma sampler NoiseSampler texture=Noise filter=linear address=wrap
#pragma sampler PatternSampler texture=Pattern filter=linear addressu=wrap addressv=clamp
#pragma sampler MaskSampler texture=Mask filter=linear address=clamp
#pragma sampler BackGroundSampler texture=Background filter=linear address=clamp
#pragma technique Main
#pragma pass vertex=FireVertex pixel=FirePixel blend=srcalpha,invsrcalpha cull=none zenable=off

uniform sampler2D NoiseSampler;
uniform sampler2D PatternSampler;
uniform sampler2D MaskSampler;
uniform sampler2D BackGroundSampler;
uniform mat4 WorldViewProj;
uniform mat4 ViewProj;
uniform vec2 bg_scale_factor;
uniform vec2 c11;
uniform vec2 c12;
uniform vec2 c13;
uniform vec3 ColorK1;
uniform vec3 ColorK2;
uniform float Brightness;
uniform float Density;

VertexOutput FireVertex(VertexInput v) {
  VertexOutput o;
  vec4 position = vec4(v.position.xyz, 1.0);
  o.position = position * WorldViewProj;
  vec4 unmoved = position * ViewProj;
  vec2 fit = unmoved.xy / unmoved.w * bg_scale_factor;
  o.diffuse = v.diffuse;
  o.texCoord0 = v.texCoord0;
  o.texCoord1 = vec2(fit.x * 0.5 + 0.5, 0.5 - fit.y * 0.5);
  return o;
}

// Noise in -1..1: three layers, each one and a half times finer and fainter.
vec2 Turbulence(vec2 uv) {
  vec2 n = texture(NoiseSampler, uv * vec2(1.0, 0.8) + c11).rg * 2.0 - 1.0;
  n += (texture(NoiseSampler, uv * vec2(1.6, 1.3) + c12).gb * 2.0 - 1.0) * 0.6;
  n += (texture(NoiseSampler, uv * vec2(2.5, 2.0) + c13).ba * 2.0 - 1.0) * 0.35;
  return n / 1.95;
}

vec4 FirePixel(PixelInput p) {
  vec2 uv = p.texCoord0;
  vec2 turbulence = Turbulence(uv);
  // The tips flicker most; the base, held by whatever burns, hardly moves.
  float freedom = mix(0.28, 0.04, uv.y);
  float heat = texture(PatternSampler, uv + turbulence * vec2(0.55, 1.0) * freedom).a;
  heat = clamp(heat * (1.0 + Density), 0.0, 1.0);
  // Faint heat glows dimly in the near colour; only the hottest reaches the far one.
  vec3 colour = ColorK1 + ColorK2 * smoothstep(0.25, 0.95, heat);
  vec3 glow = colour * pow(heat, 1.4) * (0.6 + 1.4 * Brightness);
  // Hot air above the flames bends the picture behind them; the bent copy is laid over
  // the target only half opaque there, which makes it waver rather than tear.
  vec2 shimmer = turbulence * 0.003 * (1.0 - uv.y);
  vec3 behind = texture(BackGroundSampler, p.texCoord1 + shimmer).rgb;
  float mask = texture(MaskSampler, p.texCoord1).a;
  float cover = max(clamp(heat * 2.5, 0.0, 1.0), 0.5 * (1.0 - uv.y));
  // Screen-like addition: bright flames do not clip to flat white.
  vec3 lit = behind + glow * (1.0 - behind * 0.6);
  return vec4(lit, mask * cover);
}
