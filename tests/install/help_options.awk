# The options in the first column of a --help text's "Options:" section, as CLI11 ("-F,--separators
# CHARS") and QCommandLineParser ("-h, --help") print them: with rows=0 (the default) each name on a line
# of its own; with rows=1 one line per option, in their order, of its last name and its argument in lower
# case ("--separators chars", "--case none|upper|lower"), as page_option_rows in man_options.sh prints
# the page's.
/^Options:/ { on = 1; next }
/^[^ ]/     { on = 0 }
on && /^ +-/ {
  line = $0
  sub(/^ +/, "", line)
  sub(/  .*/, "", line)             # the description column
  sub(/ Excludes:.*/, "", line)     # CLI11's note of the options it excludes
  n = split(line, words, / +/)
  name = ""; argument = ""
  for (i = 1; i <= n; i++) {
    if (words[i] ~ /^-/ && argument == "") {
      count = split(words[i], names, /,/)
      for (j = 1; j <= count; j++)
        if (names[j] != "") {
          name = names[j]
          if (!rows) print name
        }
    } else {
      argument = argument (argument == "" ? "" : " ") words[i]
    }
  }
  if (rows) {
    argument = tolower(argument)
    if (match(argument, /:\{.*\}$/)) {  # MODE:{none,upper,lower}: the choices
      argument = substr(argument, RSTART + 2, RLENGTH - 3)
      gsub(/,/, "|", argument)
    }
    gsub(/[<>]/, "", argument)
    print name (argument == "" ? "" : " " argument)
  }
}
