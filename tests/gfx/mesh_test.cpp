/*
 * Tests LoadXMesh on a box model given as .x text in kBoxModelText, and the device meshes built
 * from it. BoxFromText reads the box's numbers back out of that text and BinaryXWriter re-encodes
 * them as binary .x tokens, so BoxModelBinary must load into vertices byte-identical to the text
 * form's, with equal indices. ExpectIsTheBox checks counts, bounds, winding, recomputed normals
 * and texture coordinates. Malformed, truncated and oversized inputs must yield an empty mesh and
 * a log line naming the file, read through CapturedLog; the last tests fill device buffers and
 * draw the box against a golden image.
 */
#include "gfx/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "box_model.h"
#include "gfx/recording_device.h"
#include "golden_fixture.h"

namespace {

// Copies the text's bytes without a terminator.
std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// The box's geometry, to write it in the binary form.
struct BoxGeometry {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> uvs;        // u, v per vertex
  std::vector<std::uint32_t> faces;
};

// Reads the numbers of the text model's Mesh block back (the test's own tiny reader for
// its own file, so the binary form is the same model).
BoxGeometry BoxFromText() {
  BoxGeometry box;
  const std::string text(kBoxModelText);
  // Finds the marker, starts on the following line and parses count numbers with stof, skipping
  // the ';', ',' and white-space separators between them; integers parse as floats too.
  auto numbersAfter = [&](const std::string& marker, std::size_t count) {
    std::vector<float> numbers;
    std::size_t at = text.find(marker);
    at = text.find('\n', at) + 1;
    while (numbers.size() < count) {
      std::size_t end = 0;
      numbers.push_back(std::stof(text.substr(at), &end));
      at += end;
      while (at < text.size() && (text[at] == ';' || text[at] == ',' || std::isspace(text[at]))) {
        ++at;
      }
    }
    return numbers;
  };
  // The Mesh block holds the vertex count, 24 x 3 coordinates, the face count, then 12 faces of
  // four numbers each (corner count 3 and three indices): 1 + 72 + 1 + 48 = 122 numbers, the faces
  // starting at 1 + 72 + 1 = 74.
  const std::vector<float> mesh = numbersAfter("Mesh Box {", 1 + 24 * 3 + 1 + 12 * 4);
  box.positions.assign(mesh.begin() + 1, mesh.begin() + 1 + 72);
  for (int f = 0; f < 12; ++f) {
    for (int k = 1; k < 4; ++k) {
      // k starts at 1 to skip each face's corner count.
      box.faces.push_back(static_cast<std::uint32_t>(
          mesh[74 + static_cast<std::size_t>(f) * 4 + static_cast<std::size_t>(k)]));
    }
  }
  // The coordinates list holds its count, 24, then 48 u, v numbers.
  const std::vector<float> coords = numbersAfter("MeshTextureCoords {", 1 + 48);
  box.uvs.assign(coords.begin() + 1, coords.end());
  return box;
}

// The binary .x form: 16-bit token codes, lists of 32-bit integers and floats.
class BinaryXWriter {
 public:
  // Every file starts with the 16-byte binary header; each call after it appends a 16-bit token
  // code and, for names, strings and lists, a 32-bit length before the data, all little-endian.
  BinaryXWriter() { Raw("xof 0302bin 0032"); }
  void Name(std::string_view name) {
    Token(1);
    Word(static_cast<std::uint32_t>(name.size()));
    // The name's bytes follow without a terminator.
    Raw(name);
  }
  void String(std::string_view text) {
    Token(2);
    Word(static_cast<std::uint32_t>(text.size()));
    Raw(text);
    Token(20);  // the string's terminating semicolon
  }
  void Integers(const std::vector<std::uint32_t>& values) {
    Token(6);
    Word(static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t value : values) {
      Word(value);
    }
  }
  void Floats(const std::vector<float>& values) {
    Token(7);
    Word(static_cast<std::uint32_t>(values.size()));
    for (float value : values) {
      std::uint32_t bits = 0;
      // Stores the float's 32-bit pattern unchanged.
      std::memcpy(&bits, &value, 4);
      Word(bits);
    }
  }
  void Open() { Token(10); }
  void Close() { Token(11); }
  // The encoded file so far; tests also edit it directly.
  std::vector<std::uint8_t> bytes;

