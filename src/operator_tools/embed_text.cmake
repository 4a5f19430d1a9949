# Turns the text file INPUT into the C++ source OUTPUT that defines
# korva::operator_tools::help_text(), returning the file's exact bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    " bytes "${bytes}")
math(EXPR size "${hex_length} / 2")
file(WRITE "${OUTPUT}" "// Made from ${INPUT} at build time; edit that file instead.
#include \"operator_tools/help_text.h\"

namespace korva::operator_tools {

namespace {

constexpr unsigned char kBytes[${size} + 1] = {
    ${bytes}0x00};

}  // namespace

std::string_view help_text() {
  return {reinterpret_cast<const char*>(kBytes), ${size}};
}

}  // namespace korva::operator_tools
")
