# The option names in the first column of a --help text's "Options:" section, one a line, as CLI11
# ("-F,--separators CHARS") and QCommandLineParser ("-h, --help") print them.
/^Options:/ { on = 1; next }
/^[^ ]/     { on = 0 }
on && /^ +-/ {
  sub(/^ +/, "")
  n = split($0, words, /[ ,]+/)
  for (i = 1; i <= n && words[i] ~ /^-/; i++) print words[i]
}
