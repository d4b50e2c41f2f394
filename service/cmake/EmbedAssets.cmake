# Writes a C++ source that holds every file below ASSET_DIR as a byte array, named by its path
# relative to ASSET_DIR ("face/1.gif"). Run as: cmake -DASSET_DIR=... -DOUTPUT=... -P EmbedAssets.cmake
file(GLOB_RECURSE files RELATIVE ${ASSET_DIR} ${ASSET_DIR}/*)
list(SORT files)
set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS files)
  file(READ ${ASSET_DIR}/${name} hex HEX)
  file(SIZE ${ASSET_DIR}/${name} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char asset${index}[] = {\n${bytes}0x00};\n")
  string(APPEND table "    {\"${name}\", asset${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated from service/assets by EmbedAssets.cmake; do not edit.
#include \"Assets.h\"

namespace service {
namespace {
${arrays}}  // namespace

const EmbeddedAsset kEmbeddedAssets[] = {
${table}};
const std::size_t kEmbeddedAssetCount = ${index};

}  // namespace service
")
file(WRITE ${OUTPUT} "${content}")
