// What the services need of the PC's screen and keyboard: direct console
// output at the cursor, direct console input without waiting, and the video
// services for the cursor and blanking. Two implementations: the terminal
// (real) and the scripted console (tests).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/key_byte.h"
#include "pc/text_screen.h"
#include "pc/types.h"

namespace korva::pc {

class Console {
 public:
  virtual ~Console() = default;

  // Direct console output of one byte at the cursor: CR, LF and BS move the
  // cursor (BS one column back, for the line editor's erase); every other
  // byte is its glyph.
  virtual void put_byte(Byte byte) = 0;

  // One byte at the cursor as its glyph, whatever its value; the cursor
  // moves on as after any glyph.
  virtual void put_glyph(Byte byte) = 0;

  // The bell, for a key the program refuses; nothing on the screen changes.
  virtual void ring_bell() = 0;

  // The bytes of a record in order: CR and LF move the cursor, every other
  // byte is its glyph, as put_byte and put_glyph would write them; a record
  // goes out in one call.
  virtual void put_record(std::span<const Byte> bytes) {
    for (const Byte byte : bytes) {
      if (byte == kCarriageReturn || byte == kLineFeed) {
        put_byte(byte);
      } else {
        put_glyph(byte);
      }
    }
  }

  // Direct console input without waiting: the next waiting key byte, or
  // nothing when none waits (or the console has ended).
  virtual std::optional<KeyByte> take_waiting_key() = 0;

  // Blocks until a key byte may be waiting, or until the console has ended.
  // May return with nothing waiting; callers look again.
  virtual void wait_for_key() = 0;

  // The console's clock in milliseconds from a fixed point; it never goes
  // back. Only the time a key may take to come is measured with it.
  virtual std::int64_t clock_ms() const = 0;

  // As wait_for_key, but returns by the time clock_ms() reads `deadline`.
  virtual void wait_for_key_until(std::int64_t deadline) = 0;

  // True once no key can ever come again: the input closed, the terminal went
  // away, a terminating signal arrived, or the test script ran out. The
  // services then end the run as the abort key does.
  virtual bool has_ended() const = 0;

  virtual CursorPosition cursor() const = 0;
  virtual void set_cursor(CursorPosition position) = 0;

  // Blanks the whole screen (attribute 07h) without moving the cursor.
  virtual void blank_screen() = 0;

  // The text screen as the program has drawn it.
  virtual const TextScreen& screen() const = 0;

  // The keys that leave the program where it waits now and run nothing,
  // by code (an ordinary key's character code, an extended key's scan
  // code), and the words that tell a user so ("F7 leaves"). Holds until
  // called again; none at first. What a console makes of them is its own
  // affair; most have no use for them.
  virtual void set_leaving_keys(std::span<const Byte> codes,
                                std::string_view words) {
    (void)codes;
    (void)words;
  }
};

}  // namespace korva::pc
