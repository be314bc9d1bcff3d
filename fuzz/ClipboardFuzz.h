// The clipboard's side of the fuzzer: the same input, read as what a clipboard owner sends.
#pragma once

#include <string_view>

void FuzzClipboardTransfer(std::string_view input);
