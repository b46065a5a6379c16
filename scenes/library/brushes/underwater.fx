// Underwater brush: the whole picture wobbles as if seen through moving water. The
// horizontal sway changes with height and the vertical with width; "frequency" (per
// picture width, per picture height) is already scaled to the picture's aspect, so the
// wobble is round. "amplitude" is in texture coordinates. The picture is drawn very
// slightly enlarged so that the sway never reaches past its edges. No mask: the
// underwater layer draws this over its whole finished slide.
#pragma sampler BackGroundSampler texture=Background filter=linear address=clamp
#pragma technique Main
#pragma pass pixel=Wobble blend=off cull=none zenable=off
#pragma technique MainFX
#pragma pass pixel=Wobble blend=off cull=none zenable=off

uniform sampler2D BackGroundSampler;
uniform vec2 frequency;
uniform float amplitude;
uniform float time;

vec4 Wobble(PixelInput p) {
  vec2 uv = p.texCoord0;
  vec2 sway = vec2(sin(uv.y * frequency.y + time) + 0.35 * sin(uv.y * frequency.y * 2.3 - time * 1.7),
                   cos(uv.x * frequency.x + time * 0.8) + 0.35 * cos(uv.x * frequency.x * 1.9 + time * 1.3));
  float reach = min(abs(amplitude) * 1.35, 0.25);  // the largest sway, kept sane
  vec2 inside = 0.5 + (uv - 0.5) * (1.0 - 2.0 * reach);
  return vec4(texture(BackGroundSampler, inside + sway * amplitude).rgb, 1.0);
}
