#include "support/document_tools.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace brindlemar::testing {

namespace {

std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  for (const char c : path.string()) {
    if (c == '\'') out.append("'\\''");
    else out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

}  // namespace

ToolResult run_tool(std::string_view command, const std::filesystem::path& path, std::string_view after) {
  const std::string line = std::string(command) + " " + quoted(path) + " " + std::string(after) + " 2>/dev/null";
  ToolResult result;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string pdf_text(const std::filesystem::path& path, int page) {
  const std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  const auto result = run_tool("pdftotext -enc UTF-8 -layout" + pages, path, "-");
  EXPECT_EQ(result.status, 0) << "pdftotext " << path;
  return result.output;
}

std::string pdf_info(const std::filesystem::path& path, std::string_view field) {
  const auto result = run_tool("pdfinfo -enc UTF-8", path);
  EXPECT_EQ(result.status, 0) << "pdfinfo " << path;
  std::istringstream lines(result.output);
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const auto start = line.find_first_not_of(' ', prefix.size());
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

bool qpdf_checks(const std::filesystem::path& path) { return run_tool("qpdf --check", path).status == 0; }

std::string docx_plain(const std::filesystem::path& path) {
  const auto result = run_tool("pandoc -f docx -t plain --wrap=none", path);
  EXPECT_EQ(result.status, 0) << "pandoc " << path;
  return result.output;
}

std::string docx_document_xml(const std::filesystem::path& path) {
  return run_tool("unzip -p", path, "word/document.xml").output;
}

bool unzip_tests(const std::filesystem::path& path) { return run_tool("unzip -tq", path).status == 0; }

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const DrawnLine& RecordingCanvas::find(std::string_view text) const {
  for (const auto& line : lines)
    if (line.text == text) return line;
  ADD_FAILURE() << "no line drawn with the text: " << text;
  static const DrawnLine kNone{};
  return kNone;
}

}  // namespace brindlemar::testing
