# quenlow_embed(TARGET NAME FILE): links FILE's bytes into TARGET and declares
#   std::span<const uint8_t> Embedded<NAME>();
# in a generated header "embedded/<NAME>.h" on TARGET's include path. The bytes are pulled
# in with the assembler's .incbin, so the file is read at build time only.
function(quenlow_embed target name file)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(header ${dir}/embedded/${name}.h)
  set(source ${dir}/${name}.cpp)
  file(MAKE_DIRECTORY ${dir}/embedded)
  file(WRITE ${header}.in
"#pragma once\n#include <cstdint>\n#include <span>\nstd::span<const std::uint8_t> Embedded${name}();\n")
  configure_file(${header}.in ${header} COPYONLY)
  file(WRITE ${source}.in
"#include \"embedded/${name}.h\"\n\
__asm__(\".section .rodata\\n\"\n\
        \".balign 16\\n\"\n\
        \".global quenlow_embedded_${name}_begin\\n\"\n\
        \".hidden quenlow_embedded_${name}_begin\\n\"\n\
        \"quenlow_embedded_${name}_begin:\\n\"\n\
        \".incbin \\\"${file}\\\"\\n\"\n\
        \".global quenlow_embedded_${name}_end\\n\"\n\
        \".hidden quenlow_embedded_${name}_end\\n\"\n\
        \"quenlow_embedded_${name}_end:\\n\"\n\
        \".previous\\n\");\n\
extern \"C\" const std::uint8_t quenlow_embedded_${name}_begin[];\n\
extern \"C\" const std::uint8_t quenlow_embedded_${name}_end[];\n\
std::span<const std::uint8_t> Embedded${name}() {\n\
  return {quenlow_embedded_${name}_begin, quenlow_embedded_${name}_end};\n\
}\n")
  configure_file(${source}.in ${source} COPYONLY)
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${source})
  target_include_directories(${target} PUBLIC ${dir})
endfunction()
