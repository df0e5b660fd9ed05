#include "support/screen_text.h"

#include <cctype>

#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

// Small screen text is read far better enlarged: each pixel becomes a square
// of this side.
constexpr int kScale = 2;

// A binary PPM picture, which tesseract reads as it stands.
std::string Ppm(const std::vector<uint32_t>& pixels, int width, int height) {
  std::string file = "P6\n" + std::to_string(width * kScale) + " " + std::to_string(height * kScale) + "\n255\n";
  for (int y = 0; y < height * kScale; ++y) {
    for (int x = 0; x < width * kScale; ++x) {
      uint32_t pixel = pixels[static_cast<size_t>(y / kScale) * width + x / kScale];
      file.push_back(static_cast<char>(pixel >> 16));
      file.push_back(static_cast<char>(pixel >> 8));
      file.push_back(static_cast<char>(pixel));
    }
  }
  return file;
}

}  // namespace

std::string FindTextReader() { return FindProgramInPath("tesseract"); }

std::string ReadTextInPixels(const std::vector<uint32_t>& pixels, int width, int height, const char* language) {
  std::string reader = FindTextReader();
  if (reader.empty() || width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height) return "";
  TempFolder folder{false};
  folder.WriteFile("shown.ppm", Ppm(pixels, width, height));
  // The text goes to a file: standard output would carry tesseract's notes.
  // One thread: several at once only slow a machine that runs other tests.
  ProgramResult result = RunProgram({reader, folder.Path() + "/shown.ppm", folder.Path() + "/read", "-l", language},
                                    {"OMP_THREAD_LIMIT=1"}, 60000);
  if (result.mExitCode != 0 || !folder.Exists("read.txt")) return "";
  std::string text;
  for (char c : folder.ReadFile("read.txt")) {
    if (!std::isspace(static_cast<unsigned char>(c))) text.push_back(c);
  }
  return text;
}