 private:
  void Raw(std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
  void Token(std::uint16_t token) {
    bytes.push_back(static_cast<std::uint8_t>(token));
    bytes.push_back(static_cast<std::uint8_t>(token >> 8));
  }
  void Word(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
  }
};

std::vector<std::uint8_t> BoxModelBinary() {
  const BoxGeometry box = BoxFromText();
  BinaryXWriter x;
  x.Name("Material");
  x.Name("Painted");
  x.Open();
  // Eleven floats: face colour RGBA 1, 1, 1, 1, power 0, then zero specular and emissive RGB, the
  // order the inline Material in the exporter test also uses.
  x.Floats({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  x.Name("TextureFilename");
  x.Open();
  x.String("textures\\box.png");
  x.Close();
  x.Close();
  x.Name("Mesh");
  x.Name("Box");
  x.Open();
  // The vertex count is a one-item list of its own, followed by the 72 coordinates flat.
  x.Integers({24});
  x.Floats(box.positions);
  std::vector<std::uint32_t> faces = {12};
  for (std::size_t f = 0; f < 12; ++f) {
    // Each face is its corner count 3 and three vertex indices, after the leading count 12.
    faces.insert(faces.end(), {3, box.faces[f * 3], box.faces[f * 3 + 1], box.faces[f * 3 + 2]});
  }
  x.Integers(faces);
  x.Name("MeshNormals");
  x.Open();
  x.Integers({6});
  x.Floats({0, 0, -1, 0, 0, 1, -1, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0});
  std::vector<std::uint32_t> normalFaces = {12};
  for (std::uint32_t f = 0; f < 12; ++f) {
    // Face f uses normal f / 2, giving two consecutive triangles the same side normal.
    normalFaces.insert(normalFaces.end(), {3, f / 2, f / 2, f / 2});
  }
  x.Integers(normalFaces);
  x.Close();
  x.Name("MeshMaterialList");
  x.Open();
  std::vector<std::uint32_t> materials = {1, 12};
  // One material and 12 face entries, all material 0; the braced name below refers to Painted.
  materials.insert(materials.end(), 12, 0);
  x.Integers(materials);
  x.Open();
  x.Name("Painted");
  x.Close();
  x.Close();
  x.Name("MeshTextureCoords");
  x.Open();
  x.Integers({24});
  x.Floats(box.uvs);
  x.Close();
  x.Close();
  return x.bytes;
}

base::Vec3 Minus(const base::Vec3& a, const base::Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

void ExpectIsTheBox(const gfx::MeshData& mesh) {
  ASSERT_EQ(mesh.vertices.size(), static_cast<std::size_t>(kBoxVertexCount));
  ASSERT_EQ(mesh.FaceCount(), static_cast<std::uint32_t>(kBoxFaceCount));
  // The centre (1, 0.5, 2) and the radius √5.25 fit the corner at the origin: 1² + 0.5² + 2² =
  // 5.25.
  EXPECT_NEAR(mesh.boundCentre.x, 1.0f, 1e-6f);
  EXPECT_NEAR(mesh.boundCentre.y, 0.5f, 1e-6f);
  EXPECT_NEAR(mesh.boundCentre.z, 2.0f, 1e-6f);  // left-handed, as the file
  EXPECT_NEAR(mesh.boundRadius, std::sqrt(5.25f), 1e-5f);
  EXPECT_EQ(mesh.textureNames, (std::vector<std::string>{"textures\\box.png"}));
  // Every face is clockwise seen from outside, as written: its normal points away from
  // the centre, and so do its vertices' recomputed normals (one side each, so exact).
  for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
    const gfx::MeshVertex& a = mesh.vertices[mesh.indices[i]];
    const gfx::MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
    const gfx::MeshVertex& c = mesh.vertices[mesh.indices[i + 2]];
    const base::Vec3 n =
        base::Vec3Cross(Minus(b.position, a.position), Minus(c.position, a.position));
    const base::Vec3 out = Minus(a.position, mesh.boundCentre);
    EXPECT_GT(base::Vec3Dot(n, out), 0.0f) << "face " << i / 3;
    const base::Vec3 unit = base::Vec3Normalize(n);
    for (const gfx::MeshVertex* v : {&a, &b, &c}) {
      EXPECT_NEAR(base::Vec3Dot(v->normal, unit), 1.0f, 1e-6f);
    }
  }
  // Texture coordinates as written: the front side's bottom-left corner is v = 1.
  bool foundFrontBottomLeft = false;
  for (const gfx::MeshVertex& v : mesh.vertices) {
    // The front side faces -z; the last matching vertex decides the result.
    if (v.position.x == 0 && v.position.y == 0 && v.position.z == 0 && v.normal.z < -0.5f) {
      foundFrontBottomLeft = v.u == 0.0f && v.v == 1.0f;
    }
  }
  EXPECT_TRUE(foundFrontBottomLeft);
}

class CapturedLog {
 public:
  // Turns on verbose logging and collects each line into text; the destructor resets the sink
  // before this object goes away, since the lambda holds this.
  CapturedLog() {
    SetVerbose(true);
    SetLogSink([this](std::string_view line) { text += std::string(line) + "\n"; });
  }
  ~CapturedLog() {
    SetLogSink({});
    SetVerbose(false);
  }
  std::string text;
};

TEST(MeshTest, TheTextModelLoadsWithItsKnownValues) {
  ExpectIsTheBox(gfx::LoadXMesh(Bytes(kBoxModelText), "box.x"));
}

TEST(MeshTest, TheBinaryFormOfTheModelLoadsTheSame) {
  const gfx::MeshData text = gfx::LoadXMesh(Bytes(kBoxModelText));
  const gfx::MeshData binary = gfx::LoadXMesh(BoxModelBinary());
  ExpectIsTheBox(binary);
  ASSERT_EQ(binary.vertices.size(), text.vertices.size());
  // A raw byte comparison, so every float of both forms must match exactly.
  EXPECT_EQ(std::memcmp(binary.vertices.data(), text.vertices.data(),
                        text.vertices.size() * sizeof(gfx::MeshVertex)),
            0);
  EXPECT_EQ(binary.indices, text.indices);
}

TEST(MeshTest, VerticesAreNumberedInOrderOfFirstUse) {
  const gfx::MeshData mesh = gfx::LoadXMesh(Bytes(kBoxModelText));
  std::uint16_t next = 0;
  // Each index may be at most the next unused number and advances it when equal, so vertices are
  // numbered by first appearance; at the end next equals the vertex count, so none is left unused.
  for (std::uint16_t index : mesh.indices) {
    ASSERT_LE(index, next);
    if (index == next) {
      ++next;
    }
  }
  EXPECT_EQ(next, mesh.vertices.size());
}

TEST(MeshTest, CorruptOrTruncatedModelsAreEmptyAndLogged) {
  const std::vector<std::uint8_t> text = Bytes(kBoxModelText);
  const std::vector<std::uint8_t> binary = BoxModelBinary();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // The out-of-range case refers to vertex 7 of three, and the case without corners gives its
  // second face 0 corners.
  std::vector<Case> cases = {
      {"empty", {}},
      {"not a model", Bytes("a picture, perhaps")},
      {"header only", Bytes("xof 0302txt 0032\n")},
      {"unknown format", Bytes("xof 0302xyz 0032\nMesh {}")},
      {"points only", Bytes("xof 0302txt 0032\nMesh { 1; 0;0;0;; 0;; }")},
      {"index out of range",
       Bytes("xof 0302txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }")},
      {"face without corners",
       Bytes("xof 0302txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,2;, 0;; }")},
  };
  const std::string box(kBoxModelText);
  // Replaces the first occurrence of from in the box text; each change site below must exist
  // there.
  auto boxWith = [&](std::string_view from, std::string_view to) {
    std::string changed = box;
    changed.replace(changed.find(from), from.size(), to);
    return Bytes(changed);
  };
  // assimp reads through a null pointer for face materials without any material; a stray
  // word before a reference makes it skip the reference as that word's unknown object.
  cases.push_back({"material list without a material", boxWith("{ Painted }", "")});
  cases.push_back({"reference hidden behind a word", boxWith("0;\n    {", "0;|    {")});
  cases.push_back({"material list cut short", boxWith("0,0,0,0;\n", "0,0,")});
  cases.push_back({"compressed", boxWith("txt ", "tzip")});
  // Counts the importer would allocate for before reading a single item.
  cases.push_back({"vertex count larger than the model", boxWith("  24;", "  100000000;")});
  // 4395000000 exceeds 2^32 and wraps to 100032704 when read modulo 2^32.
  cases.push_back({"count wrapping around", boxWith("  24;", "  4395000000;")});
  cases.push_back({"large negative count", boxWith("  24;", "  -4000000000;")});
  cases.push_back({"negative vertex count", boxWith("  24;", "  -4;")});
  cases.push_back({"negative face count", boxWith("  12;\n  3;0,1,2;", "  -1;\n  3;0,1,2;")});
  // The fuzzer's: ",80" is a number (a comma before a digit is a decimal point), so the
  // face count is -3.
  cases.push_back({"negative face count after numbers with decimal commas",
                   Bytes("xof 0302txt 0032\nMesh 2{2;5;,80,0;,\n  0;0;0;,\n  -3;0;0;,\n"
                         "  2;1;0;,\n  ,10,24;,,\n}\n")});
  cases.push_back(
      {"negative normal count", boxWith("    6;\n    0;0;-1;", "    -2;\n    0;0;-1;")});
  std::vector<std::uint8_t> binaryHugeCount = binary;
  // Integer-list token 6, count 1, value 24: the vertex count list.
  const std::vector<std::uint8_t> vertexCount = {6, 0, 1, 0, 0, 0, 24, 0, 0, 0};
  const auto count = std::search(binaryHugeCount.begin(), binaryHugeCount.end(),
                                 vertexCount.begin(), vertexCount.end());
  ASSERT_NE(count, binaryHugeCount.end());
  // Byte 8 is the value's third byte, worth 2^16 each, so 0x10 adds 2^20: 24 + 1048576 = 1048600.
  count[8] = 0x10;  // 24 + 2^20 vertices
  cases.push_back({"binary vertex count larger than the model", binaryHugeCount});
  std::vector<std::uint8_t> binaryWithout = binary;
  // Open brace, name token, length 7, Painted, close brace: the material reference inside the
  // list.
  const std::vector<std::uint8_t> reference = {10,  0,   1,   0,   7,   0,   0,  0, 'P',
                                               'a', 'i', 'n', 't', 'e', 'd', 11, 0};
  const auto at =
      std::search(binaryWithout.begin(), binaryWithout.end(), reference.begin(), reference.end());
  ASSERT_NE(at, binaryWithout.end());
  binaryWithout.erase(at, at + static_cast<long>(reference.size()));
  cases.push_back({"binary material list without a material", binaryWithout});
  BinaryXWriter hugeString;
  // After the header come string token 2 and a length of 0x80000000, 2^31, with only two bytes
  // following.
  hugeString.bytes.insert(hugeString.bytes.end(), {2, 0, 0, 0, 0, 0x80, 'x', 'y'});
  cases.push_back({"binary string longer than the model", hugeString.bytes});
  // Cuts at a quarter, a half and nine tenths of the text.
  for (std::size_t length : {text.size() / 4, text.size() / 2, text.size() * 9 / 10}) {
    cases.push_back({"truncated text", {text.begin(), text.begin() + static_cast<long>(length)}});
  }
  // 20 bytes ends inside the first token after the 16-byte header; the others cut at a third and
  // three bytes short of the end.
  for (std::size_t length : {std::size_t{20}, binary.size() / 3, binary.size() - 3}) {
    cases.push_back(
        {"truncated binary", {binary.begin(), binary.begin() + static_cast<long>(length)}});
  }
  std::vector<std::uint8_t> hugeCount = binary;
  hugeCount[16 + 2 + 4 + 8 + 2 + 4 + 4 + 2 + 4] = 0xFF;  // a list count far past the end
  cases.push_back({"list count past the end", hugeCount});
  // Each case must come back empty and log a line naming the file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    const gfx::MeshData mesh = gfx::LoadXMesh(c.bytes, "bad.x");
    EXPECT_TRUE(mesh.Empty());
    EXPECT_NE(log.text.find("mesh bad.x: "), std::string::npos) << log.text;
  }
}

TEST(MeshTest, MaterialListsAsExportersWriteThemLoad) {
  std::string box(kBoxModelText);
  const std::string templates =
      "template MeshMaterialList {\n <F6F23F42-7686-11cf-8F52-0040333594A3>\n"
      " DWORD nMaterials;\n DWORD nFaceIndexes;\n array DWORD faceIndexes[nFaceIndexes];\n"
      " [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>]\n}\n";
  // Templates go right after the header line; each case below must still load all 12 faces.
  box.insert(box.find('\n') + 1, templates);
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      {"templates first", "", ""},
      {"second semicolon and a comment", "0,0,0,0;\n",
       "0,0,0,0;;  // all faces\n    # one material\n"},
      {"a material in the list", "{ Painted }",
       "Material Inline { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }"},
      {"an unknown object before the reference", "{ Painted }", "Extra { 1; } { Painted }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string model = box;
    // An empty from leaves the model with only the templates added.
    if (!c.from.empty()) {
      model.replace(model.find(c.from), c.from.size(), c.to);
    }
    EXPECT_EQ(gfx::LoadXMesh(Bytes(model), "box.x").FaceCount(),
              static_cast<std::uint32_t>(kBoxFaceCount));
  }
}

TEST(MeshTest, EveryPrefixOfTheModelLoadsSafely) {
  // Whatever a cut leaves must be either refused or a consistent mesh.
  for (const std::vector<std::uint8_t>& model : {Bytes(kBoxModelText), BoxModelBinary()}) {
    // Every seventh length from 0; each prefix must either be refused, leaving no indices, or give
    // indices that all fall within its vertices.
    for (std::size_t length = 0; length < model.size(); length += 7) {
      const gfx::MeshData mesh = gfx::LoadXMesh({model.data(), length});
      for (std::uint16_t index : mesh.indices) {
        ASSERT_LT(index, mesh.vertices.size()) << "prefix " << length;
      }
    }
  }
}

TEST(MeshTest, MeshesBeyondSixteenBitIndicesAreRefused) {
  // 21846 separate triangles need 65538 vertices.
  std::string text = "xof 0302txt 0032\nMesh {\n65538;\n";
  // Each vertex (i mod 1000, i / 1000, i mod 7) is distinct, and ',' separates items while ';'
  // ends the list.
  for (int i = 0; i < 65538; ++i) {
    text += std::to_string(i % 1000) + ";" + std::to_string(i / 1000) + ";" +
            std::to_string(i % 7) + ";" + (i + 1 < 65538 ? ",\n" : ";\n");
  }
  text += "21846;\n";
  // 3 x 21846 = 65538 indices, each vertex used once.
  for (int f = 0; f < 21846; ++f) {
    text += "3;" + std::to_string(f * 3) + "," + std::to_string(f * 3 + 1) + "," +
            std::to_string(f * 3 + 2) + ";" + (f + 1 < 21846 ? ",\n" : ";\n");
  }
  text += "}\n";
  CapturedLog log;
  EXPECT_TRUE(gfx::LoadXMesh(Bytes(text), "big.x").Empty());
  EXPECT_NE(log.text.find("mesh big.x: more than 65535 vertices"), std::string::npos) << log.text;
}

TEST(MeshTest, AMeshOnTheDeviceHoldsTheModelInItsBuffers) {
  gfx::RecordingDevice device;
  const gfx::MeshData data = gfx::LoadXMesh(Bytes(kBoxModelText));
  auto mesh = gfx::CreateMesh(device, data);
  ASSERT_NE(mesh, nullptr);
  // MeshVertex is 32 bytes with format 0x112, and 12 faces need 36 16-bit indices; the buffers
  // must hold the loaded data unchanged.
  EXPECT_EQ(mesh->vertexCount, 24u);
  EXPECT_EQ(mesh->faceCount, 12u);
  EXPECT_EQ(mesh->vertexBuffer->GetFvf(), 0x112u);
  ASSERT_EQ(mesh->vertexBuffer->GetLength(), 24u * 32u);
  ASSERT_EQ(mesh->indexBuffer->GetLength(), 36u * 2u);
  EXPECT_EQ(std::memcmp(mesh->vertexBuffer->Data(), data.vertices.data(), 24 * 32), 0);
  EXPECT_EQ(std::memcmp(mesh->indexBuffer->Data(), data.indices.data(), 36 * 2), 0);
  EXPECT_EQ(mesh->boundRadius, data.boundRadius);

  // Both an empty model and a device that refuses to create buffers give null.
  EXPECT_EQ(gfx::CreateMesh(device, gfx::MeshData{}), nullptr);
  device.SetFailCreation(true);
  EXPECT_EQ(gfx::CreateMesh(device, data), nullptr);
}

TEST_F(GoldenTest, TheTestModelDrawsTexturedWithTheFixedFunctionPipeline) {
  auto mesh = gfx::LoadMeshFromX(*device_, Bytes(kBoxModelText), "box.x");
  ASSERT_NE(mesh, nullptr);
  // Seen from the front, above and to the left, in an orthographic view of 6 x 6 units.
  device_->SetTransform(gfx::TS_VIEW,
                        base::MatrixLookAtLH({-4, 5, -6}, mesh->boundCentre, {0, 1, 0}));
  // The eye at (-4, 5, -6) looks at the bound centre; the projection spans 6 x 6 units and depths
  // 0 to 30.
  device_->SetTransform(gfx::TS_PROJECTION, base::MatrixOrthoOffCenterLH(-3, 3, -3, 3, 0, 30));
  device_->SetRenderState(gfx::RS_ZENABLE, 1);
  device_->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_CCW);  // keeps clockwise faces
  device_->SetTexture(0, picture_);
  device_->SetFVF(gfx::kMeshFvf);
  device_->SetStreamSource(0, mesh->vertexBuffer, 0, sizeof(gfx::MeshVertex));
  device_->SetIndices(mesh->indexBuffer);
  // Draws all faces from the mesh's own counts with its vertex stride.
  device_->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, mesh->vertexCount, 0, mesh->faceCount);
  ExpectMatchesReference("mesh_box");
}

}  // namespace
