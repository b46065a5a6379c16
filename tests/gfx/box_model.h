#pragma once

#include <array>
#include <string_view>

// The test model: a box 2 wide, 1 high and 4 deep with a corner at the origin, so its
// bounding sphere is centred at (1, 0.5, 2) with radius sqrt(5.25) and a z that turned
// right-handed would show as -2. 24 vertices (4 per side, each side showing the whole
// texture upright), 12 faces, clockwise from outside.
inline constexpr std::string_view kBoxModelText = R"(xof 0302txt 0032
// A box 2 wide, 1 high and 4 deep with a corner at the origin; each side shows the
// whole texture upright. Left-handed, clockwise front faces. The file's normals keep
// the sides' vertices apart; the loader recomputes them.
Material Painted {
  1.0;1.0;1.0;1.0;;
  0.0;
  0.0;0.0;0.0;;
  0.0;0.0;0.0;;
  TextureFilename {
    "textures\box.png";
  }
}
Mesh Box {
  24;
  0;0;0;,
  0;1;0;,
  2;1;0;,
  2;0;0;,
  2;0;4;,
  2;1;4;,
  0;1;4;,
  0;0;4;,
  0;0;4;,
  0;1;4;,
  0;1;0;,
  0;0;0;,
  2;0;0;,
  2;1;0;,
  2;1;4;,
  2;0;4;,
  0;1;0;,
  0;1;4;,
  2;1;4;,
  2;1;0;,
  2;0;0;,
  2;0;4;,
  0;0;4;,
  0;0;0;;
  12;
  3;0,1,2;,
  3;0,2,3;,
  3;4,5,6;,
  3;4,6,7;,
  3;8,9,10;,
  3;8,10,11;,
  3;12,13,14;,
  3;12,14,15;,
  3;16,17,18;,
  3;16,18,19;,
  3;20,21,22;,
  3;20,22,23;;
  MeshNormals {
    6;
    0;0;-1;,
    0;0;1;,
    -1;0;0;,
    1;0;0;,
    0;1;0;,
    0;-1;0;;
    12;
    3;0,0,0;,
    3;0,0,0;,
    3;1,1,1;,
    3;1,1,1;,
    3;2,2,2;,
    3;2,2,2;,
    3;3,3,3;,
    3;3,3,3;,
    3;4,4,4;,
    3;4,4,4;,
    3;5,5,5;,
    3;5,5,5;;
  }
  MeshMaterialList {
    1;
    12;
    0,0,0,0,0,0,0,0,0,0,0,0;
    { Painted }
  }
  MeshTextureCoords {
    24;
    0;1;,
    0;0;,
    1;0;,
    1;1;,
    0;1;,
    0;0;,
    1;0;,
    1;1;,
    0;1;,
    0;0;,
    1;0;,
    1;1;,
    0;1;,
    0;0;,
    1;0;,
    1;1;,
    0;1;,
    0;0;,
    1;0;,
    1;1;,
    0;1;,
    0;0;,
    1;0;,
    1;1;;
  }
}
)";

inline constexpr int kBoxVertexCount = 24;
inline constexpr int kBoxFaceCount = 12;
