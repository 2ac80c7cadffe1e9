// The fault sweeps of the documents written for one trust: the terms as PDF, DOCX and JSON, and
// the certificate of trust as PDF; the terms as PDF also over an older file, with the names
// swapped and where the file system cannot swap them. Every invariant of sweep_invariants.h holds at every kill and
// error point.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "explore/fault_sweep.h"
#include "explore/sweep_invariants.h"
#include "explore/sweep_world.h"

namespace brindlemar::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct ExportCase {
  const char* operation;
  const char* command;
  const char* file;
  std::function<bool(const std::string&)> whole;
  const char* name;  // the test's name
  // An older file at the target, which the new one swaps names with; `no_exchange`: on a file
  // system that cannot swap names, so the new one is renamed over it.
  bool over_older = false;
  bool no_exchange = false;
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.operation; }

class ExportSweep : public ::testing::TestWithParam<ExportCase> {};

TEST_P(ExportSweep, EveryInvariantHolds) {
  const ExportCase& c = GetParam();
  SweepWorld world;
  // The trust's terms, so every export has text to lay out.
  {
    testing::HostProcess host(world.data());
    host.value("get_lock_state");
    host.value("generate_terms_command", {{"trustId", world.trusts()[0]}});
  }
  const fs::path target = world.out() / c.file;
  if (c.over_older) testing::write_bytes(target, "an older file");
  world.save();
  FaultSweep sweep;
  sweep.operation = c.operation;
  sweep.prepare = [&world] { world.restore(); };
  sweep.requests = {{c.command, {{"trustId", world.trusts()[0]}, {"outputPath", target.string()}}}};
  sweep.no_exchange = c.no_exchange;
  SweepPlaces places;
  places.data_dir = world.data();
  places.target = target;
  if (c.over_older) places.old_target = "an older file";
  places.whole_target = c.whole;
  sweep_with_every_invariant(sweep, world, places);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportSweep,
    ::testing::Values(ExportCase{"export_terms_pdf", "export_terms_pdf", "terms.pdf", whole_pdf, "export_terms_pdf"},
                      ExportCase{"export_terms_docx", "export_terms_docx", "terms.docx", whole_docx,
                                 "export_terms_docx"},
                      ExportCase{"export_terms_json", "export_terms_json_to_file", "terms.json", whole_json,
                                 "export_terms_json_to_file"},
                      ExportCase{"export_certificate_pdf", "export_certificate_pdf", "certificate.pdf", whole_pdf,
                                 "export_certificate_pdf"},
                      ExportCase{"export_terms_pdf over an older file", "export_terms_pdf", "terms.pdf", whole_pdf,
                                 "export_terms_pdf_over_an_older_file", true},
                      ExportCase{"export_terms_pdf over an older file", "export_terms_pdf", "terms.pdf", whole_pdf,
                                 "export_terms_pdf_over_an_older_file_where_names_cannot_be_swapped", true, true}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brindlemar::test
