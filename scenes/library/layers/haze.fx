// Heat haze: the finished slide ("SceneTex") drawn through a scrolling distortion. The
// bump map ("Bumpmap", red and green the offsets with 0.5 for none) is sampled twice,
// repeated "bump_scale" times across the picture and moving along "Offset" and, finer,
// against it; the sum moves the scene lookup by up to "stenght" texture units. The
// picture is drawn very slightly enlarged so that the offsets never reach past its edges.
#pragma sampler SceneSampler texture=SceneTex filter=linear address=clamp
#pragma sampler BumpSampler texture=Bumpmap filter=linear address=wrap
#pragma technique BumpmapDistortLow2
#pragma pass pixel=Distort blend=off cull=none zenable=off

uniform sampler2D SceneSampler;
uniform sampler2D BumpSampler;
uniform float stenght;
uniform vec2 Offset;
uniform vec2 bump_scale;

vec4 Distort(PixelInput p) {
  vec2 uv = p.texCoord0;
  vec2 coarse = texture(BumpSampler, uv * bump_scale + Offset).rg * 2.0 - 1.0;
  vec2 fine = texture(BumpSampler, uv * bump_scale * 2.7 + Offset.yx * 1.6).rg * 2.0 - 1.0;
  vec2 offset = (coarse + 0.5 * fine) * stenght;
  float reach = min(abs(stenght) * 1.5, 0.25);
  vec2 inside = 0.5 + (uv - 0.5) * (1.0 - 2.0 * reach);
  return vec4(texture(SceneSampler, inside + offset).rgb, 1.0);
}
