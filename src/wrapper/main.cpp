// korva: builds the real runner around the menu program found beside this
// executable or where it is installed, and hands over to korva_main; a
// signal that ends korva does so once korva_main has let go of everything,
// and so does any other exception, as an internal error.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/ending_signal_policy.h"
#include "operator_tools/system_log.h"
#include "wrapper/menu_location.h"
#include "wrapper/program_runner.h"
#include "wrapper/wrapper.h"

namespace {

// Messages through the C streams, as std::cout and std::cerr would send
// them by default, without building either.
class StdioSink final : public korva::wrapper::OutputSink {
 public:
  explicit StdioSink(std::FILE* file) : file_(file) {}
  void write(std::string_view text) override {
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() &&
        cause_ == 0) {
      cause_ = errno != 0 ? errno : EIO;
    }
  }
  // A failure leaves errno at its first cause (a closed pipe, a full disk).
  bool flush() override {
    if (std::fflush(file_) != 0 && cause_ == 0) {
      cause_ = errno != 0 ? errno : EIO;
    }
    if (cause_ != 0) {
      errno = cause_;
      return false;
    }
    return true;
  }

 private:
  std::FILE* file_;
  int cause_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  StdioSink out(stdout);
  StdioSink errors(stderr);
  try {
    return korva::wrapper::reporting_internal_errors(
        korva::wrapper::Output(errors), [&] {
          const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0),
                                                   argv + argc);
          std::error_code error;
          const std::filesystem::path self =
              std::filesystem::read_symlink("/proc/self/exe", error);
          const std::filesystem::path korva_executable =
              error ? std::filesystem::path() : self;
          const auto candidates =
              korva::wrapper::menu_program_candidates(korva_executable);
          // login and su - start a login shell under a name that begins
          // with "-".
          const bool is_login_shell =
              argc > 0 && argv[0] != nullptr && argv[0][0] == '-';
          korva::wrapper::PosixProgramRunner runner(
              korva::wrapper::find_menu_program(candidates),
              korva::wrapper::describe_candidates(candidates), is_login_shell);
          // The log waits for a stalled daemon only until a signal that
          // ends korva comes: the runner holds those back from now on.
          korva::operator_tools::HostSystemLog system_log(
              korva::host::ending_signals_not_ignored());
          // The name korva was started by, for the hints that tell how to
          // start it again; a login shell's name ("-korva") is no command.
          const std::string program_name =
              argc > 0 && argv[0] != nullptr && !is_login_shell ? argv[0]
                                                                : "korva";
          return korva::wrapper::korva_main(
              arguments, runner, korva::wrapper::Output(out),
              korva::wrapper::Output(errors), &system_log,
              korva::wrapper::installed_help_candidates(korva_executable),
              is_login_shell, program_name);
        });
  } catch (const korva::wrapper::EndedBySignal& ended) {
    // Everything korva held (the hand-off directory, its lock) is let go.
    std::fflush(stdout);
    korva::wrapper::PosixProgramRunner::end_by_signal(ended.number);
  }
}
