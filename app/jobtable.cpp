#include "app/session.h"

namespace varkel::app {
namespace {

JobTable& Table() {
  static JobTable table;
  return table;
}

}  // namespace

const JobTable& RegisteredJobs() { return Table(); }

// Replaced by the definition in app/jobs when there is one.
__attribute__((weak)) void InstallJobs(Session&) {}

JobRegistration::JobRegistration(std::uint8_t code, WorkProcedure work) {
  Table().Register(code, work);
}

}  // namespace varkel::app
