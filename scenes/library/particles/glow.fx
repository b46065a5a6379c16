// Glow particles: the glow shapes gathered into a small target, the scene redrawn with
// the glow laid over it, and the sprites themselves. Parameters: Texture1 (glow shapes,
// the scene, or the sprite texture), Texture2 (the gathered glow), BlendColor (the glow's
// colour and, in alpha, its strength).
#pragma sampler Sampler1 texture=Texture1 filter=linear address=clamp
#pragma sampler Sampler2 texture=Texture2 filter=linear address=clamp
#pragma technique Blend_Max
#pragma pass pixel=GlowShape blend=one,one blendop=max cull=none zenable=off
#pragma technique Blend_Normal
#pragma pass pixel=GlowNormal blend=off cull=none zenable=off
#pragma technique Blend_Screen
#pragma pass pixel=GlowScreen blend=off cull=none zenable=off
#pragma technique Common
#pragma pass pixel=Sprite blend=srcalpha,invsrcalpha cull=none zenable=off

uniform sampler2D Sampler1;
uniform sampler2D Sampler2;
uniform vec4 BlendColor;

// "Blend_Max": the shape's coverage in every colour channel (the target's alpha is not
// written), keeping the brightest where shapes overlap.
vec4 GlowShape(PixelInput p) {
  float shape = texture(Sampler1, p.texCoord0).a * p.diffuse.a;
  return vec4(vec3(shape), 1.0);
}

// The gathered glow, softened once more (the target is small, so a texel is already a
// few pixels of the picture), times the strength. The four outer taps fall between
// texels, so that linear filtering averages four texels for each of them: a wide soft
// kernel for five reads, which matter, as this pass covers the whole picture.
float Glow(vec2 uv) {
  const float d = 3.5 / 512.0;
  float sum = 2.0 * texture(Sampler2, uv).r;
  sum += texture(Sampler2, uv + vec2(d, d)).r + texture(Sampler2, uv - vec2(d, d)).r +
         texture(Sampler2, uv + vec2(d, -d)).r + texture(Sampler2, uv - vec2(d, -d)).r;
  return clamp(sum / 6.0, 0.0, 1.0) * BlendColor.a;
}

// "Blend_Normal": the glow colour mixed over the scene by the glow.
vec4 GlowNormal(PixelInput p) {
  vec3 scene = texture(Sampler1, p.texCoord0).rgb;
  return vec4(mix(scene, BlendColor.rgb, Glow(p.texCoord0)), 1.0);
}

// "Blend_Screen": the coloured glow screened over the scene, which only brightens it.
vec4 GlowScreen(PixelInput p) {
  vec3 scene = texture(Sampler1, p.texCoord0).rgb;
  vec3 glow = BlendColor.rgb * Glow(p.texCoord0);
  return vec4(1.0 - (1.0 - scene) * (1.0 - glow), 1.0);
}

// "Common": the sprites, their texture tinted by the vertex colour.
vec4 Sprite(PixelInput p) {
  return texture(Sampler1, p.texCoord0) * p.diffuse;
}
