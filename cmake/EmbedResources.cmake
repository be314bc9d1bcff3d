# cmake -DOUTPUT=<file.cpp> -DRESOURCES="NAME=path|NAME=path" -P EmbedResources.cmake
# Writes a C++ file that defines forms::FindResource over the given files' bytes.
string(REPLACE "|" ";" RESOURCES "${RESOURCES}")
set(body "")
set(table "")
set(index 0)
foreach(entry IN LISTS RESOURCES)
  string(FIND "${entry}" "=" eq)
  string(SUBSTRING "${entry}" 0 ${eq} name)
  math(EXPR start "${eq} + 1")
  string(SUBSTRING "${entry}" ${start} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "constexpr char resource${index}[] = {${bytes} '\\0'};\n")
  string(APPEND table "    {\"${name}\", std::string_view(resource${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from resources/ at build time.
#include <string_view>

#include \"forms/Resources.h\"

namespace {
${body}
struct Entry {
  std::string_view name;
  std::string_view data;
};
constexpr Entry resources[] = {
${table}};
}  // namespace

std::string_view forms::FindResource(std::string_view name) {
  for (const Entry& entry : resources) {
    if (entry.name == name) return entry.data;
  }
  return {};
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
