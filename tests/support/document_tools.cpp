/*
 * Answers questions about exported PDF and DOCX files by running command-line readers over them
 * and parsing what they print. Each query hands a command to run_tool, which goes through the
 * shell and returns exit status and output, and then picks its answer out of the text, markup or
 * JSON. Some queries fail the running test when the tool fails; others just answer empty or false,
 * and there the caller must check. The canvas lookup at the end works on lines recorded in memory
 * instead.
 */
#include "support/document_tools.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brindlemar::testing {

namespace {

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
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

// Only the path is quoted. `command` and `after` reach the shell as they are, so they can hold
// several options but must already be valid shell text.
ToolResult run_tool(std::string_view command, const std::filesystem::path& path, std::string_view after) {
  const std::string line = std::string(command) + " " + quoted(path) + " " + std::string(after) + " 2>/dev/null";
  ToolResult result;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  // The status is the shell's, so a tool that is not installed gives 127. A pipe that could not be
  // opened leaves the default -1 and no output.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string pdf_text(const std::filesystem::path& path, int page) {
  // Page 3 gives " -f 3 -l 3", first and last page alike; zero or less adds no range.
  const std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  const auto result = run_tool("pdftotext -enc UTF-8 -layout" + pages, path, "-");
  EXPECT_EQ(result.status, 0) << "pdftotext " << path;
  return result.output;
}

namespace {

std::string unescaped_markup(std::string text) {
  // The ampersand comes last, so "&amp;lt;" ends as "&lt;". Replaced first, it would form a new
  // entity and be decoded twice.
  static const std::pair<const char*, const char*> kEntities[] = {{"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
                                                                  {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : kEntities)
    for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
      text.replace(at, std::string_view(entity).size(), plain);
  return text;
}

}  // namespace

std::vector<PdfWord> pdf_words(const std::filesystem::path& path) {
  const auto result = run_tool("pdftotext -enc UTF-8 -bbox", path, "-");
  std::vector<PdfWord> words;
  if (result.status != 0) return words;
  static const std::regex kPage(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  // Coordinates may be negative, since a word can lie partly off the page. The text stops at the
  // first "<", which the tool writes as an entity inside a word.
  static const std::regex kWord(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  int page = 0;
  double width = 0, height = 0;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // A page element comes before its words, so its number and size hold for each word until the
    // next page element.
    if (std::regex_search(line, m, kPage)) {
      ++page;
      width = std::stod(m[1]);
      height = std::stod(m[2]);
    } else if (std::regex_search(line, m, kWord)) {
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), width, height,
                       unescaped_markup(m[5])});
    }
  }
  return words;
}

// The comparisons are strict, so touching the edge counts as inside: on a page 595 wide, an x_max
// of 595 passes and 595.1 is reported.
std::string pdf_word_outside_page(const std::vector<PdfWord>& words) {
  for (const PdfWord& w : words)
    if (w.x_min < 0 || w.y_min < 0 || w.x_max > w.page_width || w.y_max > w.page_height)
      return fmt::format("page {} [{}, {}] x [{}, {}]: {}", w.page, w.x_min, w.x_max, w.y_min, w.y_max, w.text);
  return "";
}

std::string pdf_info(const std::filesystem::path& path, std::string_view field) {
  const auto result = run_tool("pdfinfo -enc UTF-8", path);
  EXPECT_EQ(result.status, 0) << "pdfinfo " << path;
  std::istringstream lines(result.output);
  // The colon and the match at the line's start keep "Page" from finding "Pages:". A missing field
  // and a blank one both give an empty string.
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    const auto start = line.find_first_not_of(' ', prefix.size());
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

// qpdf exits with 3 when it has only warnings, so those fail the check too.
bool qpdf_checks(const std::filesystem::path& path) { return run_tool("qpdf --check", path).status == 0; }

std::vector<std::string> pdf_layers(const std::filesystem::path& path) {
  const auto described = run_tool("qpdf --json=2 --json-key=pages --json-key=qpdf", path);
  EXPECT_EQ(described.status, 0) << "qpdf --json " << path;
  // Parsing without exceptions gives a discarded value for bad input, which is not an object and
  // so ends in an empty list.
  const nlohmann::json json = nlohmann::json::parse(described.output, nullptr, false);
  if (!json.is_object()) return {};
  const nlohmann::json& objects = json["qpdf"][1];
  // Follows a reference such as "5 0 R" to the value stored under "obj:5 0 R". It returns
  // references into `json`, or to a static null when there is no such object, so nothing dangles
  // after the call.
  const auto object = [&](const nlohmann::json& ref) -> const nlohmann::json& {
    static const nlohmann::json none;
    if (!ref.is_string()) return none;
    const auto it = objects.find("obj:" + ref.get<std::string>());
    return it == objects.end() ? none : (*it)["value"];
  };
  // Anything but an array becomes an empty one, so the size checks below also cover absent
  // entries.
  const auto list = [](const nlohmann::json& value) { return value.is_array() ? value : nlohmann::json::array(); };
  const nlohmann::json& catalog = object(objects["trailer"]["value"]["/Root"]);
  const nlohmann::json properties = catalog.value("/OCProperties", nlohmann::json::object());
  const nlohmann::json groups = list(properties.value("/OCGs", nlohmann::json()));
  const nlohmann::json order = list(properties.value("/D", nlohmann::json::object()).value("/Order", nlohmann::json()));
  const nlohmann::json& pages = json["pages"];
  EXPECT_EQ(groups.size(), pages.size()) << "optional content groups of " << path;
  EXPECT_EQ(order.size(), pages.size()) << "layer panel order of " << path;

  std::vector<std::string> names;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::string name;
    const nlohmann::json& page = object(pages[i]["object"]);
    const nlohmann::json marked =
        page.value("/Resources", nlohmann::json::object()).value("/Properties", nlohmann::json::object());
    const nlohmann::json contents = list(pages[i]["contents"]);
    if (marked.size() == 1 && contents.size() == 1 && i < groups.size() && i < order.size()) {
      const std::string key = marked.begin().key();  // "/Layer"
      const nlohmann::json& ref = marked.begin().value();
      const nlohmann::json& group = object(ref);
      const std::string contents_ref = contents[0].get<std::string>();
      // "12 0 R" is cut at its first space to the object number 12. This starts qpdf once more for
      // each page that gets here.
      const std::string stream =
          run_tool("qpdf --filtered-stream-data --show-object=" + contents_ref.substr(0, contents_ref.find(' ')), path)
              .output;
      // The stream has to start with the opening mark and end with a closing one, so drawing
      // before or after the layer leaves the name empty.
      const bool whole_page = stream.starts_with("/OC " + key + " BDC\n") && stream.ends_with("EMC\n");
      // Comparing references by index ties the layer to its page: the second page's group must
      // stand second in both lists.
      if (group.value("/Type", "") == "/OCG" && groups[i] == ref && order[i] == ref && whole_page) {
        name = group.value("/Name", "");
        if (name.starts_with("u:")) name.erase(0, 2);  // qpdf's mark of a text string
      }
    }
    names.push_back(std::move(name));
  }
  return names;
}

// Without wrapping, a paragraph stays on one line, so a test can search for a whole sentence.
std::string docx_plain(const std::filesystem::path& path) {
  const auto result = run_tool("pandoc -f docx -t plain --wrap=none", path);
  EXPECT_EQ(result.status, 0) << "pandoc " << path;
  return result.output;
}

std::string docx_document_xml(const std::filesystem::path& path) {
  return run_tool("unzip -p", path, "word/document.xml").output;
}

bool unzip_tests(const std::filesystem::path& path) { return run_tool("unzip -tq", path).status == 0; }

// The reference points into `lines`, so drawing another line may invalidate it. With no match the
// test is marked failed but goes on with a blank line.
const DrawnLine& RecordingCanvas::find(std::string_view text) const {
  for (const auto& line : lines)
    if (line.text == text) return line;
  ADD_FAILURE() << "no line drawn with the text: " << text;
  static const DrawnLine kNone{};
  return kNone;
}

}  // namespace brindlemar::testing
