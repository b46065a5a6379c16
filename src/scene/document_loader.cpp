#include "scene/document_loader.h"

#include <string>

#include "base/format_error.h"
#include "base/log.h"
#include "document/wallpaper_executable.h"
#include "render/render_device.h"

namespace {

// A store header and its content, after the slide show's lists.
std::unique_ptr<DS_DocResManager> ReadResourceStore(DS_IOF_Virtual& stream, gfx::Device* device) {
  const ClassHeader header = ReadClassHeader(stream);
  auto store = std::make_unique<DS_DocResManager>(device);
  store->LoadContent(stream, header.version);
  return store;
}

}  // namespace

DocumentContents ReadDocument(std::span<const uint8_t> file, gfx::Device* device) {
  const std::span<const uint8_t> bytes = DocumentBytesOf(file);
  if (bytes.empty())
    throw FormatError::MissingDocument();
  ResourceBuffer buffer(bytes);
  DS_IOF_R<ResourceBuffer> stream(&buffer);

  DocumentContents contents;
  stream.ReadString(contents.signature);  // its text is not checked
  const ClassHeader root = ReadClassHeader(stream);
  contents.show = std::make_unique<DS_SlideShow_Light>();
  contents.show->Read(stream, root.version);
  contents.store = ReadResourceStore(stream, device);
  if (!buffer.AtEnd()) {
    // Padded and appended files exist; the original never looked past the store.
    LogLine(std::to_string(buffer.Remaining()) + " bytes after the resource store are ignored");
  }
  return contents;
}

std::unique_ptr<DS_SlideShow_Light> LoadDocument(std::span<const uint8_t> bytes) {
  DocumentContents contents = ReadDocument(bytes, RenderDevice());
  // A show needs a slide to show; every stored slide has a layer (an unknown layer class
  // already failed the read).
  if (contents.show->slides.empty())
    throw FormatError("the document has no slides");
  InstallResourceStore(std::move(contents.store));
  LogLine("document loaded: " + std::to_string(contents.show->slides.size()) + " slides, " +
          std::to_string(contents.show->soundtrack.size()) + " soundtrack entries");
  return std::move(contents.show);
}

std::vector<uint8_t> WriteDocument(const DocumentContents& contents) {
  DS_IOF_W stream;
  stream.WriteString(contents.signature);
  if (contents.show) {
    contents.show->Write(stream);
  } else {
    DS_SlideShow_Light().Write(stream);
  }
  if (contents.store) {
    contents.store->Write(stream);
  } else {
    DS_DocResManager().Write(stream);
  }
  return stream.TakeBytes();
}
