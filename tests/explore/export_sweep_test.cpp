// The fault sweeps of the documents written for one trust: the terms as PDF, DOCX and JSON, and
// the certificate of trust as PDF. Every invariant of sweep_invariants.h holds at every kill and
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
  world.save();
  const fs::path target = world.out() / c.file;
  FaultSweep sweep;
  sweep.operation = c.operation;
  sweep.prepare = [&world] { world.restore(); };
  sweep.requests = {{c.command, {{"trustId", world.trusts()[0]}, {"outputPath", target.string()}}}};
  SweepPlaces places;
  places.data_dir = world.data();
  places.target = target;
  places.whole_target = c.whole;
  sweep_with_every_invariant(sweep, world, places);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, ExportSweep,
    ::testing::Values(ExportCase{"export_terms_pdf", "export_terms_pdf", "terms.pdf", whole_pdf},
                      ExportCase{"export_terms_docx", "export_terms_docx", "terms.docx", whole_docx},
                      ExportCase{"export_terms_json", "export_terms_json_to_file", "terms.json", whole_json},
                      ExportCase{"export_certificate_pdf", "export_certificate_pdf", "certificate.pdf", whole_pdf}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.command); });

}  // namespace
}  // namespace brindlemar::test
