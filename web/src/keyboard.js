// The keyboard as the pages take it: keys act wherever the focus is, except while the person
// types in a text field; and the word a live world takes for each key (docs/live.md).

const TEXT_TYPES = new Set(['text', 'search', 'email', 'url', 'tel', 'password', 'number', 'date', 'time']);

// Whether keys pressed with `target` focused are typing rather than commands.
export function isTyping(target) {
  if (!target || !target.tagName) return false;
  if (target.isContentEditable || target.tagName === 'TEXTAREA') return true;
  return target.tagName === 'INPUT' && TEXT_TYPES.has((target.type || 'text').toLowerCase());
}

// KeyboardEvent.code of the keys without a name of their own in the live input, and the
// simulator's key code (DirectInput's scan code) the world is sent for each.
const CODES = {
  Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c,
  Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, Backslash: 0x2b, Comma: 0x33, Period: 0x34,
  Slash: 0x35, F1: 0x3b, F2: 0x3c, F3: 0x3d, F4: 0x3e, F5: 0x3f, F6: 0x40, F7: 0x41, F8: 0x42,
  F9: 0x43, F10: 0x44, F11: 0x57, F12: 0x58, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49,
  Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, Numpad2: 0x50, Numpad0: 0x52, NumpadDecimal: 0x53,
  NumpadEnter: 0x9c, NumpadDivide: 0xb5, Home: 0xc7, PageUp: 0xc9, End: 0xcf, PageDown: 0xd1,
  Insert: 0xd2, Delete: 0xd3,
};

// The live input's word for a key (`key WORD`): A to Z, 0 to 9, ESC, else its code as 0xHH;
// null for a key the world is not sent (Tab moves the focus between the page's controls).
export function worldKey(code) {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (code === 'Escape') return 'ESC';
  const c = CODES[code];
  return c === undefined ? null : `0x${c.toString(16).toUpperCase().padStart(2, '0')}`;
}
