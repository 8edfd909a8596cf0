#pragma once

namespace Common {

// Alt with a letter (or any key that types a character) is the mnemonic and
// shortcut key of a desktop: "&OK" is Alt+O, the operating window's stop all
// is Alt+A. The toolkit's text fields type such a key's character when no
// shortcut takes it, so Alt+A in a comment field put an "a" there. From the
// first call on, a key pressed with Alt (and without Control, which with
// Alt is some keyboards' AltGr) types nothing into any text field of the
// program; shortcuts, mnemonics and the windows' own keys take it first as
// ever. Safe to call more than once.
void TypeNothingWithAlt();

} // namespace Common
