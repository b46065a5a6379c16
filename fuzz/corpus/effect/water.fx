// Water brush: a moving water surface over the masked part of the picture.
//
// The bump map (image 89) holds surface slopes: red and green are the slope along x and y
// mapped from -1..1 onto 0..1, blue the normal's z, alpha the height. Two copies of it,
// tiled square over the picture ("Scale" = (aspect / s, 1 / s)) and flattened vertically
// as a surface seen at a low angle, drift with the flow ("Direction2" per unit of "Time");
// a long swell travels along the flow with wave vector "Direction1". The summed slope,
// turned and scaled by "BampTrans" (a 2 x 2 matrix, rows xz and yw), displaces the
// picture's texture coordinates, as a bump-environment map does. The surface is lit from
// the half vector "Vhalf": slopes facing it brighten and sparkle, slopes facing away
// darken by "Shadows"; the sparkle follows the reflectance curve
// R(c) = -(P1.x c + P1.y) / (P2.x c + P2.y) of the facing c; "Color" tints the water.
#pragma sampler BackGroundSampler texture=Background filter=linear address=clamp
#pragma sampler MaskSampler texture=Mask filter=linear address=clamp
#pragma sampler BumpMapSampler texture=BumpMap filter=linear address=wrap
#pragma technique Main
#pragma pass pixel=WaterOverlay blend=srcalpha,invsrcalpha cull=none zenable=off
#pragma technique MainFX
#pragma pass pixel=WaterPicture blend=off cull=none zenable=off

uniform sampler2D BackGroundSampler;
uniform sampler2D MaskSampler;
uniform sampler2D BumpMapSampler;
uniform vec2 Scale;
uniform vec4 BampTrans;
uniform vec3 P1;
uniform vec3 P2;
uniform float Time;
uniform vec2 Direction1;
uniform vec2 Direction2;
uniform float Shadows;
uniform vec3 Color;
uniform vec3 Vhalf;

const vec2 kFlatten = vec2(1.0, 2.2);  // ripples look wider than deep from the shore
const float kSwell = 0.25;             // slope of the long swell against the ripples
const float kRelief = 0.8;             // slope to normal: how strongly ripples catch light

vec2 Slope(vec2 uv) {
  return texture(BumpMapSampler, uv).rg * 2.0 - 1.0;
}

vec2 SurfaceSlope(vec2 uv) {
  vec2 tiled = uv * Scale * kFlatten;
  vec2 near = Slope(tiled + Direction2 * Time);
  // A finer, offset copy drifting slower keeps the pattern from repeating visibly.
  vec2 fine = Slope(tiled * 1.73 + vec2(0.37, 0.61) + Direction2.yx * (Time * 0.6));
  vec2 flow = length(Direction1) > 0.0 ? normalize(Direction1) : vec2(0.0);
  float swell = cos(dot(uv * Scale, Direction1) + Time) * kSwell;
  return near * 0.6 + fine * 0.4 + flow * swell;
}

float Reflectance(float facing) {
  float below = P2.x * facing + P2.y;
  return abs(below) > 1e-4 ? clamp(-(P1.x * facing + P1.y) / below, 0.0, 1.0) : 1.0;
}

vec3 Water(vec2 uv, float mask) {
  vec2 slope = SurfaceSlope(uv);
  vec2 shift = vec2(dot(BampTrans.xz, slope), dot(BampTrans.yw, slope));
  vec3 picture = texture(BackGroundSampler, uv + shift * mask).rgb;
  vec3 normal = normalize(vec3(slope * kRelief, 1.0));
  float facing = dot(normal, Vhalf);
  float light = 1.0 + 0.35 * facing - Shadows * max(-facing, 0.0) * 2.0;
  float brightness = dot(picture, vec3(0.299, 0.587, 0.114));
  float sparkle = smoothstep(0.28, 0.55, facing) * Reflectance(facing) * (0.15 + brightness);
  return picture * Color * max(light, 0.0) + vec3(sparkle * 0.4);
}

// "Main": the water only, its mask as alpha over what is drawn.
vec4 WaterOverlay(PixelInput p) {
  float mask = texture(MaskSampler, p.texCoord0).a;
  return vec4(Water(p.texCoord0, mask), mask);
}

// "MainFX": the whole picture with the water in the masked region.
vec4 WaterPicture(PixelInput p) {
  vec3 picture = texture(BackGroundSampler, p.texCoord0).rgb;
  float mask = texture(MaskSampler, p.texCoord0).a;
  return vec4(mix(picture, Water(p.texCoord0, mask), mask), 1.0);
}
