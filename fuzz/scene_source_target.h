#pragma once

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes, as the text of a scene source, to the scene-source packer (what
// quenlow-pack and `quenlow --watch` run). The files it names are looked up in a small
// folder prepared once under the temporary directory: a picture, masks and a sound, links
// inside the folder, and links, a sibling folder and absolute paths that lead out of it to
// files of secret bytes. Returns normally when the source packs or is refused with a
// SourceError; anything else aborts: another exception, a crash, a sanitizer report, a
// packed document that holds the bytes of a file outside the folder or lists one as read,
// or a source that packs differently the second time.
void CheckSceneSourceBytes(const uint8_t* data, size_t size);
