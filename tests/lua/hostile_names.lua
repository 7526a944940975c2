-- Names that Linux allows in a file, a directory or a line but that no step
-- may carry unchanged into a path, a line file or a converter line, or that
-- read as something else further on. Every place a name enters the
-- component is tried with each; a test of one place says for each id what
-- it expects there (carried unchanged to the target, or reported and
-- skipped where it enters). Pairs that map onto one target name are the
-- places' own: they depend on what each place maps.
return {
  { id = "backslash", name = "a\\b" },
  { id = "backslash and ..", name = "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\elsewhere\\victim" },
  { id = "double quote", name = 'a"b' },
  { id = "drive-like", name = "c:x" },
  { id = "CR", name = "a\rb" },
  { id = "LF", name = "a\nb" },
  { id = "ESC", name = "a\27b" },
  { id = "DEL", name = "a\127b" },
  { id = "invalid UTF-8", name = "a\233b" },
}
