// Where korva's messages go: a sink of text that korva writes to through a
// handle. korva itself writes through stdio (wrapper/main.cpp); a test
// hands in a std::ostream (support/stream_sink.h). No std::ostream is built
// in korva: that sets up the C++ locale (and <iostream> its eight standard
// streams at start): memory that korva would hold while every command runs,
// and their code linked in (bench/README.md has the figures).
#pragma once

#include <charconv>
#include <concepts>
#include <memory>
#include <ostream>
#include <string_view>

namespace korva::operator_tools {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(std::string_view text) = 0;
  // Sends on what was written; false when some of it did not go out.
  virtual bool flush() = 0;
};

// The sink that a std::ostream is: a test double, defined in
// tests/support/stream_sink.h, which a test includes to pass its string
// streams as they are. korva itself never builds one.
class StreamSink;

// A handle, passed by value: every copy writes to the same sink.
class Output {
 public:
  explicit Output(OutputSink& sink) : sink_(&sink) {}
  // Not formatted: clang-format 14 takes a requires-clause for the start of
  // the declaration after it and runs the two into one line.
  // clang-format off
  // A test's std::ostringstream, as it is passed: implicit on purpose.
  template <typename Stream>
    requires std::derived_from<Stream, std::ostream>
  Output(Stream& stream)  // NOLINT(google-explicit-constructor)
      : owned_(std::make_shared<StreamSink>(stream)), sink_(owned_.get()) {}
  // clang-format on

  Output& operator<<(std::string_view text) {
    sink_->write(text);
    return *this;
  }
  Output& operator<<(char c) { return *this << std::string_view(&c, 1); }
  // clang-format off
  template <std::integral Number>
    requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
  Output& operator<<(Number number) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    return *this << std::string_view(text,
                                     static_cast<std::size_t>(end - text));
  }
  // clang-format on

  bool flush() { return sink_->flush(); }

 private:
  std::shared_ptr<OutputSink> owned_;
  OutputSink* sink_;
};

}  // namespace korva::operator_tools
