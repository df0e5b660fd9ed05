#pragma once
// Reads a picture as a person reads it: tesseract's optical character
// recognition on the pixels a window shows.
#include <cstdint>
#include <string>
#include <vector>

// The path of tesseract; empty when it is not installed.
std::string FindTextReader();
// The text tesseract reads in `language` ("jpn", "eng") in pixels of
// 0xRRGGBB, without its blanks and line breaks (it spaces Japanese
// characters apart); empty when it reads nothing or cannot run.
std::string ReadTextInPixels(const std::vector<uint32_t>& pixels, int width, int height, const char* language);
